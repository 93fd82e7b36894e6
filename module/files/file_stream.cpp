/*
 * Wraps a platform file handle with reads and writes at explicit offsets, and builds line reading
 * and buffered byte sources on top of them. Every read or write goes through transferAt, which
 * seeks to the given offset and then moves position_ by what was transferred, so read() carries on
 * from the last transfer. readLine and JEVFileByteSource both rely on readAt. readLine also moves
 * position_ back past its read-ahead, so the next call starts right after the line.
 */
#include "files/file_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLineBlockSize = 1024;
constexpr uint32_t kLineReserve = 128;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;

platform::OpenMode openModeOf(int mode)
{
    static constexpr platform::OpenMode kModes[] = { platform::OpenMode::ReadOnly, platform::OpenMode::WriteOnly,
        platform::OpenMode::ReadWrite, platform::OpenMode::AnyAccess };
    // Maps the Mode enum's order, 0 ReadOnly through 3 AnyAccess, onto platform modes; any other
    // number becomes NoAccess.
    return mode >= 0 && mode < 4 ? kModes[mode] : platform::OpenMode::NoAccess;
}

}  // namespace

JEVFileStream* JEVFileStream::open(const JEVFileSystemItem& file, int mode)
{
    auto* stream = new JEVFileStream(file.storedPath());
    // The handle is opened with path(), which adds a separator for an existing folder, while the
    // stream keeps the stored path unchanged.
    if (!stream->handle_.open(file.path().text(), openModeOf(mode))) {
        delete stream;
        return nullptr;
    }
    return stream;
}

uint32_t JEVFileStream::size()
{
    uint32_t size = 0;
    return handle_.size(size) ? size : 0;
}

uint32_t JEVFileStream::readAt(uint32_t offset, uint32_t count, void* buffer)
{
    return transferAt(offset, [&] { return handle_.read(buffer, count); });
}

uint32_t JEVFileStream::writeAt(uint32_t offset, uint32_t count, const void* buffer)
{
    return transferAt(offset, [&] { return handle_.write(buffer, count); });
}

template <class Transfer>
uint32_t JEVFileStream::transferAt(uint32_t offset, Transfer transfer)
{
    // position_ takes the offset before the seek, so a failed seek or an empty transfer leaves the
    // stream at `offset`.
    position_ = offset;
    if (!handle_.seek(offset))
        return 0;
    const int64_t done = transfer();
    // Zero and negative results both report 0 bytes and leave position_ at the offset.
    if (done <= 0)
        return 0;
    position_ += uint32_t(done);
    return uint32_t(done);
}

JEVByteBuffer JEVFileStream::readAll()
{
    const uint32_t length = size();
    // The buffer is sized from size() up front, and each pass asks only for the bytes still
    // missing, starting at offset done; the final resize only lowers the size and keeps the bytes
    // read.
    JEVByteBuffer content(length, 0);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t got = readAt(done, length - done, content.pointerAt(done));
        if (got == 0)
            break;  // shorter than it said, or unreadable: keep what came
        done += got;
    }
    content.resize(done, JEVByteBuffer::KeepContents);
    return content;
}

bool JEVFileStream::isCurrent() const { return handle_.isAt(file_.path().text()); }

bool JEVFileStream::replaceContent(const void* bytes, uint32_t count)
{
    return handle_.replaceContent(file_.path().text(), bytes, count);
}

JEVString JEVFileStream::readLine()
{
    const uint32_t lineStart = position_;
    JEVString line;
    line.reserve(kLineReserve);
    uint32_t consumed = 0;
    // Reads ahead a block at a time; position_ moves with each block and is set at the end from
    // the bytes the line really used.
    uint8_t block[kLineBlockSize];
    bool ended = false;
    while (!ended) {
        const uint32_t got = read(kLineBlockSize, block);
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got && !ended; ++i) {
            const uint8_t b = block[i];
            // consumed counts every byte that belongs to the line, terminator included, although
            // the terminator is not appended.
            ++consumed;
            if (b == kLineFeed) {
                ended = true;
            } else if (b != kCarriageReturn) {
                line.append(char(b));
            } else if (i + 1 < got) {
                // A CR followed by an LF in the same block counts both bytes, and a lone CR ends
                // the line by itself; for "ab\r\ncd" consumed becomes 4, so the next call starts
                // at "c".
                if (block[i + 1] == kLineFeed)
                    ++consumed;
                ended = true;
            } else {
                // A CR at the end of the block: its LF, if any, is the file's next byte.
                uint8_t next;
                if (read(1, &next) == 1 && next == kLineFeed)
                    ++consumed;
                ended = true;
            }
        }
    }
    // Moves back over the read-ahead, so the unused bytes of the last block are read again by the
    // next call.
    position_ = lineStart + consumed;
    return line;
}

JEVFileByteSource::JEVFileByteSource(const JEVFileSystemItem& file, uint32_t bufferSize)
    : buffer_(bufferSize, 0)
{
    // The file is opened read-only and its size is taken once, here; when opening fails,
    // remaining_ stays 0, so every later read reports the end.
    stream_ = JEVFileStream::open(file, JEVFileStream::ReadOnly);
    if (stream_ != nullptr)
        remaining_ = stream_->size();
}

JEVFileByteSource::~JEVFileByteSource() { delete stream_; }

bool JEVFileByteSource::refill()
{
    if (remaining_ == 0 || stream_ == nullptr)
        return false;
    // Each refill reads at most one buffer and never more than the size recorded at construction
    // allows.
    const uint32_t got = stream_->readAt(fileOffset_, std::min(remaining_, buffer_.size()), buffer_.data());
    if (got == 0)
        return false;
    fileOffset_ += got;
    remaining_ -= got;
    buffered_ = got;
    cursor_ = 0;
    return true;
}

bool JEVFileByteSource::nextByte(uint8_t& byte)
{
    if (buffered_ == 0 && !refill())
        return false;
    byte = buffer_.byteAt(cursor_++);
    --buffered_;
    return true;
}

uint32_t JEVFileByteSource::nextBytes(uint8_t* bytes, uint32_t count)
{
    uint32_t done = 0;
    // Copies from the buffered part and refills only when it is empty, so a count larger than the
    // buffer takes several refills.
    while (done < count && (buffered_ != 0 || refill())) {
        const uint32_t part = std::min(count - done, buffered_);
        std::memcpy(bytes + done, buffer_.data() + cursor_, part);
        cursor_ += part;
        buffered_ -= part;
        done += part;
    }
    return done;
}
