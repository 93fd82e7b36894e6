/*
 * Checks JEVString behaviour. The empty representation is shared, and copies share their bytes
 * until one is written. Capacity grows in 32-byte steps, and embedded zero bytes survive. Forward
 * and backward windowed search is compared with std::string_view, both on short texts and on a
 * generated text long enough for the skip-table search. Edits, trimming, replacement, signed-byte
 * comparison, ASCII-only case mapping and the lent direct-write buffer are covered as well.
 */
#include "foundation/string.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {


// One search case: start and range bound the window searched, and flags choose the direction and
// case folding.
struct FindCase {
    const char* text;
    const char* pattern;
    uint32_t start;
    uint32_t range;
    uint32_t flags;
    int64_t expected;  // -1: not found
};

}  // namespace

TEST(JEVString, EmptyStringsShareOneRepresentationAndFindNothing)
{
    JEVString a;
    JEVString b;
    EXPECT_TRUE(a.sharesRepresentationWith(b));
    EXPECT_EQ(a.length(), 0u);
    EXPECT_STREQ(a.text(), "");
    // at starts at 99 so the checks can see that a failed find leaves it untouched.
    uint32_t at = 99;
    EXPECT_FALSE(a.find("x", 0, kNoLimit, 0, at));
    EXPECT_FALSE(a.find("x", kNoLimit, kNoLimit, Backward, at));
    EXPECT_EQ(at, 99u);
    b.append('x');
    EXPECT_EQ(str(b), "x");
    EXPECT_EQ(a.length(), 0u) << "writing to one empty string must not touch the shared one";
}

TEST(JEVString, SharedEmptyRepresentationIsCreatedOnceAcrossThreads)
{
    std::vector<std::thread> threads;
    // Each thread records the text pointer of its last copy. All of them must equal the main
    // thread's empty string, so the shared empty is built only once even when first used
    // concurrently.
    std::vector<const void*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 1000; ++n) {
                JEVString s;
                JEVString copy(s);
                seen[i] = copy.text();
            }
        });
    for (auto& t : threads)
        t.join();
    for (const void* p : seen)
        EXPECT_EQ(p, JEVString().text());
}

TEST(JEVString, CopiesShareUntilOneChanges)
{
    JEVString source("hello");
    JEVString copy(source);
    EXPECT_EQ(copy.text(), source.text());
    copy.setCharAt(0, 'j');
    EXPECT_EQ(str(source), "hello");
    EXPECT_EQ(str(copy), "jello");
    EXPECT_NE(copy.text(), source.text());
}

