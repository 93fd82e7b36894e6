/*
 * Tests the HTTP server end to end over raw sockets. Each test gets a site folder holding a few
 * pages, a stylesheet, a folder index and a dot folder with the database. It also gets a host with
 * the module and that database, and a server on a free port with two workers. Requests are written
 * as raw bytes and replies are parsed, so a test can send malformed, partial or oversized requests
 * and reuse one connection. The tests cover rendering, change detection, forms, redirects,
 * actions, refused paths, validators and ranges, limits, page headers, idle clients, shutdown,
 * request variables, images, authentication, file links and preferences.
 */
#include "http_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <vector>

#include "raw_http.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

class ServedSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database goes into the dot folder, which is never served, and secret there shows
        // whether anything leaks.
        fs::create_directories(root / ".jevhost");
        fs::create_directories(root / "docs");
        write("index.html", "<p><jevPathArgument name=who defaultValue=nobody></p>");
        write("form.html", "[<jevPostArgument mode=returnAll delimiter=;>]");
        write("go.html", "before<jevRedirect url=\"/index.html?who=redirected\">after");
        write("style.css", "p { color: red }");
        write("docs/index.jev", "docs index");
        write(".jevhost/secret", "never served");
        startHost(root / ".jevhost" / "site.sqlite");
        serve({});
    }
    // The server stops at the end of each test, before the fixture's members are torn down.
    void TearDown() override { server.reset(); }

    void write(const std::string& name, const std::string& content) { std::ofstream(root / name, std::ios::binary) << content; }

    // The server is reset first because it was built on the host that is about to be replaced.
    // Callers follow with serve to get a server on the new host.
    void startHost(const fs::path& database)
    {
        server.reset();
        host = std::make_unique<jevhost::Host>();
        std::string error;
        ASSERT_TRUE(host->load(JEV_MODULE_PATH, error)) << error;
        ASSERT_TRUE(host->openDatabase(database, error)) << error;
    }

    void serve(jevhost::ServerOptions options)
    {
        server.reset();
        // Port 0 lets the system choose a free port, which is read back below for the connections.
        options.port = 0;
        options.workers = 2;
        server = std::make_unique<jevhost::HttpServer>(*host, root, jevhost::RenderOptions {}, options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        port = server->port();
    }

    // Each call uses a new connection. A failed send gives nullopt, and head tells reply that the
    // answer has no body to read.
    std::optional<HttpReply> fetch(const std::string& raw, bool head = false)
    {
        RawConnection connection(port);
        if (!connection.send(raw))
            return std::nullopt;
        return connection.reply(head);
    }

    // -1 stands for no reply at all and cannot be mistaken for any status.
    int statusOf(const std::string& raw)
    {
        const auto reply = fetch(raw);
        return reply ? reply->status : -1;
    }

    const jevtest::TemporaryFolder folder { "jevhost-http" };
    const fs::path root = folder.path();
    std::unique_ptr<jevhost::Host> host;
    std::unique_ptr<jevhost::HttpServer> server;
    int port = 0;
};

}  // namespace

