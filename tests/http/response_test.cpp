/*
 * Checks how JEVResponseHeader composes an HTTP/1.0 header block: its line order, its optional
 * lines and its status lines. Also checks how mimeTypeForPath picks a content type from a file's
 * extension.
 */
#include "http/response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zone.h"

namespace {

// Splits on CRLF and keeps only text that a CRLF ends, so the composed header must finish its last
// line, here the empty line, with CRLF for that line to be seen.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

}  // namespace

TEST(ResponseHeader, FreshRecordComposesInOrder)
{
    JEVResponseHeader header;
    const std::vector<std::string> lines = linesOf(str(header.compose(0)));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "HTTP/1.0 200 OK");
    EXPECT_EQ(lines[1], "Server: unknown");
    EXPECT_EQ(lines[2].rfind("Date: ", 0), 0u);
    // With no explicit value, Last-Modified repeats the Date line's value, which starts after the
    // six characters of "Date: ".
    EXPECT_EQ(lines[3], "Last-Modified: " + lines[2].substr(6));
    EXPECT_EQ(lines[4], "MIME-Version: 1.0");
    EXPECT_EQ(lines[5], "Content-Type: text/html");
    EXPECT_EQ(lines[6], "Content-Length: 0");
    EXPECT_EQ(lines[7], "");
}

TEST(ResponseHeader, OptionalLinesAndStatuses)
{
    JEVResponseHeader header;
    header.setStatus(404);
    header.setServer("jev");
    header.setUri("/file.txt");
    header.setExpires("never");
    header.setContentEncoding("x-gzip");
    header.setLastModified("Tue, 01 Jan 2002 00:00:00 GMT");
    header.addHeader("X-Empty", "");
    header.addHeader("X-Kept", "yes");
    header.setTrailer("trailer");
    const std::vector<std::string> lines = linesOf(str(header.compose(12)));
    // The Date line is unpredictable, so its own value is expected. The header added with an empty
    // value is left out, and the URI appears both as URI and as Location.
    const std::vector<std::string> expected = { "HTTP/1.0 404 Not Found", "Server: jev", lines[2],
        "Last-Modified: Tue, 01 Jan 2002 00:00:00 GMT", "Expires: never", "Content-Encoding: x-gzip", "MIME-Version: 1.0",
        "Content-Type: text/html", "URI: /file.txt", "Location: /file.txt", "Content-Length: 12", "X-Kept: yes", "trailer" };
    EXPECT_EQ(lines, expected);

    // Without a reason text, 200 and 401 get a standard phrase while 302 gets none; a given reason
    // replaces the standard one.
    const struct { uint16_t code; const char* reason; const char* status; } cases[] = {
        { 200, "", "HTTP/1.0 200 OK" }, { 401, "", "HTTP/1.0 401 Unauthorized" }, { 302, "", "HTTP/1.0 302" },
        { 200, "Fine", "HTTP/1.0 200 Fine" }, { 500, "Oops", "HTTP/1.0 500 Oops" },
    };
    for (const auto& c : cases) {
        JEVResponseHeader h;
        h.setStatus(c.code, c.reason);
        EXPECT_EQ(linesOf(str(h.compose(0)))[0], c.status);
    }
}

TEST(ResponseHeader, DateLinesShowTheMachineZone)
{
    REQUIRE_ZONE("UTC");
    JEVResponseHeader header;
    const std::string date = linesOf(str(header.compose(0)))[2];
    EXPECT_EQ(date.substr(date.size() - 4), " GMT");
}

TEST(MimeTypes, ByExtensionWithoutRegardToCase)
{
    // Only the last extension counts (tar.gz gives the gzip type), and case is ignored. A missing
    // or unknown extension gives application/octet-stream.
    const struct { const char* path; const char* type; } cases[] = {
        { "site/PHOTO.JPG", "image/jpeg" }, { "site/archive.tar.gz", "application/x-gzip" },
        { "site/readme", "application/octet-stream" }, { "page.jev", "text/html" }, { "a.midi", "audio/x-midi" },
        { "notes.TXT", "text/plain" }, { "x.unknown", "application/octet-stream" }, { "doc.qtvr", "video/quicktime" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(mimeTypeForPath(c.path)), c.type) << c.path;
}
