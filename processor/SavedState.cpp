#include "SavedState.h"

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>

namespace SavedState
{
namespace
{
    constexpr juce::uint32 blockMagic = 0x21324356;
    constexpr int headerBytes = 8;

    bool startsWith (const char* p, const char* end, const char* prefix) noexcept
    {
        const auto n = std::strlen (prefix);
        return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
    }

    const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
    {
        const auto n = std::strlen (terminator);
        for (; p + n <= end; ++p)
            if (std::memcmp (p, terminator, n) == 0)
                return p + n;
        return end;
    }

    /** Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2), whatever
        rounding mode the calling thread's floating-point unit is left in; NaN gives 0. */
    double roundHalfToEven (double x) noexcept
    {
        if (std::isnan (x))
            return 0.0;

        const double below = std::floor (x);
        const double fraction = x - below;
        if (fraction > 0.5)
            return below + 1.0;
        if (fraction < 0.5)
            return below;
        return std::fmod (below, 2.0) == 0.0 ? below : below + 1.0;
    }
} // namespace

bool isSafeToParse (const char* text, size_t numBytes, int maxDepth) noexcept
{
    const char* p = text;
    const char* const end = text + numBytes;
    int depth = 0;

    while (p < end)
    {
        if (*p == '\0')
            break; // the parser stops at the terminator too

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            p = skipPast (p + 4, end, "-->");
            continue;
        }
        if (startsWith (p, end, "<![CDATA["))
        {
            p = skipPast (p + 9, end, "]]>");
            continue;
        }
        if (startsWith (p, end, "<?"))
        {
            p = skipPast (p + 2, end, "?>");
            continue;
        }
        if (startsWith (p, end, "<!"))
            return false; // <!DOCTYPE, <!ENTITY and any other declaration
        if (startsWith (p, end, "</"))
        {
            --depth;
            p = skipPast (p + 2, end, ">");
            continue;
        }

        // An opening tag, or markup we do not classify, which counts as one to stay on the safe side.
        if (++depth > maxDepth)
            return false;

        // Walk to the end of the tag, honouring quoted attribute values, which may contain '>'.
        ++p;
        char quote = 0;
        bool selfClosing = false;
        for (; p < end; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                selfClosing = p[-1] == '/';
                ++p;
                break;
            }
        }
        if (selfClosing)
            --depth;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return nullptr;

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return nullptr;

    // The parser reads the shorter of the declared length and what is actually there.
    const auto available = (size_t) (sizeInBytes - headerBytes);
    const auto textLength = std::min ((size_t) declaredLength, available);
    if (! isSafeToParse (bytes + headerBytes, textLength, maxNestingDepth))
        return nullptr;

    // The framework's decoder trusts a lead byte's count of continuation bytes, and its XML
    // reader can then spin for ever in an attribute that never ends: damaged text is refused.
    if (! juce::CharPointer_UTF8::isValidString (bytes + headerBytes, (int) textLength))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

void migrateEffectType (juce::XmlElement& root)
{
    juce::XmlElement* effectType = nullptr;
    for (auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "retuneMs")
            return;
        if (effectType == nullptr && id == "effectType")
            effectType = child;
    }

    if (effectType == nullptr)
        return;

    const double stored = effectType->getDoubleAttribute ("value", 0.0);
    const auto index = (size_t) juce::jlimit (0.0, 2.0, roundHalfToEven (stored));

    auto* record = root.createNewChildElement ("PARAM");
    record->setAttribute ("id", "retuneMs");
    record->setAttribute ("value", Parameters::retuneSnapPointsMs[index]);
}

int windowWidthOf (const juce::XmlElement& root)
{
    if (! root.hasAttribute (windowWidthAttribute))
        return 0;

    // Read as the text's number, as a width written by hand or by an older release may be a
    // fraction, or no number at all (which reads as 0 and opens the smallest window).
    const double stored = root.getDoubleAttribute (windowWidthAttribute);
    return std::isfinite (stored) ? (int) juce::jlimit (1.0, 100000.0, stored) : 0;
}

void addMissingLaterParameters (juce::XmlElement& root)
{
    const auto hasRecord = [&root] (const char* id) {
        // Exactly as the parameter tree matches records to parameters: case counts.
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return true;
        return false;
    };
    for (const auto& later : Parameters::laterParameters)
    {
        if (hasRecord (later.id))
            continue;

        auto* record = root.createNewChildElement ("PARAM");
        record->setAttribute ("id", later.id);
        record->setAttribute ("value", (double) later.defaultValue);
    }
}
} // namespace SavedState