TEST_F(ServedSite, RendersPagesAndServesFiles)
{
    // The who argument replaces the default nobody, and rendered pages go out as UTF-8 HTML.
    const auto page = fetch(request("/?who=web"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<p>web</p>");
    EXPECT_EQ(page->header("content-type"), "text/html; charset=utf-8");

    const auto style = fetch(request("/style.css"));
    ASSERT_TRUE(style);
    EXPECT_EQ(style->header("content-type"), "text/css");
    EXPECT_EQ(style->body, "p { color: red }");

    // A folder request ending in a slash serves the folder's index.jev. Without the slash the
    // answer is a 301 to the slashed path.
    const auto index = fetch(request("/docs/"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->body, "docs index");
    const auto slash = fetch(request("/docs"));
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->status, 301);
    EXPECT_EQ(slash->header("location"), "/docs/");
}

TEST_F(ServedSite, AnEditedPageIsNeverServedStale)
{
    // Same size, same second: only the bytes tell the two versions apart.
    const struct { const char* page; const char* shown; } versions[] = {
        { "[<jevPathArgument name=a>]", "[1]" },
        { "[<jevPathArgument name=b>]", "[2]" },
        { "[<jevPathArgument name=a>]", "[1]" },
        { "<jevDoNotProcess><jevPathArgument name=b></jevDoNotProcess>", "<jevPathArgument name=b>" },
    };
    for (const auto& version : versions) {
        SCOPED_TRACE(version.page);
        write("edited.html", version.page);
        // Each version is fetched twice, so anything kept from the first visit must still match
        // the file. The last version shows that markers are removed from served pages too.
        for (int visit = 0; visit < 2; ++visit)
            EXPECT_EQ(fetch(request("/edited.html?a=1&b=2"))->body, version.shown);
    }
}

TEST_F(ServedSite, FormsRedirectsAndActions)
{
    const std::string form = "a=1&b=two+words";
    // This is a urlencoded POST. returnAll with delimiter ; gives each field as name, colon,
    // value, with + decoded to a space.
    auto posted = fetch(request("/form.html",
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) + "\r\n",
        "POST") + form);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->body, "[a: 1;b: two words]");

    const std::string multipart = "--XyZ\r\nContent-Disposition: form-data; name=\"zfield\"\r\n\r\nvalue\r\n"
                                  "--XyZ\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
                                  "Content-Type: text/plain\r\n\r\nfile\r\ncontent\r\n--XyZ--\r\n";
    // The file part counts as a field named upload, whose value is the file's content with its
    // inner line break kept.
    auto parts = fetch(request("/form.html",
        "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " + std::to_string(multipart.size()) + "\r\n",
        "POST") + multipart);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->body, "[zfield: value;upload: file\r\ncontent]") << "fields keep their order";

    // The redirect answers 302 with the target as location. The body keeps the text rendered
    // before the tag and drops what came after it.
    auto redirected = fetch(request("/go.html"));
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 302);
    EXPECT_EQ(redirected->header("location"), "/index.html?who=redirected");
    EXPECT_EQ(redirected->body, "before");

    // Actions are addressed by a .jevmodule name matched without regard to case. Logging answers
    // 204, an unknown action gets 404, and an action path inside the dot folder is refused like
    // any file there.
    auto logged = fetch(request("/LOGENTRY.jevmodule?type=note&entry=hello"));
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->status, 204);
    EXPECT_EQ(statusOf(request("/nothing.jevmodule")), 404);
    EXPECT_EQ(statusOf(request("/.jevhost/logEntry.jevmodule")), 404);
}

TEST_F(ServedSite, NothingUnderADotFolderOrOutsideTheSiteIsServed)
{
    // data links to the dot folder and passwd links outside the site, so neither a link's own name
    // nor its target alone decides.
    fs::create_directory_symlink(root / ".jevhost", root / "data");
    fs::create_symlink("/etc/passwd", root / "passwd");
    // The targets cover the dot folder written plainly, percent-encoded once and twice, and
    // reached through a link. They also climb with .. plain or encoded, follow a link out of the
    // site, name a missing file, and put an encoded 0 byte before a page suffix.
    const char* const refused[] = {
        "/.jevhost/secret", "/%2ejevhost/secret", "/%252ejevhost/site.sqlite", "/%2Ejevhost/site.sqlite-wal",
        "/data/secret", "/data/site.sqlite", "/../etc/passwd", "/docs/../../etc/passwd", "/%2e%2e/etc/passwd",
        "/passwd", "/missing.html", "/style.css%00.html",
    };
    for (const char* target : refused) {
        SCOPED_TRACE(target);
        const auto reply = fetch(request(target));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
        EXPECT_EQ(reply->body.find(target), std::string::npos) << "the error page never echoes the request";
    }
}

