#pragma once

#include <string_view>

/**
    True when text is one JSON value exactly as RFC 8259 writes it, nested at most maxDepth
    arrays and objects deep, in valid UTF-8.

    Only double-quoted strings, no comments, no trailing commas, no overlong or surrogate UTF-8
    forms, no NUL (escaped or raw), no number of more than 18 digits in all (a longer one would
    overflow a parser that gathers the digits in a 64-bit integer). The check itself uses a fixed, small amount of stack
    whatever the input, so it can stand before a recursive parser: text that passes parses the
    same way in any conforming parser, with the same depth.
*/
bool isStrictJson (std::string_view text, int maxDepth);
