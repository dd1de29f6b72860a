/*
 * Tests three checks on an update server's answer. isStrictJson must accept only standard JSON
 * within a nesting limit. parseUpdateAnswer must turn hostile, deeply nested bodies into a void
 * var on a 128 KB thread stack and still parse a valid answer there. isReleaseVersion and
 * isDownloadAddress are checked against one shared table. Each test walks a table of named cases,
 * so a new case is one line.
 */
#include "ReleaseFields.h"
#include "StrictJson.h"
#include "UpdateChecker.h"

#include <gtest/gtest.h>

#include <string>

TEST (UpdateAnswer, StrictJsonAcceptsOnlyTheStandardForms)
{
    // strict is the expected result of isStrictJson with a depth limit of 32.
    struct Case { const char* name; std::string text; bool strict; };
    const Case cases[] = {
        { "flat object", R"({"latest":"1.2.0","url":"https://example.com/d","sig":"00ff"})", true },
        { "white space around and inside", " \r\n\t{ \"a\" : [ 1 , -0.5e+3 , true , false , null ] }\n", true },
        { "escapes", R"(["\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00"])", true },
        { "UTF-8 of two, three and four bytes", "[\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"]", true },
        { "empty containers", "[{},[],{\"a\":{}}]", true },
        { "single quotes", "['a']", false },
        { "unquoted name", "{a:1}", false },
        { "trailing comma in an array", "[1,]", false },
        { "trailing comma in an object", "{\"a\":1,}", false },
        { "comment", "[1 /* one */]", false },
        { "leading zero", "[01]", false },
        { "bare minus", "[-]", false },
        { "two values", "{} {}", false },
        { "nothing", "", false },
        { "raw control character in a string", "[\"a\tb\"]", false },
        { "escaped NUL", R"(["a\u0000b"])", false },
        { "lone high surrogate", R"(["\ud83d"])", false },
        { "lone low surrogate", R"(["\ude00"])", false },
        { "unknown escape", R"(["\x41"])", false },
        { "overlong quote", "[\"\xc0\xa2\"]", false },
        { "overlong three-byte form", "[\"\xe0\x80\xaf\"]", false },
        { "surrogate in UTF-8", "[\"\xed\xa0\x80\"]", false },
        { "beyond U+10FFFF", "[\"\xf4\x90\x80\x80\"]", false },
        { "stray continuation byte", "[\"\x80\"]", false },
        { "cut inside a sequence", "[\"\xe2\x82\"]", false },
        { "unterminated string", "[\"abc", false },
        { "unclosed array", "[1", false },
        { "mismatched brackets", "[1}", false },
        { "byte-order mark", "\xef\xbb\xbf{}", false },
        // Numbers the framework's parser can hold, and longer ones that would overflow it.
        { "18 digits", "[999999999999999999, -999999999999999999]", true },
        { "18 digits with fraction and exponent", "[-1234567890.1234567e+8]", true },
        { "19 digits", "[9999999999999999999]", false },
        { "a negative of 19 digits", "[-9223372036854775808]", false },
        { "19 digits before a fraction", "[1000000000000000000.5]", false },
        { "a long fraction", "[0.0000000000000000001]", false },
        { "a long exponent", "[1e0000000000000000001]", false },
        { "a long number as a field's value", R"({"latest":18446744073709551617})", false },
    };

    // The case name is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (isStrictJson (c.text, 32), c.strict) << c.name;

    // nested(depth) is depth opening brackets then as many closing ones; nested(3) gives "[[[]]]".
    const auto nested = [] (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); };
    EXPECT_TRUE (isStrictJson (nested (32), 32));
    // The limit is inclusive: 32 levels pass at a limit of 32, one more fails.
    EXPECT_FALSE (isStrictJson (nested (33), 32));
    // The enclosing object counts as a level, so 32 arrays inside it make 33 and fail.
    EXPECT_FALSE (isStrictJson ("{\"a\":" + nested (32) + "}", 32));
}

