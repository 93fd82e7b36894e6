// Reading and writing file contents at explicit offsets, line by line, or byte by byte
// through a buffer. A stream only ever opens an existing file.
#pragma once

#include <cstdint>

#include "files/file_system_item.h"
#include "foundation/byte_buffer.h"
#include "platform/files.h"

class JEVFileStream : public JEVObject {
public:
    enum Mode { ReadOnly, WriteOnly, ReadWrite, AnyAccess };

    // A new stream, or null when the file is missing, locked by another stream, or not
    // accessible in the mode. The caller owns the stream; deleting it closes the file.
    static JEVFileStream* open(const JEVFileSystemItem& file, int mode);
    ~JEVFileStream() override = default;

    uint32_t size();
    uint32_t position() const { return position_; }
    uint32_t readAt(uint32_t offset, uint32_t count, void* buffer);
    uint32_t writeAt(uint32_t offset, uint32_t count, const void* buffer);
    uint32_t read(uint32_t count, void* buffer) { return readAt(position_, count, buffer); }
    // The next line without its terminator (LF, CR LF or CR); empty at the end of the file.
    JEVString readLine();
    // The whole file from offset 0, reading until a read makes no progress.
    JEVByteBuffer readAll();
    // True while the open file is still the one at its path (not replaced since it was opened).
    bool isCurrent() const;
    // Replaces the whole content in one step: a failure leaves the old content. Closes the stream.
    bool replaceContent(const void* bytes, uint32_t count);

private:
    explicit JEVFileStream(const JEVString& path) : file_(path) { }
    // Moves to `offset`, runs one read or write, and advances by what it moved.
    template <class Transfer>
    uint32_t transferAt(uint32_t offset, Transfer transfer);

    JEVFileSystemItem file_;
    uint32_t position_ = 0;
    platform::FileHandle handle_;
};

// Something that hands out bytes one at a time.
class JEVByteSource : public JEVObject {
public:
    // False at the end.
    virtual bool nextByte(uint8_t& byte) = 0;
};

class JEVFileByteSource : public JEVByteSource {
public:
    JEVFileByteSource(const JEVFileSystemItem& file, uint32_t bufferSize);
    ~JEVFileByteSource() override;

    bool nextByte(uint8_t& byte) override;
    // Up to `count` next bytes at once; fewer only at the end of the file.
    uint32_t nextBytes(uint8_t* bytes, uint32_t count);

private:
    JEVFileStream* stream_ = nullptr;
    // Reads the next part of the file into the buffer; false at its end.
    bool refill();

    uint32_t fileOffset_ = 0;
    uint32_t remaining_ = 0;
    uint32_t buffered_ = 0;
    uint32_t cursor_ = 0;
    JEVByteBuffer buffer_;
};
