/*
 * Checks that sendFile writes the given header as one page write and then streams the file in
 * pieces of at most 2048 bytes. The first test checks how the pieces split at and around the
 * boundary. The second checks that a failed write ends the stream and that a missing file yields
 * only the header. The last uses a host that only counts, to follow a 100 MiB file through
 * sendFile.
 */
#include "core/file_sending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "files/scratch_folder.h"
#include "test_host.h"

using SendFileTest = ScratchFolder;

TEST_F(SendFileTest, BodyGoesOutInPiecesOf2048)
{
    // For example, 5000 bytes become 2048 + 2048 + 904, and an empty file gives no body write at
    // all.
    const struct { size_t size; std::vector<size_t> writes; } cases[] = {
        { 0, {} }, { 2048, { 2048 } }, { 2049, { 2048, 1 } }, { 5000, { 2048, 2048, 904 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        write("body.bin", std::string(c.size, 'z'));
        TestHost host;
        // The header travels unchanged in its own write, ahead of any file bytes.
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
    // The count stops at two: the header write, then the first body piece, whose failure ends the
    // loop over the remaining 10000 bytes.
    EXPECT_EQ(host.callsOf(selector::kWritePage), 2u) << "the header, then one failed piece";
    TestHost missing;
    sendFile(missing.context, JEVFileSystemItem(path("nothing.bin")), "HEADER");
    // A file that cannot be opened still lets the header go out, and nothing follows it.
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
        // Has the shape of the host callback, so it can be set in a bare HostContext without
        // TestHost.
        static uint32_t JEV_STDCALL callback(void* data, uint32_t selector, uint8_t*, uint32_t* size, uint8_t*,
            uint32_t*, uint32_t*)
        {
            auto& self = *static_cast<CountingHost*>(data);
            // Only page writes are counted; every other selector is simply answered with success.
            if (selector == selector::kWritePage) {
                self.bytes += *size;
                self.largestWrite = std::max(self.largestWrite, *size);
                ++self.writes;
            }
            return result::kSuccess;
        }
    } counter;
    // Zero-initialised, with only the two fields this path needs filled in.
    HostContext context {};
    context.hostData = &counter;
    context.callback = CountingHost::callback;
    sendFile(context, JEVFileSystemItem(path("large.bin")), "H");
    EXPECT_EQ(counter.bytes, 100u * 1024 * 1024 + 1);
    EXPECT_EQ(counter.largestWrite, 2048u);
    // One header write plus 512 pieces per MiB (1048576 / 2048), for 100 MiB, so the file is never
    // sent as one block.
    EXPECT_EQ(counter.writes, 1u + 100u * 512);
}
