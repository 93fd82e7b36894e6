// jevGuestbook: inserts the tag's body into a guestbook file right after its marker comment,
// so the newest entry comes first. The file is replaced whole in one step, never half written,
// and a file another request holds is waited for a little before giving up.
#include <chrono>
#include <thread>

#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "files/file_stream.h"
#include "platform/files.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kFileLocationParam("fileLocation");
constexpr const char* kMarker = "<!-- Guestbook Insertion Marker -->";
constexpr auto kSharingWait = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(20);
const char* const kRegionHint = "Please specify an existing guestbook file within this region.";

// The file open for reading and writing, alone; null when it is read-only, or still held by
// another request after the sharing wait.
JEVFileStream* openAlone(const JEVFileSystemItem& file)
{
    const auto deadline = std::chrono::steady_clock::now() + kSharingWait;
    for (;;) {
        if (JEVFileStream* stream = JEVFileStream::open(file, JEVFileStream::ReadWrite)) {
            // Another entry may have replaced the file while this request opened it.
            if (stream->isCurrent())
                return stream;
            delete stream;
        }
        if (platform::pathIsReadOnly(file.path().text()) || std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace

ResultCode guestbookTag(HostContext& host, JEVString&)
{
    JEVString location;
    if (!requiredText(host, kFileLocationParam, location))
        return result::kMissingParameter;
    const JEVString entry = tagBody(host);
    if (!host::resolveFileLocation(host, location))
        return reportError(host, "The specified guestbook either does not exist or exists outside of this region.",
            kRegionHint, result::kNotFound);
    const JEVFileSystemItem file(location);
    if (!file.isFile())
        return reportError(host, "The specified guestbook file does not exist.", kRegionHint, result::kNotFound);
    JEVFileStream* stream = openAlone(file);
    if (stream == nullptr)
        return reportError(host, "The specified guestbook file could not be opened.",
            "Please check the guestbook file to see if it is marked read-only or locked.", result::kOpenFailed);

    const JEVByteBuffer content = stream->readAll();
    JEVString text(content.data(), content.size());
    uint32_t marker;
    bool written = true;
    if (!text.isEmpty() && text.find(kMarker, 0, kNoLimit, 0, marker)) {
        text.insert(entry, marker + uint32_t(std::char_traits<char>::length(kMarker)));
        written = stream->replaceContent(text.bytes(), text.length());
    }
    delete stream;
    // The old file is still whole; the entry is not in it, and the author hears of it.
    if (!written)
        return reportError(host, "The guestbook entry could not be written.",
            "Please check the free space and the size limits of the guestbook's disk.", result::kGeneralFailure);
    return result::kSuccess;
}
