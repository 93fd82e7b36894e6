/*
 * Checks opening, sharing, line reading and positioned reads and writes on JEVFileStream, and
 * byte-by-byte reading with JEVFileByteSource, all inside a ScratchFolder. The open helper takes
 * ownership of the stream that JEVFileStream::open returns, so closing a stream is a reset of the
 * pointer. linesOf calls readLine a fixed number of times, including past the end of the file.
 */
#include "files/file_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "files/scratch_folder.h"

using FileStream = ScratchFolder;

namespace {

// A failed open gives null, which the tests compare against directly.
std::unique_ptr<JEVFileStream> open(const JEVString& path, int mode)
{
    return std::unique_ptr<JEVFileStream>(JEVFileStream::open(JEVFileSystemItem(path), mode));
}

// Calls past the end each return empty text, which the expected lists include.
std::vector<std::string> linesOf(JEVFileStream& stream, int reads)
{
    std::vector<std::string> lines;
    for (int i = 0; i < reads; ++i)
        lines.push_back(str(stream.readLine()));
    return lines;
}

}  // namespace

TEST_F(FileStream, OpensOnlyExistingFiles)
{
    // Every access mode fails on a missing file, and none of them creates it.
    for (int mode : { JEVFileStream::ReadOnly, JEVFileStream::WriteOnly, JEVFileStream::ReadWrite, JEVFileStream::AnyAccess }) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(open(path("absent.txt"), mode), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "absent.txt")) << "no file is ever created";
    std::filesystem::create_directory(root / "folder");
    // A folder cannot be opened as a stream.
    EXPECT_EQ(open(path("folder"), JEVFileStream::ReadOnly), nullptr);
}

TEST_F(FileStream, SharingBetweenStreams)
{
    write("shared.txt", "content");
    auto reader = open(path("shared.txt"), JEVFileStream::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(open(path("shared.txt"), JEVFileStream::ReadOnly), nullptr) << "readers share";
    // Readers may share a file with other readers, but a read-write open fails while any reader is
    // open; once a writer holds the file, every other open fails.
    EXPECT_EQ(open(path("shared.txt"), JEVFileStream::ReadWrite), nullptr) << "no writer beside a reader";
    reader.reset();
    auto writer = open(path("shared.txt"), JEVFileStream::ReadWrite);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(open(path("shared.txt"), JEVFileStream::ReadOnly), nullptr) << "nobody beside a writer";
    EXPECT_EQ(open(path("shared.txt"), JEVFileStream::WriteOnly), nullptr);
    writer.reset();
    EXPECT_NE(open(path("shared.txt"), JEVFileStream::ReadOnly), nullptr) << "closing gives the file back";
}

TEST_F(FileStream, ReadsLinesOverEveryTerminator)
{
    // CRLF, LF and a lone CR each end one line, and the last line needs no terminator; the two
    // extra reads return empty text.
    write("lines.txt", "a\r\nb\nc\rd");
    auto stream = open(path("lines.txt"), JEVFileStream::ReadOnly);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(linesOf(*stream, 6), (std::vector<std::string> { "a", "b", "c", "d", "", "" }));
    EXPECT_EQ(stream->position(), stream->size());

    write("whole.txt", "no terminator at all");
    auto whole = open(path("whole.txt"), JEVFileStream::ReadOnly);
    EXPECT_EQ(linesOf(*whole, 2), (std::vector<std::string> { "no terminator at all", "" }));
}

TEST_F(FileStream, TerminatorSplitAcrossBlocksCountsOnce)
{
    // These lengths put the CR and LF at or next to offsets 1024 and 2048, e.g. with 1023 the CR
    // is byte 1023 and the LF byte 1024, and the pair must still end only one line.
    for (size_t before : { 1022u, 1023u, 1024u, 2047u }) {
        SCOPED_TRACE(before);
        const std::string first(before, 'x');
        write("split.txt", first + "\r\n" + "second\r\nthird");
        auto stream = open(path("split.txt"), JEVFileStream::ReadOnly);
        EXPECT_EQ(linesOf(*stream, 4), (std::vector<std::string> { first, "second", "third", "" }));
    }
    // A line far longer than 2048 bytes, ended by a lone CR, must come back whole.
    const std::string longLine(5000, 'y');
    write("long.txt", longLine + "\rnext");
    auto stream = open(path("long.txt"), JEVFileStream::ReadOnly);
    EXPECT_EQ(linesOf(*stream, 2), (std::vector<std::string> { longLine, "next" }));
}

TEST_F(FileStream, WritingInsideAFileKeepsItsTail)
{
    write("twenty.bin", "abcdefghijklmnopqrst");
    auto stream = open(path("twenty.bin"), JEVFileStream::ReadWrite);
    ASSERT_NE(stream, nullptr);
    // Writing 10 bytes at offset 0 overwrites them without truncating, leaving the size at 20 and
    // the position just after the write.
    EXPECT_EQ(stream->writeAt(0, 10, "0123456789"), 10u);
    EXPECT_EQ(stream->position(), 10u);
    EXPECT_EQ(stream->size(), 20u);
    char buffer[32] = {};
    // Asking for 32 bytes from offset 5 of a 20-byte file returns the 15 that exist; from offset
    // 20 nothing is left.
    EXPECT_EQ(stream->readAt(5, 32, buffer), 15u) << "a short read at the end";
    EXPECT_EQ(std::string(buffer, 15), "56789klmnopqrst");
    EXPECT_EQ(stream->readAt(20, 4, buffer), 0u);
    stream.reset();
    EXPECT_EQ(read("twenty.bin"), "0123456789klmnopqrst");
}

TEST_F(FileStream, ByteSourceServesTheWholeFile)
{
    std::string content;
    // The 10000 bytes repeat a to z and are more than twice the 4096 given to the source.
    for (int i = 0; i < 10000; ++i)
        content += char('a' + i % 26);
    write("bytes.bin", content);
    JEVFileByteSource source(JEVFileSystemItem(path("bytes.bin")), 4096);
    std::string served;
    uint8_t byte;
    while (source.nextByte(byte))
        served += char(byte);
    EXPECT_EQ(served, content);

    write("empty.bin", "");
    JEVFileByteSource empty(JEVFileSystemItem(path("empty.bin")), 4096);
    // An empty file and a missing one both report no byte on the first call.
    EXPECT_FALSE(empty.nextByte(byte));
    JEVFileByteSource missing(JEVFileSystemItem(path("missing.bin")), 4096);
    EXPECT_FALSE(missing.nextByte(byte));
}