TEST_F(ServedSite, TheDatabaseIsNeverServedWhereverItLies)
{
    // The database now lies in the served folder itself, under a name with no dot.
    startHost(root / "public.sqlite");
    serve({});
    ASSERT_EQ(statusOf(request("/index.html")), 200);
    // A hard link is the same file under another name, so the refusal must go by the file rather
    // than by its path.
    fs::create_hard_link(root / "public.sqlite", root / "alias.bin");
    // The -wal and -shm names are the companion files SQLite keeps beside a database in
    // write-ahead mode.
    for (const char* target : { "/public.sqlite", "/public.sqlite-wal", "/public.sqlite-shm", "/alias.bin" }) {
        SCOPED_TRACE(target);
        EXPECT_EQ(statusOf(request(target)), 404);
    }
}

TEST_F(ServedSite, ASiteWriteAfterStaticRequestsSurvivesARestart)
{
    write("set.html", "<jevSet name=kept scope=site>yes</jevSet>");
    write("get.html", "[<jevGet name=kept scope=site defaultValue=lost>]");
    // Static and refused requests come first, so the write below follows other traffic on the same
    // server.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(statusOf(request("/style.css")), 200);
        ASSERT_EQ(statusOf(request("/%252ejevhost/site.sqlite")), 404);
    }
    ASSERT_EQ(statusOf(request("/set.html")), 200);
    // An outside reader opens and closes the database while the server holds it.
    sqlite3* reader = nullptr;
    // The outside connection opens the database, reads the schema and closes while the server
    // still holds it. The server's write must survive that close.
    ASSERT_EQ(sqlite3_open((root / ".jevhost" / "site.sqlite").c_str(), &reader), SQLITE_OK);
    sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    // A new host and a new server stand in for a restart and must read the value the first ones
    // stored.
    startHost(root / ".jevhost" / "site.sqlite");
    serve({});
    const auto read = fetch(request("/get.html"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->body, "[yes]");
}

TEST_F(ServedSite, StaticFilesAnswerValidatorsAndOneRange)
{
    write("digits.txt", "0123456789");
    const auto whole = fetch(request("/digits.txt"));
    ASSERT_TRUE(whole);
    const std::string tag = whole->header("etag");
    const std::string modified = whole->header("last-modified");
    // The tag has three hex fields joined by dashes, and the middle one is the size: 10 bytes is
    // a.
    EXPECT_TRUE(std::regex_match(tag, std::regex("\"[0-9a-f]+-a-[0-9a-f]+\""))) << tag << ": inode, size 10, time";
    EXPECT_EQ(whole->header("accept-ranges"), "bytes");

    // Single ranges give 206 with content-range. 7- runs to the end, -2 takes the last two bytes
    // 8-9, and an end past the file is cut to 9. Several ranges or an unknown unit give the whole
    // file with 200, and a start at or past the size gives 416. A matching validator gives 304,
    // and an If-Range that does not match drops the range.
    const struct { std::string extra; int status; const char* body; const char* range; } cases[] = {
        { "Range: bytes=2-4\r\n", 206, "234", "bytes 2-4/10" },
        { "Range: bytes=7-\r\n", 206, "789", "bytes 7-9/10" },
        { "Range: bytes=-2\r\n", 206, "89", "bytes 8-9/10" },
        { "Range: bytes=5-99\r\n", 206, "56789", "bytes 5-9/10" },
        { "Range: bytes=0-0,2-2\r\n", 200, "0123456789", "" },
        { "Range: bytes=10-\r\n", 416, "", "bytes */10" },
        { "Range: lines=1-2\r\n", 200, "0123456789", "" },
        { "If-None-Match: " + tag + "\r\n", 304, "", "" },
        { "If-None-Match: \"other\"\r\n", 200, "0123456789", "" },
        { "If-Modified-Since: " + modified + "\r\n", 304, "", "" },
        { "If-Modified-Since: Mon, 01 Jan 1990 00:00:00 GMT\r\n", 200, "0123456789", "" },
        { "Range: bytes=2-4\r\nIf-Range: \"stale\"\r\n", 200, "0123456789", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const auto reply = fetch(request("/digits.txt", c.extra));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
        EXPECT_EQ(reply->header("content-range"), c.range);
    }

    // 1,300 ranges of a large file: the whole file once, never 1,300 copies.
    write("large.bin", std::string(1 << 20, 'x'));
    // The header is "Range: bytes=0-" plus 1300 copies of ",0-", 3915 bytes in all. The header
    // limit is raised so that the request is read at all.
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 1300; ++i)
        ranges += ",0-";
    jevhost::ServerOptions roomy;
    roomy.maxHeaderBytes = 64 << 10;
    serve(roomy);
    const auto many = fetch(request("/large.bin", ranges + "\r\n"));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->status, 200);
    EXPECT_EQ(many->body.size(), size_t(1) << 20);
}

