#pragma once

#include <string_view>

// The two fields of a signed release answer, in exactly the forms the maker's signing tool
// produces. The checker accepts nothing else and the tool signs nothing else, so a signature
// can never stand for a text that the two read differently.

/** Empty, or an optional leading "v" followed by groups of one to six digits separated by
    single dots: "1.2.0", "v1.10". */
bool isReleaseVersion (std::string_view version);

/** An address a browser may be sent to: "https://" in any letter case, a host name or an IP
    address (IPv6 in brackets) with an optional port, then an optional path, query and fragment
    of printable ASCII. No spaces, quotes, control characters, user information, backslashes or
    malformed %-escapes. */
bool isDownloadAddress (std::string_view address);
