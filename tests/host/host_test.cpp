/*
 * Tests the host's page rendering and path rules without a server. Each Site test loads the
 * module, builds a request rooted at a temporary folder, and renders page text that is passed in
 * directly. The tests cover where locations may resolve, how deep containers may nest, that
 * markers and broken tags take one pass, how attributes are parsed, values of every length, and
 * when a stop ends a page. HttpText covers the query, cookie, authorization and percent-decoding
 * helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "http_text.h"
#include "jevhost.h"
#include "site_paths.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

// A throw-away site folder with a page, removed afterwards.
class Site : public ::testing::Test {
protected:
    // The page file exists so that the request's page path names a real file.
    void SetUp() override
    {
        fs::create_directories(root / "pages");
        std::ofstream(root / "pages" / "index.html") << "page";
        std::string error;
        ASSERT_TRUE(host.load(JEV_MODULE_PATH, error)) << error;
    }

    // query supplies the path arguments, form the posted fields, and cgi request variables such as
    // the user agent.
    jevhost::Request request(const std::string& query = "", const std::string& form = "", jevhost::Entries cgi = {})
    {
        std::string error;
        jevhost::RequestOptions options;
        options.site = root;
        options.page = root / "pages" / "index.html";
        options.query = query;
        options.form = form;
        options.cgi = cgi;
        auto built = jevhost::buildRequest(options, error);
        EXPECT_TRUE(built) << error;
        return *built;
    }

    std::string render(jevhost::Request& r, const std::string& page)
    {
        return host.renderPage(r, page, jevhost::RenderOptions {}).body;
    }

    const jevtest::TemporaryFolder folder { "jevhost" };
    const fs::path root = folder.path();
    jevhost::Host host;
};

using jevhost::Outcome;

}  // namespace

TEST_F(Site, LocationsLeavingTheRootAreRefused)
{
    fs::create_directories(root / "pages" / "inner");
    fs::create_directory_symlink("/etc", root / "pages" / "escape");
    const fs::path pages = root / "pages";
    const struct { const char* location; bool allowed; } cases[] = {
        { "book.txt", true }, { "inner/../book.txt", true }, { "/pages/book.txt", true },
        { "../book.txt", true },            // still inside the region root
        { "../../book.txt", false }, { "/../x", false }, { "escape/passwd", false }, { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(jevhost::resolveLocation(root, pages, c.location).has_value(), c.allowed);
    }
    EXPECT_TRUE(jevhost::mapUrlPath(root, "/pages/index.html?x=1").has_value());
    // %2E%2E decodes to .., so this path leaves the root just as a written ../ would.
    EXPECT_FALSE(jevhost::mapUrlPath(root, "/pages/%2E%2E/%2E%2E/etc/passwd").has_value());
    EXPECT_FALSE(jevhost::mapUrlPath(root, "/pages/escape/passwd").has_value());

    fs::create_directories(root / ".hidden");
    // alias reaches the dot folder under another name, so the check still holds after links are
    // followed.
    fs::create_directory_symlink(root / ".hidden", root / "pages" / "alias");
    for (const char* location : { "/.hidden/x", "../.hidden/x", "alias/x", ".profile", "inner/.git/config" }) {
        SCOPED_TRACE(location);
        EXPECT_FALSE(jevhost::resolveLocation(root, pages, location).has_value()) << "dot components never resolve";
    }
    EXPECT_FALSE(jevhost::mapUrlPath(root, "/%2Ehidden/x").has_value());
    EXPECT_FALSE(jevhost::mapUrlPath(root, "/pages/alias/x").has_value());
    EXPECT_TRUE(jevhost::mapUrlPath(root, "/%252ehidden").has_value()) << "decoded once: a name with a percent sign";
}

TEST_F(Site, DeeplyNestedContainersAreReportedWithoutACrash)
{
    jevhost::Request r = request();
    std::vector<jevhost::LogLine> errors;
    host.onLog = [&](const jevhost::LogLine& line) {
        if (line.level == jevhost::LogLevel::Error)
            errors.push_back(line);
    };
    // The page nests 100000 headers, far past the limit. All of it is dropped, the text before it
    // survives, and exactly one error is logged.
    std::string page = "before";
    for (int i = 0; i < 100000; ++i)
        page += "<jevSetResponseHeader name=X>";
    page += "x";
    for (int i = 0; i < 100000; ++i)
        page += "</jevSetResponseHeader>";
    EXPECT_EQ(render(r, page), "before");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("nested more than 256 levels"), std::string::npos);

    // Exactly kMaximumContainerDepth levels are allowed and log no new error. Header containers
    // write nothing into the page, so only "after" shows.
    std::string allowed;
    for (int i = 0; i < jevhost::kMaximumContainerDepth; ++i)
        allowed += "<jevSetResponseHeader name=X>";
    allowed += "in";
    for (int i = 0; i < jevhost::kMaximumContainerDepth; ++i)
        allowed += "</jevSetResponseHeader>";
    EXPECT_EQ(render(r, allowed + "after"), "after");
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Site, MarkersAndUnclosedContainersTakeOnePass)
{
    jevhost::Request r = request();
    std::string markers;
    // 340 << 10 is 348160 bytes of marker pairs, with each closing marker in capitals, so removal
    // must ignore case and get through many pairs in one pass.
    while (markers.size() < 340 << 10)
        markers += "<jevDoNotProcess></JEVDONOTPROCESS>";
    EXPECT_EQ(jevhost::withoutDoNotProcessMarkers(markers + "end"), "end");
    // The markers are removed and the text between them is kept, including an unfinished <jevDo
    // that is no marker.
    EXPECT_EQ(jevhost::withoutDoNotProcessMarkers("a<jevDoNotProcess>b<jevDo</jevDoNotProcess>c"), "ab<jevDoc");

    std::string unclosed;
    for (int i = 0; i < 50000; ++i)
        unclosed += "<jevSetResponseHeader name=X>";
    EXPECT_EQ(render(r, unclosed + "end"), "end") << "an unclosed container is a tag without a body";

    // Unfinished tags of the module's own names: one pass, not one pass each.
    std::string unfinished;
    for (int i = 0; i < 50000; ++i)
        unfinished += "<jevDate a=\"";
    // A tag missing its closing quote or its > is left as written text.
    EXPECT_EQ(render(r, unfinished), unfinished);
    std::string noEnd;
    for (int i = 0; i < 50000; ++i)
        noEnd += "<jevDate a=b ";
    EXPECT_EQ(render(r, noEnd), noEnd);

    // The closing tag of each container is its own, however they nest.
    EXPECT_EQ(render(r, "<jevInlineDoNotProcess data=a><jevSetResponseHeader name=A>1<jevSetResponseHeader name=B>2"
                        "</jevSetResponseHeader>3</jevSetResponseHeader>z"),
        "az");
}

TEST_F(Site, EveryValueArrivesWholeWhateverItsLength)
{
    // The lengths sit on both sides of 32 and 64, then far above both. Each value must come
    // through a form field, a request variable, an attribute and a header body unchanged.
    for (size_t length : { 31u, 32u, 33u, 63u, 64u, 100000u }) {
        SCOPED_TRACE(length);
        const std::string value(length, 'v');
        jevhost::Request r = request("", "field=" + value, { { "HTTP_USER_AGENT", value } });
        const std::string page = "[<jevPostArgument name=field>][<jevRequest data=userAgent>]"
            "[<jevInlineDoNotProcess data=\"" + value + "\">]"
            "<jevSetResponseHeader name=X-Long>" + value + "</jevSetResponseHeader>";
        Outcome outcome = host.renderPage(r, page, jevhost::RenderOptions {});
        EXPECT_EQ(outcome.body, "[" + value + "][" + value + "][" + value + "]");
        ASSERT_EQ(outcome.response.headers.size(), 1u);
        EXPECT_EQ(outcome.response.headers[0].second, value);
    }
}

TEST_F(Site, AttributesInEveryQuotingStyleKeepTheirOrder)
{
    // The query carries id three times. jevPathArgument joins all its values with the delimiter,
    // which is a comma by default.
    jevhost::Request r = request("id=1&id=2&id=3");
    EXPECT_EQ(render(r, "<jevPathArgument name=\"id\" delimiter='-'>"), "1-2-3");
    EXPECT_EQ(render(r, "<JEVPATHARGUMENT NAME=id DELIMITER=+ />"), "1+2+3");
    EXPECT_EQ(render(r, "<jevPathArgument\n  name = \"id\"\n  delimiter = \" \" >"), "1 2 3");
    EXPECT_EQ(render(r, "<jevPathArgument name=\"id\" name=\"nothing\">"), "1,2,3") << "the first occurrence counts";
    // A longer name, a shorter name and an unterminated quote are not tags of the module, so the
    // text is output as it stands.
    EXPECT_EQ(render(r, "<jevPathArgumentX name=id> <jevPath name=id> <jevPathArgument name=\"id"),
        "<jevPathArgumentX name=id> <jevPath name=id> <jevPathArgument name=\"id");
}

TEST_F(Site, StopEndsThePageOnlyForATagThatRedirects)
{
    jevhost::Request r = request("", "v=%3CjevStop%3E");
    // The form value decodes to <jevStop>. A tag's output is not processed again, so it appears as
    // text and the page goes on to b.
    EXPECT_EQ(render(r, "a<jevPostArgument name=v encoding=none>b"), "a<jevStop>b");
    // The redirect inside the container stops the page there. The header, z and b are all dropped,
    // which leaves a.
    EXPECT_EQ(render(r, "a<jevSetResponseHeader name=X>x<jevRedirect url=/y>z</jevSetResponseHeader>b"), "a");
}

TEST(HttpText, ParsesQueriesCookiesAndForms)
{
    using jevhost::Entries;
    // Duplicate keys and empty values are kept in order, + becomes a space, and a key with no =
    // gets an empty value.
    EXPECT_EQ(jevhost::parseQuery("a=1&b=x+y%21&a=&c"), (Entries { { "a", "1" }, { "b", "x y!" }, { "a", "" }, { "c", "" } }));
    // Cookie names and values are trimmed and unquoted, and only the first = splits, so c keeps
    // 3=3.
    EXPECT_EQ(jevhost::parseCookies("a=1; b = \"two\" ;c=3=3"), (Entries { { "a", "1" }, { "b", "two" }, { "c", "3=3" } }));
    std::string user, password;
    EXPECT_TRUE(jevhost::parseBasicAuthorization("Basic YWxpY2U6czNjcmV0", user, password));
    EXPECT_EQ(user + "/" + password, "alice/s3cret");
    EXPECT_FALSE(jevhost::parseBasicAuthorization("Bearer abc", user, password));
    // Outside a query, + stays as it is, and an escape that is not two hex digits is kept as
    // written.
    EXPECT_EQ(jevhost::percentDecode("a+b%2Fc%zz"), "a+b/c%zz");
}
