/*
 * Reads version text as its leading numbers, and both compareVersions and formatVersion work only
 * on that parsed list, so text after the numbers never affects them.
 */
#include "VersionNumbers.h"

std::vector<int> parseVersion (const juce::String& version)
{
    auto text = version.trim();

    if (text.startsWithIgnoreCase ("v"))
        text = text.substring (1);

    // A "v" or "V" prefix is gone and everything from the first "-" is dropped, so "v1.2.3-beta"
    // reads as "1.2.3".
    text = text.upToFirstOccurrenceOf ("-", false, false);

    // Six digits keep every number well inside an int.
    constexpr int maxDigits = 6;

    std::vector<int> numbers;

    // A trailing "." yields an empty token that ends the loop, so "1.2." gives 1, 2, and empty
    // text gives an empty list.
    for (int start = 0; start <= text.length();)
    {
        auto end = text.indexOfChar (start, '.');

        if (end < 0)
            end = text.length();

        const auto token = text.substring (start, end);

        // Parsing stops at the first bad part but keeps the numbers before it: "1.x.3" gives just
        // 1.
        if (token.isEmpty() || token.length() > maxDigits || ! token.containsOnly ("0123456789"))
            break;

        numbers.push_back (token.getIntValue());
        start = end + 1;
    }

    return numbers;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto first = parseVersion (a);
    const auto second = parseVersion (b);
    const auto count = std::max (first.size(), second.size());

    for (size_t i = 0; i < count; ++i)
    {
        const auto x = i < first.size() ? first[i] : 0;
        const auto y = i < second.size() ? second[i] : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

juce::String formatVersion (const juce::String& version)
{
    const auto numbers = parseVersion (version);

    if (numbers.empty())
        return version.trim();

    // "1" becomes "v1.0" and "1.2.0" becomes "v1.2".
    auto text = "v" + juce::String (numbers[0]) + "." + juce::String (numbers.size() > 1 ? numbers[1] : 0);

    if (numbers.size() > 2 && numbers[2] != 0)
        text << "." << numbers[2];

    return text;
}