TEST_F(ServedSite, KeepAliveAndHead)
{
    // One connection carries three rendered pages in a row, and each reply is read in full before
    // the next request.
    RawConnection connection(port);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connection.send(request("/?who=" + std::to_string(i))));
        const auto reply = connection.reply();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->body, "<p>" + std::to_string(i) + "</p>");
    }
    ASSERT_TRUE(connection.send(request("/style.css", "", "HEAD")));
    const auto head = connection.reply(true);
    ASSERT_TRUE(head);
    // 16 is the length of the stylesheet. HEAD sends the length but no body, and the GET after it
    // reads only its own bytes.
    EXPECT_EQ(head->header("content-length"), "16");
    ASSERT_TRUE(connection.send(request("/style.css")));
    const auto after = connection.reply();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "p { color: red }") << "no body bytes were left behind by HEAD";
}

TEST_F(ServedSite, LimitsAndMalformedRequests)
{
    // 20971520 bytes is 20 MiB. The declared length alone is refused with 413, before any body is
    // sent.
    EXPECT_EQ(statusOf(request("/form.html", "Content-Length: 20971520\r\nContent-Type: text/plain\r\n", "POST")), 413);
    EXPECT_EQ(statusOf(request("/" + std::string(100000, 'a'))), 414);
    EXPECT_EQ(statusOf(request("/", "X-Big: " + std::string(100000, 'b') + "\r\n")), 431);
    EXPECT_EQ(statusOf(request("/", "", "DELETE")), 405);
    const auto options = fetch(request("/", "", "OPTIONS"));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->header("allow"), "GET, HEAD, POST");
    // Host values with a space, a slash or a semicolon, an unclosed bracket, a port that is not a
    // number, or a leading dash get 400. Names with a numeric port, an IPv4 address and a
    // bracketed IPv6 address are accepted.
    for (const char* badHost : { "evil.example; Secure", "a b", "x/y", "[::1", "host:port", "-lead" }) {
        SCOPED_TRACE(badHost);
        EXPECT_EQ(statusOf("GET / HTTP/1.1\r\nHost: " + std::string(badHost) + "\r\n\r\n"), 400);
    }
    for (const char* goodHost : { "www.example.com", "www.example.com:8080", "127.0.0.1:80", "[::1]:8080" }) {
        SCOPED_TRACE(goodHost);
        EXPECT_EQ(statusOf("GET / HTTP/1.1\r\nHost: " + std::string(goodHost) + "\r\n\r\n"), 200);
    }

    // A body sent in chunks, without a length, is cut off at the limit too.
    jevhost::ServerOptions small;
    small.maxBodyBytes = 1000;
    serve(small);
    // Three chunks of 1f4 hex, 500 bytes each, make 1500 bytes. That is past the 1000-byte limit,
    // though no Content-Length was sent.
    std::string chunked = request("/form.html", "Transfer-Encoding: chunked\r\nContent-Type: text/plain\r\n", "POST");
    for (int i = 0; i < 3; ++i)
        chunked += "1f4\r\n" + std::string(500, 'c') + "\r\n";
    EXPECT_EQ(statusOf(chunked + "0\r\n\r\n"), 413);
}

