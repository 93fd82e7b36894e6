/*
 * Drives the access tags and the file-server action through TestHost: encrypted file links, tokens
 * written into URLs and links, HTTP basic authentication, and cloaking of text by client address
 * or host name. Each case builds a fresh TestHost and fills its path arguments, parameters, CGI
 * variables, location map or body. It then runs one tag or the action and reads back the page,
 * result code, response headers, log lines and errors. The FileServer fixture owns a per-test
 * folder holding a six-byte GIF and an empty subfolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "core/settings.h"
#include "crypto/base64.h"
#include "crypto/short_text.h"
#include "test_host.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A folder of files for one test, removed afterwards.
class FileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held in an optional so that it is created in SetUp and removed in TearDown, once per
        // test.
        folder_.emplace("fileserver");
        root = folder_->path();
        fs::create_directories(root / "files" / "folder");
        // Six bytes, which the Content-Length and tail checks below expect.
        std::ofstream(root / "files" / "a.gif", std::ios::binary) << "GIF89a";
    }
    void TearDown() override { folder_.reset(); }

    // The encrypted link text for expiration|type|url.
    static std::string link(const std::string& reference)
    {
        // Encrypts with fileServerKey's value, the key these tests expect the action to accept
        // links under.
        const JEVString encrypted = encryptShortText(reference.c_str(), fileServerKey().value);
        return std::string(encrypted.text(), encrypted.length());
    }

    // Runs the action for a "uri" and answers its result; the page holds the raw response.
    uint32_t serve(TestHost& host, const std::string& uri)
    {
        host.actionName = "fileServer";
        host.pathArguments = { { "uri", uri } };
        // Maps the two URL paths to physical paths inside the test folder; any other URL has no
        // mapping, which is how the missing.gif case arises.
        host.locations = { { "/files/a.gif", (root / "files" / "a.gif").string() },
            { "/files/folder", (root / "files" / "folder").string() } };
        return host.process(selector::kRunAction);
    }

    fs::path root;
    std::optional<jevtest::TemporaryFolder> folder_;
};

}  // namespace

TEST_F(FileServer, AnswersEncryptedLinks)
{
    // An empty type is taken from the extension, and a given type is sent as is. A full http URL,
    // with its scheme in either case, is served by its path, and both an expiration of 0 and a far
    // one are served.
    const struct { std::string reference; std::string type; } served[] = {
        { "0||/files/a.gif", "image/gif" },
        { "0|application/x-custom|/files/a.gif", "application/x-custom" },
        { "0||http://www.example.com/files/a.gif", "image/gif" },
        { "0||HTTP://www.example.com/files/a.gif", "image/gif" },
        { "99999999||/files/a.gif", "image/gif" },
    };
    for (const auto& c : served) {
        SCOPED_TRACE(c.reference);
        TestHost host;
        EXPECT_EQ(serve(host, link(c.reference)), result::kSuccess);
        EXPECT_EQ(host.page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
        EXPECT_NE(host.page.find("Content-Type: " + c.type + "\r\n"), std::string::npos);
        EXPECT_NE(host.page.find("Content-Length: 6\r\n"), std::string::npos);
        EXPECT_EQ(host.page.substr(host.page.size() - 6), "GIF89a");
    }
    // A "+" that arrived as a space still decrypts.
    std::string spaced = link("0||/files/a.gif");
    // Query decoding can turn each + of the base64 text into a space, and the action must read
    // those spaces back as +. If the link holds no +, this part repeats the plain case.
    for (char& c : spaced)
        if (c == '+')
            c = ' ';
    TestHost host;
    EXPECT_EQ(serve(host, spaced), result::kSuccess);
    EXPECT_EQ(host.page.substr(host.page.size() - 6), "GIF89a");
}

TEST_F(FileServer, RefusesWhatItCannotServe)
{
    // Every refusal leaves the page empty. A folder is answered with kSuccess yet serves nothing
    // and logs, and an unmapped URL logs the empty physical path.
    const struct { std::string uri; uint32_t answer; const char* logged; } cases[] = {
        { link("2452633||/files/a.gif"), result::kNotAuthorised, nullptr },  // expired on 25 December 2002
        { link("0||/files/folder"), result::kSuccess, "FILESERVER: The file \"" },
        { link("0||/files/missing.gif"), result::kNotFound, "FILESERVER: MapURLToPhysicalPath returned an empty physical path for the url \"/files/missing.gif\"." },
        { "not a link at all", result::kInvalidFormat, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        TestHost host;
        EXPECT_EQ(serve(host, c.uri), c.answer);
        EXPECT_EQ(host.page, "");
        if (c.logged != nullptr) {
            ASSERT_EQ(host.logLines.size(), 1u);
            EXPECT_EQ(host.logLines[0].second.rfind(c.logged, 0), 0u);
        }
    }
    TestHost folder;
    // Checks the ending of the logged folder line, which the prefix check above does not reach.
    serve(folder, link("0||/files/folder"));
    EXPECT_NE(folder.logLines.at(0).second.find("was requested but is not a file."), std::string::npos);

    // Every single changed bit of the link's bytes is refused.
    const JEVByteBuffer genuine = base64Decode(link("0||/files/a.gif").c_str());
    // Flips one bit at a time over the decoded link, giving e.g. 8 × 48 = 384 forgeries for a
    // 48-byte link, and re-encodes each without line breaks. Each must fail as a bad format rather
    // than decrypt to another request.
    for (uint32_t bit = 0; bit < genuine.size() * 8; ++bit) {
        JEVByteBuffer forged(genuine);
        forged.data()[bit / 8] ^= uint8_t(1u << (bit % 8));
        const JEVString text = base64EncodeUnbroken(forged.data(), forged.size());
        TestHost host;
        EXPECT_EQ(serve(host, std::string(text.text(), text.length())), result::kInvalidFormat) << "bit " << bit;
    }

    TestHost nothing;
    nothing.actionName = "fileServer";
    EXPECT_EQ(nothing.process(selector::kRunAction), result::kMissingParameter);

    TestHost plain;  // plain links are off unless the site turns them on
    plain.actionName = "fileServer";
    // A url argument asks for a plain link; with the setting off it is refused, nothing is served,
    // and the one log line names JEV_FILESERVER_PLAIN_URLS.
    plain.pathArguments = { { "url", "L2ZpbGVzL2EuZ2lm" } };
    EXPECT_EQ(plain.process(selector::kRunAction), result::kNotAuthorised);
    EXPECT_EQ(plain.page, "");
    ASSERT_EQ(plain.logLines.size(), 1u);
    EXPECT_NE(plain.logLines[0].second.find("JEV_FILESERVER_PLAIN_URLS"), std::string::npos);
}

TEST(Tokens, ReusedFromTheRequestOrMadeAnew)
{
    TestHost carried;
    // A token arriving as a path argument is reused and written before the URL's own query.
    carried.pathArguments = { { "jevToken", "abc" } };
    carried.parameters = { { "url", "page.jev?x=1" } };
    carried.runTag("jevInlineToken");
    EXPECT_EQ(carried.page, "page.jev?jevToken=abc&x=1");

    std::set<std::string> tokens;
    // Fifty tokens for the same address and page id, made in quick succession, must all differ and
    // use only digits and capital letters.
    for (int i = 0; i < 50; ++i) {
        TestHost fresh;
        fresh.cgi = { { "REMOTE_ADDR", "10.1.2.3" } };
        fresh.pageIdValue = 77;
        fresh.parameters = { { "url", "p.jev" } };
        fresh.runTag("jevInlineToken");
        ASSERT_EQ(fresh.page.rfind("p.jev?jevToken=", 0), 0u);
        // 15 is the length of p.jev?jevToken=, so the rest is the token.
        const std::string token = fresh.page.substr(15);
        EXPECT_EQ(token.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 50u) << "tokens made in the same second differ";

    TestHost hostile;
    hostile.pathArguments = { { "jevToken", "\"><script>&y=1" } };
    hostile.parameters = { { "url", "p.jev" } };
    hostile.runTag("jevInlineToken");
    // Characters that could leave the attribute or start another argument are percent-encoded.
    EXPECT_EQ(hostile.page, "p.jev?jevToken=%22%3E%3Cscript%3E%26y%3D1");
}

TEST(Tokens, ArgumentsGoIntoUrlsWhereTheyBelong)
{
    // The token goes before any query or fragment, and a bare fragment gets the script's file name
    // from SCRIPT_NAME without its folder. URLs ending in / and mailto links in any case are left
    // alone.
    const struct { const char* url; const char* written; } cases[] = {
        { "page.jev", "page.jev?jevToken=T" }, { "page.jev?x=1", "page.jev?jevToken=T&x=1" },
        { "page.jev#top", "page.jev?jevToken=T#top" }, { "#top", "script.jev?jevToken=T#top" },
        { "news/", "news/" }, { "mailto:someone", "mailto:someone" }, { "MAILTO:x", "MAILTO:x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TestHost host;
        host.pathArguments = { { "jevToken", "T" } };
        host.cgi = { { "SCRIPT_NAME", "/dir/script.jev" } };
        host.parameters = { { "url", c.url } };
        host.runTag("jevInlineToken");
        EXPECT_EQ(host.page, c.written);
    }
}

TEST(Tokens, ModesChooseTheArguments)
{
    const TestHost::Entries pair = { { "pathArgumentName", "section" }, { "pathArgumentValue", "news" } };
    // With no mode, only the token is written. addPathArgumentsOnly writes every path argument in
    // name order, the token included, plus the extra pair. addTokenWithPathArguments puts the
    // token first and the rest after it. addTokenOnly writes the token and the extra pair but not
    // b.
    const struct { const char* mode; const char* written; } cases[] = {
        { nullptr, "p.jev?jevToken=T" },
        { "addPathArgumentsOnly", "p.jev?b=2&jevToken=T&section=news" },
        { "addTokenWithPathArguments", "p.jev?jevToken=T&b=2&section=news" },
        { "addTokenOnly", "p.jev?jevToken=T&section=news" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(none)");
        TestHost host;
        host.pathArguments = { { "jevToken", "T" }, { "b", "2" } };
        host.parameters = { { "url", "p.jev" } };
        if (c.mode)
            host.parameters.push_back({ "mode", c.mode });
        host.parameters.insert(host.parameters.end(), pair.begin(), pair.end());
        host.runTag("jevInlineToken");
        EXPECT_EQ(host.page, c.written);
    }
}

TEST(Tokens, LinksInsideMarkupAreRewritten)
{
    TestHost host;
    host.pathArguments = { { "jevToken", "T" } };
    // Only href and action attributes inside tags are rewritten. The same text outside a tag stays
    // as it is, a quoted > does not end the tag, mailto and folder links stay, and tags within a
    // comment are still rewritten.
    host.body = "<a href=\"next.jev\">next.jev</a> href=\"text.jev\" <FORM ACTION=\"post.jev\" title=\"a>b\">"
                "<a HREF=\"mailto:x\">m</a><a href=\"dir/\">d</a><!-- <a href=\"c.jev\"> --><jev>";
    host.runTag("jevToken");
    EXPECT_EQ(host.page, "<a href=\"next.jev?jevToken=T\">next.jev</a> href=\"text.jev\" "
                         "<FORM ACTION=\"post.jev?jevToken=T\" title=\"a>b\">"
                         "<a HREF=\"mailto:x\">m</a><a href=\"dir/\">d</a><!-- <a href=\"c.jev?jevToken=T\"> --><jev>")
        << "a comment's own \"<!\" is text, the tags inside it are tags";
}

TEST(Authenticate, ChecksCredentialsAndAlwaysAnnouncesTheRealm)
{
    // REMOTE_USER and AUTH_TYPE must equal the username and password parameters exactly, case
    // included; missing variables fail.
    const struct { std::map<std::string, std::string> cgi; uint32_t answer; } cases[] = {
        { { { "REMOTE_USER", "alice" }, { "AUTH_TYPE", "s3cret" } }, result::kSuccess },
        { { { "REMOTE_USER", "Alice" }, { "AUTH_TYPE", "s3cret" } }, result::kNotAuthorised },
        { { { "REMOTE_USER", "alice" }, { "AUTH_TYPE", "S3cret" } }, result::kNotAuthorised },
        { { { "REMOTE_USER", "alice" }, { "AUTH_TYPE", "s3cret!" } }, result::kNotAuthorised },
        { {}, result::kNotAuthorised },
    };
    for (const auto& c : cases) {
        TestHost host;
        host.cgi = c.cgi;
        host.cgi["SCRIPT_NAME"] = "/private.html";
        host.parameters = { { "username", "alice" }, { "password", "s3cret" } };
        EXPECT_EQ(host.runTag("jevAuthenticate"), c.answer);
        // Whatever the outcome, one header announces a Basic realm named after SCRIPT_NAME. Only a
        // failure sets status 401, and no case records an error.
        ASSERT_EQ(host.responseHeaders.size(), 1u);
        EXPECT_EQ(host.responseHeaders[0].second, "Basic realm=\"/private.html\"");
        EXPECT_EQ(host.status, c.answer == result::kSuccess ? "" : "401");
        EXPECT_TRUE(host.errors.empty());
    }
}

TEST(Cloak, PatternsAndClientLists)
{
    const jevtest::TemporaryFolder scratch("cloak");
    const fs::path& folder = scratch.path();
    std::ofstream(folder / "clients.txt") << "10.0.0.12, trusted.example.org\nother-host";
    // allowedIP takes several parameters or a comma list, with * as a wildcard over addresses or
    // host names. A client list file matches whole entries only, and host names without regard to
    // case. With neither set, the text is hidden.
    const struct { TestHost::Entries parameters; const char* address; const char* hostName; bool shown; } cases[] = {
        { { { "allowedIP", "10.0.0.1" }, { "allowedIP", "192.168.*.*" } }, "10.0.0.1", "", true },
        { { { "allowedIP", "10.0.0.1" }, { "allowedIP", "192.168.*.*" } }, "192.168.7.9", "", true },
        { { { "allowedIP", "10.0.0.1, 192.168.*" } }, "192.168.1.2", "", true },
        { { { "allowedIP", "*.b.c" } }, "1.2.3.4", "a.b.c", true },
        { { { "allowedIP", "*.b.c" } }, "1.2.3.4", "a.b.d", false },
        { { { "clientListLocation", "clients.txt" } }, "10.0.0.12", "", true },
        { { { "clientListLocation", "clients.txt" } }, "10.0.0.1", "", false },  // only whole entries
        { { { "clientListLocation", "clients.txt" } }, "1.1.1.1", "TRUSTED.example.org", true },
        { { { "clientListLocation", "clients.txt" } }, "1.1.1.1", "example.org", false },
        { {}, "10.0.0.1", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.hostName);
        TestHost host;
        host.cgi = { { "REMOTE_ADDR", c.address }, { "REMOTE_HOST", c.hostName } };
        host.locations = { { "clients.txt", (folder / "clients.txt").string() } };
        host.parameters = c.parameters;
        host.body = "hidden text";
        // Hiding is not a failure: every case answers kSuccess, and the page shows the body only
        // when the client matched.
        EXPECT_EQ(host.runTag("jevCloak"), result::kSuccess);
        EXPECT_EQ(host.page, c.shown ? "hidden text" : "");
    }
    TestHost outside;
    outside.cgi = { { "REMOTE_ADDR", "10.0.0.1" } };
    // A list location that leaves the site's region is refused with kNotAuthorised and one error,
    // and the text stays hidden.
    outside.parameters = { { "clientListLocation", "../../etc/hosts" } };
    outside.body = "hidden text";
    EXPECT_EQ(outside.runTag("jevCloak"), result::kNotAuthorised);
    EXPECT_EQ(outside.page, "");
    ASSERT_EQ(outside.errors.size(), 1u);
    EXPECT_EQ(outside.errors[0].first, "The specified client list file either does not exist or exists outside of this region.");
    fs::remove_all(folder);
}
