/*
 * Exercises JEVRegex, a greedy matcher that never backtracks. It covers which patterns compile,
 * where a search finds its match and how long that match is, and that matchesWhole agrees with a
 * search covering the whole subject. It also checks that the work of a whole match grows linearly
 * with the subject. compile returns 0 on success; a successful search then sets the span that
 * matchSpan reads.
 */
#include "regex/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The top-level domain must be 2 to 4 letters, so addresses ending in one letter or in six letters
// fail below.
constexpr const char* kEmailPattern = "^[A-Za-z0-9._-]+@([A-Za-z0-9-]+[.])+[A-Za-z]{2,4}$";

// One search expectation; length is only checked when start is 0 or more.
struct MatchCase {
    const char* pattern;
    std::string subject;
    int64_t start;  // -1: no match
    uint32_t length;
};

}  // namespace

TEST(RegexCompile, AcceptsAndRefusesPatterns)
{
    // The dialect is narrow: nested groups, a bare comma, three-way alternation, POSIX classes
    // inside brackets and most escaped punctuation are refused. A class name standing alone, as in
    // [:digit:]+, and an empty pattern both compile.
    const struct { const char* pattern; bool valid; } cases[] = {
        { kEmailPattern, true }, { "(a(b))", false }, { "[abc", false }, { "(abc", false }, { "a,b", false },
        { "a[,]b", true }, { "a|b|c", false }, { "(a|b)c", true }, { "[:digit:]+", true }, { "[[:digit:]]", false },
        { "\\.", true }, { "\\.+", true }, { "\\*x", true }, { "\\,", false }, { "\\(", false }, { "\\[", false },
        { "x{2,1}", false }, { "x{2,}", true }, { "x{}", false }, { "x{a}", false }, { "x{3", false },
        { "[a-]", true }, { "[z-a]", true }, { "a)", false }, { "a*+", false }, { "*a", false }, { "", true },
        { "a\\", false }, { "[]]", true }, { "(ab){2,3}$", true }, { "^(ab)", true }, { "a{,4}", true },
        { "[ab]{2", false }, { "()", true }, { "x{300}", true }, { "a\\q", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        JEVRegex regex;
        EXPECT_EQ(regex.compile(c.pattern) == 0, c.valid);
    }
}

TEST(RegexMatch, GreedyWithoutBacktracking)
{
    // Because nothing is given back, a*a and .*x fail once the star has eaten the rest. In an
    // alternation the first branch that matches wins. ^ holds after LF and $ before CR, and .
    // never matches CR or LF.
    const MatchCase cases[] = {
        { "a*a", "aaa", -1, 0 }, { ".*x", "abxc", -1, 0 },
        { "ab|a", "ab", 0, 2 }, { "a|ab", "ab", 0, 1 },
        { "[0-9]+", "ab123c", 2, 3 },
        { "^b", "a\nb", 2, 1 }, { "^b", "ab", -1, 0 }, { "a$", "a\rx", 0, 1 }, { "a$", "ab", -1, 0 },
        { ".", "\r\n", -1, 0 }, { ".", "\r\nz", 2, 1 },
        { "x?", "abc", 0, 0 }, { "(a*)*", "aab", 0, 2 }, { "^", "", -1, 0 }, { "a", "", -1, 0 },
        { "[a-z]+", "ABC", -1, 0 }, { "\\.+", "a...b", 1, 3 }, { "\\*x", "a*x", 1, 2 },
        { "a[:space:]b", "ab", 0, 2 }, { "[:digit:]+", "x42", 1, 2 }, { "\\d{2}", "a1234", 1, 2 },
        { "x{0}", "xxxx", 0, 4 }, { "x{,2}", "xxxx", 0, 2 }, { "x{3,}", "xxxxx", 0, 5 }, { "x{3}", "xx", -1, 0 },
        { "(ab){2}", "abababab", 0, 4 }, { "[^0-9]+", "12ab3", 2, 2 }, { "\\s", "a\tb", 1, 1 }, { "\\s", "a\nb", -1, 0 },
        { "[a-]+", "x-a-y", 1, 3 }, { "[z-a]", "a", -1, 0 }, { "[z-a]", "z", 0, 1 }, { "a[,]b", "a,b", 0, 3 },
        { "\\w+@", "see me@host", 4, 3 }, { "(a|b)c", "xbc", 1, 2 }, { "^(ab)+$", "ababab", 0, 6 },
        { "^(ab)+$", "ababa", -1, 0 }, { "()", "abc", -1, 0 }, { "a|", "b", -1, 0 }, { "\\C+", "ab12", 2, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in '" + c.subject + "'");
        JEVRegex regex;
        ASSERT_EQ(regex.compile(c.pattern), 0);
        const bool found = regex.search(JEVString(c.subject.data(), uint32_t(c.subject.size())));
        ASSERT_EQ(found, c.start >= 0);
        if (found) {
            // Starts at 99 so that a matchSpan leaving its outputs untouched would fail the
            // checks.
            uint32_t start = 99, length = 99;
            EXPECT_TRUE(regex.matchSpan(start, length));
            EXPECT_EQ(start, uint32_t(c.start));
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(RegexMatch, EmailAddresses)
{
    JEVRegex regex;
    ASSERT_EQ(regex.compile(kEmailPattern), 0);
    const struct { const char* address; bool valid; } cases[] = {
        { "jane.doe@example.com", true }, { "a_b-c@mail.example.co.uk", true }, { "x@y.info", true },
        { "no-at-sign.example.com", false }, { "jane@localhost", false }, { "jane@example.c", false },
        { "jane@example.museum", false }, { "jane doe@example.com", false }, { "@example.com", false },
        { "jane@@example.com", false }, { "line\njane@example.com", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(regex.search(c.address), c.valid);
    }
}

TEST(RegexMatch, StartBeyondTheSubjectFindsNothing)
{
    JEVRegex regex;
    ASSERT_EQ(regex.compile("b"), 0);
    // A start equal to the subject's length finds nothing; from 2 in abcb the match is the last b,
    // at 3.
    EXPECT_FALSE(regex.search("abc", 3));
    EXPECT_TRUE(regex.search("abcb", 2));
    uint32_t start, length;
    regex.matchSpan(start, length);
    EXPECT_EQ(start, 3u);
    JEVRegex fresh;
    // A regex that never searched still reports a span, empty and at 0.
    EXPECT_TRUE(fresh.matchSpan(start, length));
    EXPECT_EQ(start + length, 0u);
}

TEST(RegexMatch, WholeMatchesAgreeWithSearch)
{
    const struct { const char* pattern; const char* subject; } cases[] = {
        { kEmailPattern, "someone@example.com" }, { kEmailPattern, "x someone@example.com" },
        { "(a|b)*c", "ababc" }, { "(a|b)*c", "ababcx" }, { "(a|b)*c", "xc" }, { "a*", "aaa" }, { "a*", "" },
        { "[ab]*c", "abc" }, { "x{2,3}", "xxxx" }, { "^a$", "a" }, { "(ab){2,3}$", "ababab" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        // Separate objects keep the state left by one search from reaching the matchesWhole call.
        JEVRegex searched, anchored;
        ASSERT_EQ(searched.compile(c.pattern), 0);
        ASSERT_EQ(anchored.compile(c.pattern), 0);
        uint32_t start = 0, length = 0;
        const JEVString subject(c.subject);
        // A whole match is a search from 0 whose leftmost greedy span starts at 0 and covers every
        // character. For example, (a|b)*c on ababcx spans 5 of 6 characters, so both must say no.
        const bool whole = searched.search(subject, 0) && searched.matchSpan(start, length) && start == 0
            && length == subject.length();
        EXPECT_EQ(anchored.matchesWhole(subject), whole);
    }
}

TEST(RegexMatch, WholeMatchWorkIsLinearInTheSubject)
{
    // Patterns whose failed attempts would rescan the rest of the subject at every step.
    const struct { const char* pattern; char filler; } cases[] = {
        { "(a|b)*c", 'a' }, { "([ab]*c|a)*", 'a' }, { "(a*b|a)*", 'a' }, { "([ab]*c|a)*d", 'a' },
        { kEmailPattern, 'a' }, { "(x[a-z]*y|[a-z])*$", 'q' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        JEVRegex regex;
        ASSERT_EQ(regex.compile(c.pattern), 0);
        // Two sizes, so that work growing with the square of the subject would break the bound at
        // 100000 even if it passed at 1000.
        for (const uint32_t size : { 1000u, 100000u }) {
            const std::string subject(size, c.filler);
            regex.matchesWhole(JEVString(subject.data(), size));
            // Allows four visits per node per position: with 1000 characters and 10 nodes the cap
            // is 4 × 1001 × 10 = 40040.
            EXPECT_LE(regex.lastSearchVisits(), uint64_t(4) * (size + 1) * regex.nodeCount()) << size;
        }
    }
}