TEST(JEVString, CapacityGrowsInStepsOf32)
{
    // The capacity also holds the terminating zero: 31 bytes plus the terminator fit in 32, while
    // 32 bytes need 33 and round up to 64.
    const struct { uint32_t length; uint32_t capacity; } cases[] = { { 0, 32 }, { 31, 32 }, { 32, 64 }, { 63, 64 }, { 64, 96 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        JEVString s(std::string(c.length, 'x').c_str());
        EXPECT_EQ(s.capacity(), c.capacity);
        EXPECT_EQ(s.charAt(c.length), 0);
    }
    JEVString grown("abc");
    // 3 + 40 = 43 bytes plus the terminator round up to 64.
    grown.append(std::string(40, 'y').c_str());
    EXPECT_EQ(grown.capacity(), 64u);
}

TEST(JEVString, ZeroBytesInsideTextSurvive)
{
    // With an explicit length, the zero byte is part of the text.
    JEVString s("a\0b", 3);
    EXPECT_EQ(s.length(), 3u);
    s.append("c");
    EXPECT_EQ(str(s), std::string("a\0bc", 4));
    EXPECT_EQ(JEVString("a\0b").length(), 1u) << "C text is measured up to its first 0";
}

TEST(JEVString, FindRespectsWindowsAndFlags)
{
    // Forward, the window is [start, start + range). Backward, it is the range bytes ending at
    // start: from 5 with range 3 it is [3, 5] and holds "abc" at 3, while range 2 leaves only [4,
    // 5]. Overlapping "aa" in "aaaa" is found first at 0 going forward and last at 2 going
    // backward.
    const FindCase cases[] = {
        { "abcabc", "abc", 0, kNoLimit, 0, 0 },
        { "abcabc", "abc", 1, kNoLimit, 0, 3 },
        { "abcabc", "abc", 6, kNoLimit, 0, -1 },          // start at the length
        { "abcabc", "abc", 1, 4, 0, -1 },                 // window [1, 5) is too short
        { "abcabc", "abc", 1, 5, 0, 3 },
        { "abcabc", "", 0, kNoLimit, 0, -1 },             // empty pattern
        { "abcabc", "abcabcd", 0, kNoLimit, 0, -1 },
        { "xxABCxx", "abc", 0, kNoLimit, 0, -1 },
        { "xxABCxx", "abc", 0, kNoLimit, CaseInsensitive, 2 },
        { "abcabc", "abc", kNoLimit, kNoLimit, Backward, 3 },   // from the last byte
        { "abcabc", "abc", 4, kNoLimit, Backward, 0 },          // a match must end at or before start
        { "abcabc", "abc", 5, 3, Backward, 3 },
        { "abcabc", "abc", 5, 2, Backward, -1 },
        { "abcabc", "bca", 5, 5, Backward, 1 },
        { "ABCabc", "abc", kNoLimit, kNoLimit, Backward | CaseInsensitive, 3 },
        { "aaaa", "aa", 0, kNoLimit, 0, 0 },
        { "aaaa", "aa", kNoLimit, kNoLimit, Backward, 2 },
        { "hello world", "o", 5, kNoLimit, 0, 7 },
        { "hello world", "o", 6, kNoLimit, Backward, 4 },
        { "\xC9t\xE9", "\xE9", 0, kNoLimit, CaseInsensitive, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " from " + std::to_string(c.start));
        // at is seeded with 12345 so a miss can be told apart from a hit that happens to leave at
        // unchanged.
        uint32_t at = 12345;
        const bool found = JEVString(c.text).find(c.pattern, c.start, c.range, c.flags, at);
        EXPECT_EQ(found, c.expected >= 0);
        EXPECT_EQ(at, c.expected >= 0 ? uint32_t(c.expected) : 12345u);
    }
}

TEST(JEVString, FindAgreesWithStringViewFromEveryStart)
{
    const std::string text = "abracadabra cadabra abra ABRA";
    const std::string_view view(text);
    const JEVString subject(text.c_str());
    // The patterns include one that is absent, one that differs only in case, and the whole text
    // itself.
    for (const std::string pattern : { "a", "abra", "cad", "ra ", "zz", "ABRA", text.c_str() })
        for (uint32_t start = 0; start < text.size(); ++start) {
            SCOPED_TRACE(pattern + " @" + std::to_string(start));
            uint32_t at = 0;
            const size_t forward = view.find(pattern, start);
            ASSERT_EQ(subject.find(pattern.c_str(), start, kNoLimit, 0, at), forward != std::string_view::npos);
            if (forward != std::string_view::npos) {
                EXPECT_EQ(at, forward);
            }

            // Backward, a match must end at or before `start`.
            const size_t backward = start + 1 >= pattern.size() ? view.rfind(pattern, start + 1 - pattern.size())
                                                                : std::string_view::npos;
            // The reference is rfind from start + 1 − size, the last place a match can begin. When
            // start + 1 is below the pattern size, no match fits.
            ASSERT_EQ(subject.find(pattern.c_str(), start, kNoLimit, Backward, at), backward != std::string_view::npos);
            if (backward != std::string_view::npos) {
                EXPECT_EQ(at, backward);
            }
        }
}

TEST(JEVString, SkipTableSearchAgreesWithStringViewOnLongTexts)
{
    // Long enough for the skip-table path, from a small alphabet so that partial matches abound.
    std::string text;
    // A fixed linear congruential sequence picks each of the 3000 bytes from "abAB", so the text
    // is the same on every run.
    uint32_t state = 7;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245 + 12345;
        text += "abAB"[(state >> 16) % 4];
    }
    // Case-insensitive results are checked against an exact search of uppercased copies of both
    // text and pattern.
    std::string upper = text;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const JEVString subject(text.c_str());
    for (const std::string pattern : { "abba", "aBaB", "bbbbb", "abababa", "BBAAB", "ab" }) {
        std::string upperPattern = pattern;
        for (char& c : upperPattern)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (uint32_t start : { 0u, 1u, 517u, 1999u, 2995u }) {
            SCOPED_TRACE(pattern + " @" + std::to_string(start));
            uint32_t at = 0;
            const size_t exact = std::string_view(text).find(pattern, start);
            ASSERT_EQ(subject.find(pattern.c_str(), start, kNoLimit, 0, at), exact != std::string::npos);
            if (exact != std::string::npos) {
                EXPECT_EQ(at, exact);
            }
            const size_t folded = std::string_view(upper).find(upperPattern, start);
            ASSERT_EQ(subject.find(pattern.c_str(), start, kNoLimit, CaseInsensitive, at), folded != std::string::npos);
            if (folded != std::string::npos) {
                EXPECT_EQ(at, folded);
            }
            const size_t back = start + 1 >= pattern.size() ? std::string_view(upper).rfind(upperPattern, start + 1 - pattern.size())
                                                             : std::string::npos;
            ASSERT_EQ(subject.find(pattern.c_str(), start, kNoLimit, Backward | CaseInsensitive, at), back != std::string::npos);
            if (back != std::string::npos) {
                EXPECT_EQ(at, back);
            }
        }
    }
}

