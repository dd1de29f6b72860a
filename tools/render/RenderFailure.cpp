/*
 * Makes outside bytes, such as file names and library messages, fit to show on one terminal line,
 * and turns an errno value into a lowercase phrase. escaped scans byte by byte and calls
 * utf8SequenceLength only at bytes of 0x80 and up, to learn whether a whole UTF-8 character starts
 * there.
 */
#include "RenderFailure.h"

#include <cctype>
#include <cstring>

namespace
{
/** Length of the valid UTF-8 sequence starting at text[i], or 0 if there is none. Overlong
    forms, surrogates and code points past U+10FFFF are not valid. */
size_t utf8SequenceLength (const std::string& text, size_t i)
{
    const auto byte = [&] (size_t k) { return (unsigned char) text[k]; };
    const unsigned char first = byte (i);
    size_t length = 0;
    unsigned int codePoint = 0;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start an overlong two-byte
    // form. Each accepted lead byte sets the sequence length and keeps its payload bits.
    if (first >= 0xc2 && first <= 0xdf)
        length = 2, codePoint = first & 0x1fu;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3, codePoint = first & 0x0fu;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4, codePoint = first & 0x07u;
    else
        return 0;

    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte (i + k) & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte (i + k) & 0x3fu);
    }
    // Indexed by length, this is the least code point that needs that many bytes. E0 80 80 decodes
    // to 0, which is below 0x800, so it is refused.
    const unsigned int smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    // C1 controls (U+0080..U+009F) move a terminal's cursor like the C0 ones.
    if (codePoint >= 0x80 && codePoint <= 0x9f)
        return 0;
    return length;
}
} // namespace

std::string escaped (const std::string& bytes)
{
    std::string result;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = (unsigned char) bytes[i];
        if (c >= 0x20 && c < 0x7f && c != '\\')
        {
            result += (char) c;
            ++i;
            continue;
        }
        if (c == '\\')
        {
            result += "\\\\";
            ++i;
            continue;
        }
        // A byte of 0x80 or above that starts no valid sequence falls through to \x escaping, as
        // do the C0 controls and DEL.
        if (const size_t length = c >= 0x80 ? utf8SequenceLength (bytes, i) : 0; length > 0)
        {
            result.append (bytes, i, length);
            i += length;
            continue;
        }
        const char* const hex = "0123456789ABCDEF";
        result += "\\x";
        result += hex[c >> 4];
        result += hex[c & 15];
        ++i;
    }
    return result;
}

std::string shown (const std::string& bytes) { return "'" + escaped (bytes) + "'"; }

std::string systemReason (int errorNumber)
{
    std::string reason = std::strerror (errorNumber);
    // Only the first letter is lowered, so the reason reads as a phrase after a colon.
    if (! reason.empty())
        reason[0] = (char) std::tolower ((unsigned char) reason[0]);
    return reason;
}
