#include "http/response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/scratch_folder.h"
#include "test_host.h"
#include "zone.h"

namespace {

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
    const std::vector<std::string> expected = { "HTTP/1.0 404 Not Found", "Server: jev", lines[2],
        "Last-Modified: Tue, 01 Jan 2002 00:00:00 GMT", "Expires: never", "Content-Encoding: x-gzip", "MIME-Version: 1.0",
        "Content-Type: text/html", "URI: /file.txt", "Location: /file.txt", "Content-Length: 12", "X-Kept: yes", "trailer" };
    EXPECT_EQ(lines, expected);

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
    const struct { const char* path; const char* type; } cases[] = {
        { "site/PHOTO.JPG", "image/jpeg" }, { "site/archive.tar.gz", "application/x-gzip" },
        { "site/readme", "application/octet-stream" }, { "page.jev", "text/html" }, { "a.midi", "audio/x-midi" },
        { "notes.TXT", "text/plain" }, { "x.unknown", "application/octet-stream" }, { "doc.qtvr", "video/quicktime" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(mimeTypeForPath(c.path)), c.type) << c.path;
}

using SendFileTest = ScratchFolder;

TEST_F(SendFileTest, BodyGoesOutInPiecesOf2048)
{
    const struct { size_t size; std::vector<size_t> writes; } cases[] = {
        { 0, {} }, { 2048, { 2048 } }, { 2049, { 2048, 1 } }, { 5000, { 2048, 2048, 904 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        write("body.bin", std::string(c.size, 'z'));
        TestHost host;
        sendFile(host.context, JEVFileSystemItem(path("body.bin")), "HEADER\r\n\r\n");
        const auto writes = host.callsTo(selector::kWritePage);
        ASSERT_EQ(writes.size(), 1 + c.writes.size());
        EXPECT_EQ(writes[0].first, "HEADER\r\n\r\n");
        for (size_t i = 0; i < c.writes.size(); ++i)
            EXPECT_EQ(writes[i + 1].firstSize, c.writes[i]);
        EXPECT_EQ(host.page, "HEADER\r\n\r\n" + std::string(c.size, 'z'));
    }
}

TEST_F(SendFileTest, FailedWriteStopsTheSending)
{
    write("body.bin", std::string(10000, 'z'));
    TestHost host;
    host.failing = { selector::kWritePage };
    sendFile(host.context, JEVFileSystemItem(path("body.bin")), "HEADER");
    EXPECT_EQ(host.callsOf(selector::kWritePage), 2u) << "the header, then one failed piece";
    TestHost missing;
    sendFile(missing.context, JEVFileSystemItem(path("nothing.bin")), "HEADER");
    EXPECT_EQ(missing.page, "HEADER");
}

TEST_F(SendFileTest, HundredMebibytesNeverHeldWhole)
{
    {
        std::ofstream file(root / "large.bin", std::ios::binary);
        const std::string block(1 << 20, 'L');
        for (int i = 0; i < 100; ++i)
            file << block;
    }
    // A host that counts the bytes it is given instead of keeping them.
    struct CountingHost {
        uint64_t bytes = 0;
        uint32_t largestWrite = 0;
        uint32_t writes = 0;
        static uint32_t JEV_STDCALL callback(void* data, uint32_t selector, uint8_t*, uint32_t* size, uint8_t*,
            uint32_t*, uint32_t*)
        {
            auto& self = *static_cast<CountingHost*>(data);
            if (selector == selector::kWritePage) {
                self.bytes += *size;
                self.largestWrite = std::max(self.largestWrite, *size);
                ++self.writes;
            }
            return result::kSuccess;
        }
    } counter;
    HostContext context {};
    context.hostData = &counter;
    context.callback = CountingHost::callback;
    sendFile(context, JEVFileSystemItem(path("large.bin")), "H");
    EXPECT_EQ(counter.bytes, 100u * 1024 * 1024 + 1);
    EXPECT_EQ(counter.largestWrite, 2048u);
    EXPECT_EQ(counter.writes, 1u + 100u * 512);
}
