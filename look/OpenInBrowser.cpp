#include "OpenInBrowser.h"

#include <cstring>

juce::String escapeForLaunch (const juce::String& address)
{
    // The framework starts the browser through "/bin/sh -c" with the address in double quotes,
    // where $, `, \ and " keep a meaning; everything else in this set is literal there.
    static const char* const kept = "-._~:/?#[]@!&'()*+,;=%";

    juce::String escaped;
    const auto* utf8 = address.toRawUTF8();

    for (size_t i = 0; utf8[i] != 0; ++i)
    {
        const auto c = (unsigned char) utf8[i];

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c < 0x80 && std::strchr (kept, (int) c) != nullptr))
            escaped << (char) c;
        else
            escaped << '%' << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return escaped;
}

void openInBrowser (const juce::String& address)
{
    // Anything but a web or file address could make the launcher run a program.
    if (! address.startsWithIgnoreCase ("https://") && ! address.startsWithIgnoreCase ("file://"))
        return;

    juce::URL::createWithoutParsing (escapeForLaunch (address)).launchInDefaultBrowser();
}
