/*
 * Table-driven checks of three version helpers: parseVersion keeps the run of dot-separated
 * numbers at the start of a trimmed text after an optional v or V, compareVersions orders two
 * texts number by number, and formatVersion shows major.minor plus a non-zero patch. Each row runs
 * under SCOPED_TRACE, so a failure names its input.
 */
#include "VersionNumbers.h"

#include <gtest/gtest.h>

TEST (UpdateCheckerVersion, ParsesLeadingNumbersOnly)
{
    struct Case { const char* text; std::vector<int> numbers; };
    // Parsing stops at the first part that is not all digits and keeps what came before: "1.2a.3"
    // gives {1}, and "1..2" stops at the empty part. A first part that fails, such as a sign or a
    // doubled v, gives an empty list.
    const Case cases[] = {
        { "1.1.0", { 1, 1, 0 } },
        { "  v2.0.3-beta ", { 2, 0, 3 } },
        { "V10.20", { 10, 20 } },
        { "1.2a.3", { 1 } },
        { "1..2", { 1 } },
        { "1.", { 1 } },
        { "999999.1", { 999999, 1 } },
        { "1234567.1", {} },      // seven digits: not a version number
        { "-1.2", {} },
        { "vv1", {} },
        { "", {} },
        { "beta", {} },
        { "+1.2", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseVersion (c.text), c.numbers);
    }
}

TEST (UpdateCheckerVersion, ComparesNumberByNumberWithMissingAsZero)
{
    struct Case { const char* a; const char* b; int expected; };
    // Missing numbers count as zero, so "1.1" equals "1.1.0". Text that parses to nothing compares
    // like "0", so "garbage" is below "1.0".
    const Case cases[] = {
        { "1.10.0", "1.9.9", 1 },
        { "1.2.3.4", "1.2.3", 1 },
        { "1.2.3", "1.2.3.4", -1 },
        { "1.1", "1.1.0", 0 },
        { "v1.1.0", "1.1.0", 0 },
        { "1.1.1", "1.1.0", 1 },
        { "1.1.0-rc1", "1.1.0", 0 },
        { "", "0.0.0", 0 },
        { "garbage", "1.0", -1 },
        { "2", "1.99.99", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected);
    }
}

TEST (UpdateCheckerVersion, FormatsMajorMinorAndNonZeroPatch)
{
    struct Case { const char* text; const char* shown; };
    const Case cases[] = {
        { "1.1.0", "v1.1" },
        { "v2.0.3-beta", "v2.0.3" },
        { "3", "v3.0" },
        { "1.2.3.4", "v1.2.3" },
        { "1.2.0.4", "v1.2" },
        { "  nightly  ", "nightly" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (formatVersion (c.text), juce::String (c.shown));
    }
}
