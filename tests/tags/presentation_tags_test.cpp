#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "test_host.h"
#include "support/test_support.h"

namespace {

// One row for expectOutputs: the parameters, the exact page text, and the answer, which defaults
// to kSuccess.
struct TagCase {
    TestHost::Entries parameters;
    std::string output;
    ResultCode answer = result::kSuccess;
};

// Each case through the test host: the page text and the answer.
void expectOutputs(const char* tag, const std::vector<TagCase>& cases, const std::map<std::string, std::string>& cgi = {})
{
    for (const auto& c : cases) {
        // The trace names the tag and every name=value pair, so a failing row can be picked out of
        // the table.
        std::string description;
        for (const auto& [name, value] : c.parameters)
            description += name + "=" + value + " ";
        SCOPED_TRACE(std::string(tag) + " " + description);
        TestHost host;
        host.virtualHostValue = "www.example.com";
        host.cgi = cgi;
        host.parameters = c.parameters;
        EXPECT_EQ(host.runTag(tag), c.answer);
        EXPECT_EQ(host.page, c.output);
    }
}

std::string fixture(const char* name)
{
    // A file that cannot be opened is not reported here; the comparison with the page then fails
    // instead.
    std::ifstream file(std::string(JEV_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

TEST(Rollover, HeadScriptByteForByte)
{
    TestHost host;
    // Names and images are comma lists with optional spaces, and mode matches in upper case; the
    // expected script lives in the fixture file.
    host.parameters = { { "mode", "HEAD" }, { "rollovernames", "home, news" }, { "rolloverimages", "a.gif,b.gif" },
        { "baseurl", "/img/" } };
    EXPECT_EQ(host.runTag("jevRollover"), result::kSuccess);
    EXPECT_EQ(host.page, fixture("rollover_head.txt"));
}

TEST(Rollover, ModesListsAndImages)
{
    // The event attributes each image-mode link carries when no message is given.
    const std::string handlers = " onMouseOver=\"swapOver('n');\" onMouseOut=\"swapOut('n');window.status='';return true;\"";
    const TestHost::Entries image = { { "mode", "image" }, { "name", "n" }, { "image", "i.gif" }, { "height", "10" },
        { "width", "20" } };
    auto with = [&](TestHost::Entries extra) {
        TestHost::Entries all = image;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // foot writes nothing; no mode is a missing parameter; two images for one name is
    // kGeneralFailure; names without images is missing. url, target, alt and border replace the
    // defaults even when empty, and message adds a status-bar assignment to onMouseOver.
    expectOutputs("jevRollover", {
        { { { "mode", "foot" } }, "" },
        { {}, "", result::kMissingParameter },
        { { { "mode", "head" }, { "rollovernames", "a" }, { "rolloverimages", "x.gif,y.gif" } }, "", result::kGeneralFailure },
        { { { "mode", "head" }, { "rollovernames", "a" } }, "", result::kMissingParameter },
        { image, "<a href=\"#\"" + handlers + "><img name=\"n\" src=\"i.gif\" border=\"0\" height=\"10\" width=\"20\"></a>" },
        { with({ { "url", "/x.html" }, { "target", "" }, { "alt", "Alt" }, { "border", "" } }),
            "<a href=\"/x.html\"" + handlers + " target=\"\"><img name=\"n\" src=\"i.gif\" border=\"\" height=\"10\" "
            "width=\"20\" alt=\"Alt\"></a>" },
        { with({ { "message", "Hi" } }),
            "<a href=\"#\" onMouseOver=\"swapOver('n');window.status='Hi';return true;\" onMouseOut=\"swapOut('n');"
            "window.status='';return true;\"><img name=\"n\" src=\"i.gif\" border=\"0\" height=\"10\" width=\"20\"></a>" },
        { { { "mode", "image" }, { "name", "n" } }, "", result::kMissingParameter },
    });
}

TEST(Rotate, ItemsAndListsInCandidateOrder)
{
    // The draw is random: every candidate must come up, and nothing else.
    const struct { TestHost::Entries parameters; std::set<std::string> candidates; } cases[] = {
        { { { "item", "a" }, { "item", "b" }, { "itemList", "c, d" } }, { "a", "b", "c", "d" } },
        { { { "itemList", "x,,y" } }, { "x", "", "y" } },
        { { { "itemList", "p\tq" }, { "delimiter", "\\t" } }, { "p", "q" } },
        { { { "itemList", "p,q" }, { "delimiter", "\\059" }, { "source", "ITEMLIST" } }, { "p,q" } },
        { {}, { "" } },
    };
    for (const auto& c : cases) {
        std::set<std::string> seen;
        // With at most four candidates, 200 draws make it very unlikely that any one never shows
        // up.
        for (int draw = 0; draw < 200; ++draw) {
            TestHost host;
            host.parameters = c.parameters;
            EXPECT_EQ(host.runTag("jevRotate"), result::kSuccess);
            seen.insert(host.page);
        }
        EXPECT_EQ(seen, c.candidates);
    }
}

TEST(Rotate, EveryItemComesUpFairly)
{
    std::map<std::string, int> counts;
    // Each of the four items is expected 2500 times in 10000 draws.
    for (int draw = 0; draw < 10000; ++draw) {
        TestHost host;
        host.parameters = { { "itemList", "a,b,c,d" } };
        host.runTag("jevRotate");
        ++counts[host.page];
    }
    ASSERT_EQ(counts.size(), 4u);
    for (const auto& [item, count] : counts) {
        EXPECT_GE(count, 2000) << item;  // 25 % expected; these bounds are over 11 standard deviations wide
        EXPECT_LE(count, 3000) << item;
    }
}

TEST(Rotate, FolderSource)
{
    namespace fs = std::filesystem;
    const jevtest::TemporaryFolder folder("rotate");
    const fs::path& root = folder.path();
    fs::create_directories(root / "images");
    fs::create_directories(root / "hidden");
    std::ofstream(root / "images" / "a.gif") << "a";
    std::ofstream(root / "hidden" / ".one") << "1";
    std::ofstream(root / "hidden" / ".two") << "2";
    fs::create_directories(root / "empty");
    // Physical paths are given with and without a trailing separator, and both must list the same
    // folder.
    const std::string sep(1, fs::path::preferred_separator);
    // The one file a.gif is listed under its virtual location; names starting with a dot are
    // skipped, so hidden writes nothing, like the empty and missing folders; a location with no
    // mapping is refused with kNotAuthorised.
    const struct { const char* location; std::string physical; TagCase expected; } cases[] = {
        { "/images", root.string() + sep + "images", { {}, "/images/a.gif" } },
        { "/images/", root.string() + sep + "images" + sep, { {}, "/images/a.gif" } },
        { "/hidden", root.string() + sep + "hidden", { {}, "" } },
        { "/empty", root.string() + sep + "empty", { {}, "" } },
        { "/missing", root.string() + sep + "missing", { {}, "" } },
        { "/outside", "", { {}, "", result::kNotAuthorised } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        TestHost host;
        if (!c.physical.empty())
            host.locations = { { c.location, c.physical } };
        host.parameters = { { "source", "folder" }, { "folderLocation", c.location } };
        EXPECT_EQ(host.runTag("jevRotate"), c.expected.answer);
        EXPECT_EQ(host.page, c.expected.output);
    }
}

TEST(Rotate, DatabaseSource)
{
    TestHost host;
    // The scripted database has two fields and three records; the tag must jump to a record below
    // the record count and end with kDatabaseStop.
    host.databaseFieldCount = 2;
    host.databaseRecordCount = 3;
    host.databaseText = "quote of the day";
    host.parameters = { { "source", "databaseField" }, { "databaseName", "Quotes" }, { "fieldName", "Text" } };
    EXPECT_EQ(host.runTag("jevRotate"), result::kSuccess);
    EXPECT_EQ(host.page, "quote of the day");
    bool jumped = false;
    for (const auto& call : host.databaseCalls)
        if (call.selector == selector::kMoveJump) {
            jumped = true;
            EXPECT_LT(call.extra, 3u);
        }
    EXPECT_TRUE(jumped);
    EXPECT_EQ(host.databaseCalls.back().selector, selector::kDatabaseStop);

    // Field names compare with their letter case: "text" is not "Text", and the work goes on.
    TestHost wrongCase;
    wrongCase.databaseFieldCount = 2;
    wrongCase.databaseFieldNames = { "id", "text" };
    wrongCase.databaseRecordCount = 1;
    wrongCase.databaseText = "whatever the host gives";
    wrongCase.parameters = host.parameters;
    EXPECT_EQ(wrongCase.runTag("jevRotate"), result::kSuccess);
    EXPECT_EQ(wrongCase.page, "whatever the host gives");
    size_t infos = 0;
    for (const auto& call : wrongCase.databaseCalls)
        infos += call.selector == selector::kFieldInfo ? 1 : 0;
    EXPECT_EQ(infos, 2u) << "no field matched, so every one was asked";

    // With no database scripted the tag still answers kSuccess and writes nothing.
    TestHost empty;
    empty.parameters = host.parameters;
    EXPECT_EQ(empty.runTag("jevRotate"), result::kSuccess);
    EXPECT_EQ(empty.page, "");

    TestHost unknown;
    unknown.databaseFieldCount = 1;
    // A kFieldInfo call that fails with kUnknownFailure is reported as an unknown field, naming
    // both the field and the database.
    unknown.databaseAnswers[selector::kFieldInfo] = result::kUnknownFailure;
    unknown.parameters = { { "source", "databaseField" }, { "databaseName", "Quotes" }, { "fieldName", "Text" } };
    EXPECT_EQ(unknown.runTag("jevRotate"), result::kInvalidParameterValue);
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_EQ(unknown.errors[0].first, "The \"Text\" value is an unknown field in the Quotes database.");

    TestHost missing;
    // Without fieldName the database source is a missing parameter.
    missing.parameters = { { "source", "databaseField" }, { "databaseName", "Quotes" } };
    EXPECT_EQ(missing.runTag("jevRotate"), result::kMissingParameter);
}

TEST(SmallTags, ButtonsLinksAndList)
{
    // Defaults give a submit button named Submit; imageLocation turns it into an image input with
    // border 0.
    expectOutputs("jevButton", {
        { {}, "<input type=\"submit\" name=\"Submit\" value=\"Submit\">" },
        { { { "name", "go" }, { "value", "Go!" }, { "imageLocation", "b.gif" } },
            "<input type=\"image\" name=\"go\" value=\"Go!\" src=\"b.gif\" border=\"0\">" },
    });
    // The referrer holds &, quotes and angle brackets, which must appear entity-encoded in the
    // href.
    const std::map<std::string, std::string> referred = { { "HTTP_REFERER", "http://a.example/p?x=1&y=\"><script>" } };
    // Without url the link goes to the referrer with the text Back; with url the text is Go; image
    // replaces the text; an empty url points at the site root built from the virtual host.
    expectOutputs("jevLink", {
        { {}, "<a href=\"http://a.example/p?x=1&amp;y=&quot;&gt;&lt;script&gt;\">Back</a>" },
        { { { "url", "/home.html" } }, "<a href=\"/home.html\">Go</a>" },
        { { { "image", "i.gif" }, { "text", "words" }, { "target", "_top" } },
            "<a href=\"http://a.example/p?x=1&amp;y=&quot;&gt;&lt;script&gt;\" target=\"_top\"><img src=\"i.gif\" border=\"0\"></a>" },
        { { { "text", "words" }, { "url", "" } }, "<a href=\"http://www.example.com/\">words</a>" },
    }, referred);
    // With no referrer the default target is the site root.
    expectOutputs("jevLink", { { {}, "<a href=\"http://www.example.com/\">Back</a>" } });
    expectOutputs("jevList", { { { { "scope", "site" } }, "debug" } });
}

TEST(SmallTags, RandomNumbersStayWithinTheirBounds)
{
    // Equal bounds give that number, upperBound 0 gives 0, and a negative bound on either side is
    // refused.
    expectOutputs("jevRandomNumber", {
        { { { "lowerBound", "5" }, { "upperBound", "5" } }, "5" },
        { { { "upperBound", "0" } }, "0" },
        { { { "lowerBound", "-1" } }, "", result::kInvalidParameterValue },
        { { { "upperBound", "-1" } }, "", result::kInvalidParameterValue },
    });
    // Reversed bounds 10 and 1 cover 1 to 10; bounds above 32 bits are kept; a missing upper bound
    // is 4294967295 and a missing lower bound is 0.
    const struct { TestHost::Entries parameters; uint64_t low, high; } ranges[] = {
        { { { "lowerBound", "10" }, { "upperBound", "1" } }, 1, 10 },
        { { { "lowerBound", "4000000000" }, { "upperBound", "4000000001" } }, 4000000000u, 4000000001u },
        { { { "lowerBound", "4294967290" } }, 4294967290u, 4294967295u },
        { { { "upperBound", "3" } }, 0, 3 },
        { {}, 0, 4294967295u },
    };
    for (const auto& c : ranges) {
        std::set<uint64_t> seen;
        for (int draw = 0; draw < 300; ++draw) {
            TestHost host;
            host.parameters = c.parameters;
            ASSERT_EQ(host.runTag("jevRandomNumber"), result::kSuccess);
            const uint64_t n = std::stoull(host.page);
            EXPECT_GE(n, c.low);
            EXPECT_LE(n, c.high);
            seen.insert(n);
        }
        // Only ranges of at most 11 values are checked for full coverage; for 0 to 3, all four
        // values must appear in 300 draws.
        if (c.high - c.low <= 10) {
            EXPECT_EQ(seen.size(), c.high - c.low + 1) << "both ends come up";
        }
    }
}
