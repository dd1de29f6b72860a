#include "ReleaseFields.h"

#include <cstring>

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char toLowerAscii (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

/** Whether text starts with the lower-case ASCII start, letters in either case. Only letters are
    folded: folding every byte would let control bytes pass for ':' and '/'. */
bool startsWithIgnoringCase (std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;

    for (std::size_t i = 0; i < start.size(); ++i)
        if (toLowerAscii (text[i]) != start[i])
            return false;

    return true;
}

bool isHost (std::string_view host)
{
    if (host.empty())
        return false;

    if (host.front() == '[')
    {
        // A bracketed host needs something between the brackets: "[]" has size 2 and is refused.
        // The inside is only limited to hex digits, ':' and '.'.
        if (host.size() < 3 || host.back() != ']')
            return false;

        for (auto c : host.substr (1, host.size() - 2))
            if (! isHexDigit (c) && c != ':' && c != '.')
                return false;

        return true;
    }

    // An '@' ends up here as part of the host and fails, so user information is refused.
    for (auto c : host)
        if (! isLetter (c) && ! isDigit (c) && c != '-' && c != '.')
            return false;

    return true;
}

bool isPort (std::string_view port)
{
    // Five digits at most keeps value small before the range test, which refuses "0" and "65536".
    if (port.empty() || port.size() > 5)
        return false;

    long value = 0;

    for (auto c : port)
    {
        if (! isDigit (c))
            return false;

        value = value * 10 + (c - '0');
    }

    return value >= 1 && value <= 65535;
}

/** Path, query and fragment: RFC 3986's characters, without the single quote. */
bool isPathQueryFragment (std::string_view rest)
{
    static const char* const allowed = "-._~!$&()*+,;=:@/?#";

    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        const auto c = rest[i];

        if (c == '%')
        {
            // '%' needs two hex digits after it: in "a%4", at i = 1, i + 2 equals the size, so it
            // fails.
            if (i + 2 >= rest.size() || ! isHexDigit (rest[i + 1]) || ! isHexDigit (rest[i + 2]))
                return false;

            i += 2;
        }
        else if (! isLetter (c) && ! isDigit (c) && (c == 0 || std::strchr (allowed, c) == nullptr))
        {
            return false;
        }
    }

    return true;
}
} // namespace

bool isReleaseVersion (std::string_view version)
{
    // An empty version is accepted.
    if (version.empty())
        return true;

    if (version.front() == 'v' || version.front() == 'V')
        version.remove_prefix (1);

    // Digits in the current group; a dot with none before it refuses ".1" and "1..2", and the
    // final test refuses "1.".
    std::size_t groupLength = 0;

    for (auto c : version)
    {
        if (isDigit (c))
        {
            if (++groupLength > 6)
                return false;
        }
        else if (c == '.' && groupLength > 0)
        {
            groupLength = 0;
        }
        else
        {
            return false;
        }
    }

    return groupLength > 0;
}

bool isDownloadAddress (std::string_view address)
{
    constexpr std::string_view scheme = "https://";

    if (! startsWithIgnoringCase (address, scheme))
        return false;

    const auto afterScheme = address.substr (scheme.size());
    const auto authorityEnd = afterScheme.find_first_of ("/?#");
    const auto authority = afterScheme.substr (0, authorityEnd);
    const auto rest = authorityEnd == std::string_view::npos ? std::string_view() : afterScheme.substr (authorityEnd);

    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    auto host = authority;
    const auto colon = authority.rfind (':');

    // "[::1]:8080" has no ']' after its last colon, giving port 8080 and host "[::1]"; in "[::1]"
    // a ']' follows, so the whole authority is the host.
    if (colon != std::string_view::npos && authority.find (']', colon) == std::string_view::npos)
    {
        if (! isPort (authority.substr (colon + 1)))
            return false;

        host = authority.substr (0, colon);
    }

    return isHost (host) && isPathQueryFragment (rest);
}