TEST (UpdateAnswer, HostileBodiesParseToNothingOnASmallStack)
{
    // Each body nests deep enough to overflow a recursive parser on a small stack. Some put the
    // nesting after a string holding quotes or odd bytes that a lenient reader might scan
    // differently. The last body is two million open braces.
    const std::string deep (65000, '[');
    const std::string bodies[] = {
        deep,
        "['\"'," + deep,
        "[\"\xc0\xa2," + deep,
        "{\"a\":'" + deep + "'}",
        "[\"\\\"\"," + deep,
        std::string (2000000, '{'),
    };

    // A small stack, as a host may give its threads: the framework's parser recursing through
    // thousands of levels would overflow it.
    struct SmallStackThread : juce::Thread
    {
        // 128 * 1024 is the requested stack size in bytes. bodies is held only as a pointer, so
        // the array must outlive the thread; the wait below ensures that.
        explicit SmallStackThread (const std::string* b, size_t n) : juce::Thread ("small stack", 128 * 1024), bodies (b), count (n) {}

        void run() override
        {
            // && short-circuits, so once one body gives a non-void result the later bodies are not
            // parsed.
            for (size_t i = 0; i < count; ++i)
                allVoid = allVoid && parseUpdateAnswer (bodies[i]).isVoid();

            // A valid answer parsed on the same small stack shows that the parser still works
            // there and does not simply refuse everything.
            valid = parseUpdateAnswer (R"({"latest":"1.2.0","url":"https://example.com/d","sig":"00"})");
        }

        const std::string* bodies;
        size_t count;
        bool allVoid = true;
        juce::var valid;
    };

    SmallStackThread thread (bodies, std::size (bodies));
    ASSERT_TRUE (thread.startThread());
    // allVoid and valid are read only after the thread has exited, so no lock guards them.
    ASSERT_TRUE (thread.waitForThreadToExit (20000));

    EXPECT_TRUE (thread.allVoid);
    EXPECT_EQ (thread.valid.getProperty ("latest", {}).toString(), "1.2.0");
    EXPECT_EQ (thread.valid.getProperty ("url", {}).toString(), "https://example.com/d");
}

TEST (UpdateAnswer, FieldsAreThoseTheSigningToolSigns)
{
    // version and address are the expected results of isReleaseVersion and isDownloadAddress. No
    // row expects both.
    struct Case { const char* text; bool version; bool address; };
    // Versions are dot-separated digit groups, optionally after v or V. Going by the 123456.0 and
    // 1234567.0 rows, a group holds at most six digits. Addresses need an https scheme in any case
    // and a host. Addresses are refused with user information, an empty or out-of-range port,
    // spaces, quotes, a backslash, a pipe, a bad percent escape, or a non-ASCII byte.
    const Case cases[] = {
        { "", true, false },
        { "1.2.0", true, false },
        { "v1.10", true, false },
        { "V3", true, false },
        { "123456.0", true, false },
        { "1234567.0", false, false },
        { "1..2", false, false },
        { "1.2.", false, false },
        { ".1", false, false },
        { "v", false, false },
        { "1.2.0-beta", false, false },
        { "1.2.0|https://x", false, false },
        { " 1.2.0", false, false },
        { "https://example.com", false, true },
        { "HTTPS://EXAMPLE.COM/V", false, true },
        { "https://example.com:8443/d/velor-1.2.0.tar.gz?os=linux&a=%2F#top", false, true },
        { "https://[::1]:443/d", false, true },
        { "https://192.0.2.7/d", false, true },
        { "http://example.com/d", false, false },
        { "https://", false, false },
        { "https:///d", false, false },
        { "https://example.com:/d", false, false },
        { "https://example.com:70000/d", false, false },
        { "https://user@example.com/d", false, false },
        { "https://user:pw@example.com/d", false, false },
        { "https://example.com/a b", false, false },
        { "https://example.com/\"a\"", false, false },
        { "https://example.com/'a'", false, false },
        { "https://example.com/\r\nX: 1", false, false },
        { "https://example.com/a\\b", false, false },
        { "https://example.com/%zz", false, false },
        { "https://example.com/%2", false, false },
        { "https://example.com/\xc3\xa9", false, false },
        { "https://example.com/a|b", false, false },
        // Control bytes that a careless case fold turns into ':' and '/'.
        { "https\x1a//example.com/d", false, false },
        { "https:\x0f/example.com/d", false, false },
        { "HTTPS\x1a\x0f\x0f" "example.com/d", false, false },
    };

    for (const auto& c : cases)
    {
        // The text is appended to the failure message; empty and control-byte rows print little
        // that is readable.
        EXPECT_EQ (isReleaseVersion (c.text), c.version) << c.text;
        EXPECT_EQ (isDownloadAddress (c.text), c.address) << c.text;
    }
}