TEST(JEVString, EditsClampPositionsAndCounts)
{
    JEVString s("hello");
    // Positions past the end clamp: insert appends, while erase, toUpper and substring starting
    // past the end change nothing or return empty text.
    s.insert(" world", 999);
    EXPECT_EQ(str(s), "hello world");
    s.erase(99, 2);
    EXPECT_EQ(str(s), "hello world");
    // replaceRange returns the change in length: 0 when nothing lies at the position, and later -2
    // when five bytes become three.
    EXPECT_EQ(s.replaceRange(s.length(), 1, "x", 1), 0);
    EXPECT_EQ(str(s.substring(99, 3)), "");
    EXPECT_EQ(str(s.substring(6, 99)), "world");
    s.toUpper(99, 1);
    EXPECT_EQ(str(s), "hello world");
    EXPECT_EQ(s.replaceRange(0, 5, "bye", 3), -2);
    EXPECT_EQ(str(s), "bye world");
    s.erase(3, kNoLimit);
    EXPECT_EQ(str(s), "bye");
    JEVString removed("old");
    // extract moves the range into removed, replacing what removed held before.
    s.extract(0, 1, removed);
    EXPECT_EQ(str(removed), "b");
    EXPECT_EQ(str(s), "ye");
    // dropFirst reports how many bytes it actually removed, here only the 2 present.
    EXPECT_EQ(s.dropFirst(5), 2u);
    EXPECT_EQ(s.length(), 0u);
}

TEST(JEVString, InsertOfItselfKeepsTheSource)
{
    JEVString s("abc");
    // The source is the string itself, so its bytes must be read before the insert shifts them:
    // "abc" placed at 1 gives "a" + "abc" + "bc".
    s.insert(s, 1);
    EXPECT_EQ(str(s), "aabcbc");
    JEVString t("xyz");
    t.append(t.text() + 1);  // bytes from inside its own block
    EXPECT_EQ(str(t), "xyzyz");
    JEVString u("123");
    // With room already reserved nothing is reallocated, so the source bytes still lie inside the
    // block being shifted.
    u.reserve(100);
    u.insert(u.text(), 3, 0);
    EXPECT_EQ(str(u), "123123");
}

TEST(JEVString, TrimsRunsAtEitherEnd)
{
    JEVString s("xxxabcxx");
    // trimLeading takes at most two of the three leading x, and each trim returns how many bytes
    // it removed.
    EXPECT_EQ(s.trimLeading('x', 2), 2u);
    EXPECT_EQ(s.trimTrailing('x'), 2u);
    EXPECT_EQ(str(s), "xabc");
    JEVString blanks(" \t\r\n ");
    EXPECT_EQ(blanks.trimTrailingAny(" \t\r\n"), 5u);
    EXPECT_EQ(blanks.length(), 0u);
    JEVString padded("  a b  ");
    EXPECT_EQ(padded.trimLeadingAny(" "), 2u);
    EXPECT_EQ(padded.trimTrailingAny(" "), 2u);
    EXPECT_EQ(str(padded), "a b");
}

