#include "StrictJson.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
class Reader
{
public:
    explicit Reader (std::string_view textToRead) : text (textToRead) {}

    bool atEnd() const { return pos >= text.size(); }
    unsigned char peek() const { return atEnd() ? 0 : (unsigned char) text[pos]; }
    unsigned char next() { return atEnd() ? 0 : (unsigned char) text[pos++]; }

    void skipSpace()
    {
        while (! atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos;
    }

    bool literal (std::string_view word)
    {
        if (text.substr (pos, word.size()) != word)
            return false;

        pos += word.size();
        return true;
    }

    /** A number of at most maxNumberDigits digits in all. The answer's fields are strings, and the
        framework's parser gathers a number's digits in a 64-bit integer that more digits than
        this would overflow. */
    bool number()
    {
        constexpr std::size_t maxNumberDigits = 18;
        std::size_t digitCount = 0;

        const auto digits = [this, &digitCount] {
            const auto start = pos;

            while (peek() >= '0' && peek() <= '9')
                ++pos;

            digitCount += pos - start;
            return pos > start;
        };

        if (peek() == '-')
            ++pos;

        if (peek() == '0')
        {
            ++pos;
            ++digitCount;
        }
        else if (! digits())
        {
            return false;
        }

        if (peek() == '.')
        {
            ++pos;

            if (! digits())
                return false;
        }

        if (peek() == 'e' || peek() == 'E')
        {
            ++pos;

            if (peek() == '+' || peek() == '-')
                ++pos;

            if (! digits())
                return false;
        }

        return digitCount <= maxNumberDigits;
    }

    /** A string from its opening quote on. */
    bool string()
    {
        if (next() != '"')
            return false;

        for (;;)
        {
            if (atEnd())
                return false;

            const auto c = next();

            if (c == '"')
                return true;

            if (c < 0x20)
                return false;

            if (c == '\\')
            {
                if (! escape())
                    return false;
            }
            else if (c >= 0x80 && ! utf8Continuation (c))
            {
                return false;
            }
        }
    }

private:
    bool escape()
    {
        switch (next())
        {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                return true;

            case 'u':
            {
                const auto unit = hexUnit();

                // A NUL would cut the decoded string short; a surrogate must come as a pair.
                if (unit <= 0)
                    return false;

                if (unit >= 0xdc00 && unit <= 0xdfff)
                    return false;

                if (unit >= 0xd800 && unit <= 0xdbff)
                {
                    if (next() != '\\' || next() != 'u')
                        return false;

                    const auto low = hexUnit();
                    return low >= 0xdc00 && low <= 0xdfff;
                }

                return true;
            }

            default:
                return false;
        }
    }

    /** Four hexadecimal digits as a number, or -1. */
    long hexUnit()
    {
        long value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto c = next();
            int digit;

            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;

            value = value * 16 + digit;
        }

        return value;
    }

    /** The rest of a multi-byte UTF-8 sequence whose first byte was lead, in its shortest form. */
    bool utf8Continuation (unsigned char lead)
    {
        int extra;
        std::uint32_t codePoint;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            codePoint = lead & 0x07u;
        }
        else
        {
            return false;   // a stray continuation byte, an overlong two-byte lead, or beyond U+10FFFF
        }

        for (int i = 0; i < extra; ++i)
        {
            const auto c = next();

            if ((c & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (c & 0x3fu);
        }

        const std::uint32_t shortest[] = { 0, 0x80, 0x800, 0x10000 };

        return codePoint >= shortest[extra] && codePoint <= 0x10ffff
               && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
    }

    std::string_view text;
    std::size_t pos = 0;
};
/** A member's name and its colon. */
bool memberName (Reader& in)
{
    in.skipSpace();

    if (! in.string())
        return false;

    in.skipSpace();
    return in.next() == ':';
}
} // namespace

bool isStrictJson (std::string_view text, int maxDepth)
{
    Reader in (text);

    // The open containers, innermost last: true for an object. The loop below is the whole
    // grammar, so the depth costs this vector and never the call stack.
    std::vector<bool> open;
    open.reserve ((std::size_t) std::max (0, maxDepth));

    for (;;)
    {
        // A value.
        in.skipSpace();
        const auto c = in.peek();

        if (c == '{' || c == '[')
        {
            if ((int) open.size() >= maxDepth)
                return false;

            in.next();
            in.skipSpace();

            if (in.peek() == (c == '{' ? '}' : ']'))
            {
                in.next();   // empty: a complete value
            }
            else
            {
                open.push_back (c == '{');

                if (c == '{' && ! memberName (in))
                    return false;

                continue;
            }
        }
        else if (c == '"')
        {
            if (! in.string())
                return false;
        }
        else if (c == '-' || (c >= '0' && c <= '9'))
        {
            if (! in.number())
                return false;
        }
        else if (! in.literal ("true") && ! in.literal ("false") && ! in.literal ("null"))
        {
            return false;
        }

        // After a value: a comma leads to the next one, a closing bracket ends its container.
        for (;;)
        {
            in.skipSpace();

            if (open.empty())
                return in.atEnd();

            const auto inObject = open.back();
            const auto d = in.next();

            if (d == ',')
            {
                if (inObject && ! memberName (in))
                    return false;

                break;
            }

            if (d != (inObject ? '}' : ']'))
                return false;

            open.pop_back();
        }
    }
}
