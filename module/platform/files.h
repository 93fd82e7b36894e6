// Files and folders as the operating system sees them. On Windows these are the Win32 calls
// (GetFileAttributesA, MoveFileA, FindFirstFileA, CreateFileA, ...); the POSIX side gives the
// same answers, including the sharing rules of open streams (through non-blocking flock) and
// read-only files that cannot be removed.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

enum class FileKind { Missing, File, Folder, Other };

// True when the path can be asked for its attributes (a trailing separator is kept).
bool pathExists(const char* path);
// True for a hidden entry, and for a path whose attributes cannot be read.
bool pathIsHidden(const char* path);
// What the C runtime's status call says the path is.
FileKind pathKind(const char* path);
// Size in bytes from the status call; false when it cannot be read.
bool pathSize(const char* path, uint32_t& size);

// Fails when the target exists.
bool movePath(const char* from, const char* to);
// Fails for a read-only file.
bool removeFile(const char* path);
// True for a file without write permission (Windows: the read-only attribute), whoever asks.
bool pathIsReadOnly(const char* path);
bool removeFolder(const char* path);
// True for a symbolic link (on Windows any reparse point: links and junctions), trailing
// separators ignored; the link itself is looked at, never its target.
bool pathIsLink(const char* path);
// Removes the link itself, never what it points at.
bool removeLink(const char* path);
// Calls `visit` with each entry name of the folder, "." and ".." included, in the order the
// system gives them; false when the folder cannot be enumerated.
bool listFolder(const char* folderPath, const std::function<void(const char* name)>& visit);

enum class OpenMode { ReadOnly, WriteOnly, ReadWrite, AnyAccess, NoAccess };

// An open file. Reading shares with other readers; the writing modes share with nobody, and
// an open that conflicts with another stream's sharing fails.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    // Opens an existing file; never creates one.
    bool open(const char* path, OpenMode mode);
    void close();
    bool isOpen() const;

    bool seek(uint32_t offset);
    // Bytes transferred, or -1 on failure.
    int64_t read(void* buffer, uint32_t count);
    int64_t write(const void* buffer, uint32_t count);
    bool size(uint32_t& size);
    // True when the open file is still the one at `path`: it was not replaced since it was opened.
    bool isAt(const char* path) const;

    // Gives the file at `path`, open in this handle, the content `bytes` atomically: they go to
    // a temporary file beside it, written through, which then takes its place. On any failure
    // (disk full, a size limit) the file keeps its old content. The handle is closed either way.
    bool replaceContent(const char* path, const void* bytes, uint32_t size);

private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

}  // namespace platform