TEST(JEVString, ReplaceAllCountsAndHonoursFlags)
{
    const struct {
        const char* text; const char* pattern; const char* replacement; uint32_t flags;
        const char* expected; uint32_t count;
    } cases[] = {
        { "aaa", "a", "aa", 0, "aaaaaa", 3 },
        { "a-b-c", "-", "", 0, "abc", 2 },
        { "A-b-C", "a", "x", CaseInsensitive, "x-b-C", 1 },
        { "one two one", "one", "1", Backward, "1 two 1", 2 },
        { "xxxx", "xx", "x", Rescan, "x", 3 },
        { "abc", "z", "y", 0, "abc", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JEVString s(c.text);
        EXPECT_EQ(s.replaceAll(c.pattern, JEVString(c.replacement), c.flags), c.count);
        EXPECT_EQ(str(s), c.expected);
    }
}

TEST(JEVString, ComparesAsSignedBytes)
{
    // Bytes compare as signed char, so 0x80 counts as -128 and sorts before 'a'. A shorter prefix
    // sorts first.
    const struct { const char* a; const char* b; uint32_t flags; CompareResult expected; } cases[] = {
        { "abc", "ABC", 0, CompareResult::Greater },
        { "abc", "ABC", CaseInsensitive, CompareResult::Equal },
        { "ab", "abc", 0, CompareResult::Less },
        { "abc", "ab", 0, CompareResult::Greater },
        { "", "", 0, CompareResult::Equal },
        { "\x80", "a", 0, CompareResult::Less },  // bytes from 0x80 order first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(JEVString(c.a).compare(JEVString(c.b), c.flags), c.expected);
    }
    // The result values are four-byte character codes, here read back from memory as text.
    EXPECT_EQ(uint32_t(CompareResult::Equal), 0x20757145u);
    const uint32_t less = uint32_t(CompareResult::Less);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&less), 4), "Less");
}

TEST(JEVString, StartsAndEndsWith)
{
    const JEVString s("Hello.HTML");
    EXPECT_TRUE(s.startsWith("Hell"));
    EXPECT_FALSE(s.startsWith("hell"));
    EXPECT_TRUE(s.startsWith("hell", CaseInsensitive));
    EXPECT_TRUE(s.endsWith(".html", CaseInsensitive));
    EXPECT_FALSE(s.endsWith(".html"));
    // An empty prefix or suffix never matches.
    EXPECT_FALSE(s.startsWith(""));
    EXPECT_FALSE(s.endsWith("", 0));
    EXPECT_FALSE(s.startsWith("Hello.HTML!"));
    EXPECT_TRUE(s.endsWith('L'));
}

TEST(JEVString, TrueWords)
{
    // The whole text must be one of the words, in any case. Surrounding blanks or extra letters
    // reject it.
    const struct { const char* text; bool expected; } cases[] = {
        { "TRUE", true }, { "Yes", true }, { "1", true }, { "t", true }, { "Y", true }, { "oN", true },
        { "no", false }, { "0", false }, { "", false }, { "true ", false }, { " yes", false }, { "yess", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JEVString(c.text).isTrueWord(), c.expected);
    }
}

TEST(JEVString, CaseMappingLeavesHighBytesAlone)
{
    JEVString s("Caf\xC9 \xE9");
    // Only ASCII letters change case, toUpper(0, 2) covers just the first two bytes, and reverse
    // works byte by byte.
    s.toLower();
    EXPECT_EQ(str(s), "caf\xC9 \xE9");
    s.toUpper(0, 2);
    EXPECT_EQ(str(s), "CAf\xC9 \xE9");
    s.reverse();
    EXPECT_EQ(str(s), "\xE9 \xC9" "fAC");
}

TEST(JEVString, DirectWriteLendsTheBufferOnce)
{
    JEVString s("abcdef");
    JEVString shared(s);
    // Beginning a write detaches s from shared and lends a buffer that already holds the current
    // text.
    uint8_t* data = s.beginDirectWrite(10);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(s.beginDirectWrite(4), nullptr) << "a second write is refused while one is open";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "abcdef");
    std::memcpy(data + 6, "gh\0", 3);
    // With kNoLimit, the new length runs up to the first zero byte written, here 8.
    s.endDirectWrite(kNoLimit);
    EXPECT_EQ(str(s), "abcdefgh");
    EXPECT_EQ(str(shared), "abcdef");
    ASSERT_NE(s.beginDirectWrite(3), nullptr);
    // An explicit length cuts the text to two bytes.
    s.endDirectWrite(2);
    EXPECT_EQ(str(s), "ab");
}

TEST(JEVString, DirectWriteOnEmptyStringNeverTouchesTheSharedEmpty)
{
    JEVString s;
    // Even a zero-byte write on an empty string gets a block of its own, so writes never reach the
    // shared empty.
    uint8_t* data = s.beginDirectWrite(0);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(s.text(), JEVString().text());
    s.endDirectWrite(0);
    EXPECT_NE(JEVString().beginDirectWrite(0), nullptr);
}

TEST(JEVString, ToByteBufferHoldsExactlyTheBytes)
{
    const JEVString s("a\0c", 3);
    // The buffer holds the embedded zero and no terminator, three bytes in all.
    const JEVByteBuffer buffer = s.toByteBuffer();
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.byteAt(2), 'c');
}