TEST_F(ServedSite, PagesCannotFrameTheResponseOrSmuggleControlBytes)
{
    write("framing.html", "<jevSetResponseHeader name=Content-Length>1</jevSetResponseHeader>"
                          "<jevSetResponseHeader name=Transfer-Encoding>chunked</jevSetResponseHeader>"
                          "<jevSetResponseHeader name=connection>close</jevSetResponseHeader>"
                          "<jevSetResponseHeader name=X-Ok>fine</jevSetResponseHeader>"
                          "<jevSetResponseHeader name=Content-Type>text/plain</jevSetResponseHeader>body");
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(request("/framing.html")));
    const auto reply = connection.reply();
    ASSERT_TRUE(reply);
    // The length is set from the real body, and the page's Transfer-Encoding and Connection values
    // are dropped. Other headers, Content-Type among them, pass through.
    EXPECT_EQ(reply->header("content-length"), "4");
    EXPECT_EQ(reply->header("transfer-encoding"), "");
    EXPECT_EQ(reply->header("x-ok"), "fine");
    EXPECT_EQ(reply->header("content-type"), "text/plain") << "the page's own type is kept";
    EXPECT_EQ(reply->body, "body");
    ASSERT_TRUE(connection.send(request("/style.css")));
    EXPECT_TRUE(connection.reply()) << "the connection stays usable";

    write("cookie.html", "<jevSetCookie name=c>x</jevSetCookie>ok");
    // The cookie domain is the Host value without its port, and the path is /.
    const auto cookie = fetch("GET /cookie.html HTTP/1.1\r\nHost: good.example:8080\r\n\r\n");
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->header("set-cookie"), "c=x; path=/; domain=good.example; ");
}

TEST_F(ServedSite, IdleConnectionsCannotStarveOthersAndCloseAtTheHeadDeadline)
{
    jevhost::ServerOptions options;
    options.headTimeoutSeconds = 2;
    // 300 connections from one address stay under the per-client limit of 400, so none is refused
    // on connect.
    options.perClientLimit = 400;
    serve(options);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 300; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(held.back()->connected()) << i;
        // Even-numbered connections send a head that never ends, and odd ones send nothing.
        if (i % 2 == 0)
            held.back()->send("GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: ");
    }
    for (int i = 0; i < 100; ++i) {
        // Connections from a second loopback address must still be answered within 2000 ms each
        // while the 300 are held.
        RawConnection other(port, "127.0.0.2");
        ASSERT_TRUE(other.send(request("/style.css")));
        const auto reply = other.reply(false, 2000);
        ASSERT_TRUE(reply) << "request " << i;
        EXPECT_EQ(reply->status, 200);
    }
    // A trickling client keeps sending, and is cut off all the same.
    held[0]->send("a");
    // Every held connection, whether it sent bytes or not, must be closed within 4000 ms, twice
    // the 2-second head deadline.
    size_t closed = 0;
    for (auto& connection : held)
        closed += connection->closedWithin(4000) ? 1 : 0;
    EXPECT_EQ(closed, held.size());
}

TEST_F(ServedSite, StopLetsARequestInFlightFinish)
{
    // 8 MiB keeps the answer in flight when stop is called, which happens only after its first
    // bytes are readable.
    write("big.bin", std::string(8 << 20, 'z'));
    RawConnection connection(port);
    ASSERT_TRUE(connection.send(request("/big.bin")));
    ASSERT_TRUE(connection.readable(5000)) << "the answer has begun";
    // stop runs on another thread, because this one must keep reading for the reply to finish.
    std::thread stopper([this] { server->stop(); });
    const auto reply = connection.reply();
    stopper.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.size(), size_t(8) << 20);
    RawConnection late(port);
    // After stop, connecting, sending or getting a reply within 500 ms fails.
    EXPECT_FALSE(late.connected() && late.send(request("/")) && late.reply(false, 500)) << "no longer accepting";
}

