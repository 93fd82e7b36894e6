/*
 * Writes the header to the page, then streams the file in pieces through one reused string until
 * the source gives no bytes, gives a short piece, or a page write fails.
 */
#include "core/file_sending.h"

#include "core/host_calls.h"
#include "files/file_stream.h"

namespace {

constexpr uint32_t kFileBufferSize = 4096;
constexpr uint32_t kChunkSize = 2048;

}  // namespace

void sendFile(HostContext& host, const JEVFileSystemItem& file, const JEVString& header)
{
    host::writePage(host, header);
    JEVFileByteSource source(file, kFileBufferSize);
    JEVString chunk;
    for (bool writing = true; writing;) {
        uint8_t* bytes = chunk.beginDirectWrite(kChunkSize);
        const uint32_t filled = source.nextBytes(bytes, kChunkSize);
        chunk.endDirectWrite(filled);
        // A piece shorter than 2048 bytes is taken as the file's last, so no further read is made
        // after it.
        writing = filled != 0 && host::writePage(host, chunk) && filled == kChunkSize;
    }
}