TEST_F(ServedSite, PagesSeeTheCgiVariablesOfTheRequest)
{
    write("cgi.html", "<jevRequest data=method>|<jevRequest data=serverAddress>|<jevRequest data=serverPort>|"
                      "<jevRequest data=scriptName>|<jevRequest data=queryString encoding=none>|"
                      "<jevRequest data=clientIP>|<jevRequest data=clientAddress>|<jevRequest data=virtualHost>");
    // serverAddress and virtualHost come from the Host value without its port, while serverPort is
    // the listening port and not 8443. queryString with encoding none keeps %20 as sent.
    const auto reply = fetch("GET /cgi.html?a=1&b=%20 HTTP/1.1\r\nHost: site.example:8443\r\n\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "GET|site.example|" + std::to_string(port) + "|/cgi.html|a=1&b=%20|127.0.0.1|127.0.0.1|site.example");
}

TEST_F(ServedSite, CounterDigitImagesAreTheHostsOwn)
{
    // Digit images are made by the host as SVG with the digit as text, and are cached for a day,
    // 86400 seconds.
    const auto image = fetch(request("/ImageServer.jevmodule?name=greenyDigit7"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->header("content-type"), "image/svg+xml");
    EXPECT_EQ(image->header("cache-control"), "public, max-age=86400");
    EXPECT_EQ(image->body.rfind("<svg ", 0), 0u);
    EXPECT_NE(image->body.find(">7</text>"), std::string::npos);
    // Style names and the action name match without regard to case.
    for (const char* name : { "odometer", "DIGITBLUEGLOW", "redDigital", "smallBlue", "saintFrancis" })
        EXPECT_EQ(statusOf(request(std::string("/imageserver.jevmodule?name=") + name + "Digit0")), 200) << name;
    // Each refused name has no digit, two digits or a letter in place of the digit, or names an
    // unknown style, or there is no query at all.
    for (const char* bad : { "?name=greenyDigit", "?name=greenyDigit12", "?name=comicDigit1", "", "?name=greenyDigitx" })
        EXPECT_EQ(statusOf(request(std::string("/ImageServer.jevmodule") + bad)), 404) << bad;
}

TEST_F(ServedSite, AProtectedPageAsksForCredentialsAndShowsNothingWithoutThem)
{
    // The realm is the page's path, and none of the page's text is sent without credentials.
    write("secret.html", "top secret <jevAuthenticate username=\"alice\" password=\"s3cret\"> text");
    const auto refused = fetch(request("/secret.html"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->header("www-authenticate"), "Basic realm=\"/secret.html\"");
    EXPECT_EQ(refused->body.find("secret"), std::string::npos) << "none of the page's text";

    // User names are compared with their case kept.
    const auto wrongCase = fetch(request("/secret.html", "Authorization: Basic QUxJQ0U6czNjcmV0\r\n"));  // ALICE:s3cret
    ASSERT_TRUE(wrongCase);
    EXPECT_EQ(wrongCase->status, 401);

    const auto admitted = fetch(request("/secret.html", "Authorization: Basic YWxpY2U6czNjcmV0\r\n"));  // alice:s3cret
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->status, 200);
    // The tag leaves nothing in the page, so the spaces on either side of it meet. The challenge
    // header is sent with the 200 as well.
    EXPECT_EQ(admitted->body, "top secret  text");
    EXPECT_EQ(admitted->header("www-authenticate"), "Basic realm=\"/secret.html\"");
}

TEST_F(ServedSite, FileLinksServeFilesOfTheSiteOnly)
{
    write("docs/report.txt", std::string(100000, 'r'));
    // The first url names a file of the site. The others point into the dot folder or out of the
    // site, plainly or with an encoded ...
    write("links.html", "<jevEncryptURL url=\"/docs/report.txt\">|<jevEncryptURL url=\"/.jevhost/secret\">|"
                        "<jevEncryptURL url=\"/../etc/passwd\">|<jevEncryptURL url=\"/docs/%2e%2e/.jevhost/secret\">");
    const auto page = fetch(request("/links.html"));
    ASSERT_TRUE(page);
    std::vector<std::string> links;
    // The body is split at each bar into the four links the tags wrote, in order.
    for (size_t at = 0, bar; at <= page->body.size(); at = bar + 1) {
        bar = page->body.find('|', at);
        links.push_back(page->body.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
    }
    ASSERT_EQ(links.size(), 4u);
    const auto file = fetch(request("/" + links[0]));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->header("content-type"), "text/plain");
    EXPECT_EQ(file->body, std::string(100000, 'r'));
    for (size_t i = 1; i < links.size(); ++i) {
        SCOPED_TRACE(links[i]);
        const auto refused = fetch(request("/" + links[i]));
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->status, 200);
        EXPECT_EQ(refused->body.find("never served"), std::string::npos);
    }
    // One changed character of the link is refused too.
    // One changed character anywhere in the cipher text (the padding, and the unused low bits of
    // the character before it, carry nothing).
    const size_t first = links[0].find("uri=") + 4;
    // padding is where the encoded = begins, or the end of the link when there is none. The three
    // positions are the first cipher character, the middle one and the one two before the padding,
    // and each is flipped between A and B.
    const size_t padding = std::min(links[0].find("%3D"), links[0].size());
    for (const size_t at : { first, (first + padding) / 2, padding - 2 }) {
        std::string forged = links[0];
        forged[at] = forged[at] == 'A' ? 'B' : 'A';
        EXPECT_EQ(statusOf(request("/" + forged)), 400) << forged;
    }
    // A url argument in place of the enciphered uri form is refused with 403.
    EXPECT_EQ(statusOf(request("/fileserver.jevmodule?url=L2RvY3MvcmVwb3J0LnR4dA==")), 403) << "plain links are off";
}

TEST_F(ServedSite, ThePreferencesPageExistsOnlyForTheAdministrator)
{
    // With no administrator configured the page does not exist at all, like any other dot-folder
    // path.
    EXPECT_EQ(statusOf(request("/.jevhost/preferences")), 404) << "no administrator configured";
    jevhost::ServerOptions options;
    options.adminUser = "admin";
    options.adminPassword = "pw";
    serve(options);
    const auto asked = fetch(request("/.jevhost/preferences"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 401);
    EXPECT_EQ(asked->header("www-authenticate"), "Basic realm=\"jevhost preferences\"");
    // A wrong password gets 401 again, and valid credentials still do not open other dot-folder
    // paths.
    EXPECT_EQ(statusOf(request("/.jevhost/preferences", "Authorization: Basic YWRtaW46cHg=\r\n")), 401);  // admin:px
    EXPECT_EQ(statusOf(request("/.jevhost/secret", "Authorization: Basic YWRtaW46cHc=\r\n")), 404)
        << "the rest of the dot-folder stays refused";

    const std::string credentials = "Authorization: Basic YWRtaW46cHc=\r\n";  // admin:pw
    const auto form = fetch(request("/.jevhost/preferences", credentials));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    // The form shows each tag as a checkbox, and jevDate starts checked.
    EXPECT_NE(form->body.find("name=\"jevDate\" value=\"yes\" CHECKED"), std::string::npos);

    write("date.html", "[<jevDate value=20021225134501>]");
    EXPECT_EQ(fetch(request("/date.html"))->body, "[Wednesday, December 25, 2002]");
    // Every tag box checked but jevDate's: jevDate stops running at once.
    std::string body = "jevTime=yes&jevGet=yes";
    // jevDate is absent from the posted fields, so its box is now off.
    const auto stored = fetch(request("/.jevhost/preferences", credentials
        + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n",
        "POST") + body);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);
    EXPECT_NE(stored->body.find("name=\"jevDate\" value=\"yes\">"), std::string::npos) << "now unchecked";
    // The next render of the same page gives no output for the jevDate tag.
    EXPECT_EQ(fetch(request("/date.html"))->body, "[]");
}
