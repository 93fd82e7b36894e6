/*
 * Implements the file helpers with Win32 calls and the C runtime's status call. A FileHandle keeps
 * one HANDLE, and its share mode, fixed per OpenMode, makes the system itself refuse conflicting
 * opens. replaceContent writes a temporary file in the target's folder with write-through, closes
 * the handle, and moves the temporary over the target.
 */
#if defined(_WIN32)

#include <windows.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {

bool pathExists(const char* path) { return path[0] != 0 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool pathIsHidden(const char* path)
{
    // A name beginning with "." is hidden here too, as it is on every other system.
    const char* name = path;
    for (const char* at = path; *at != 0; ++at)
        if ((*at == '\\' || *at == '/') && at[1] != 0)
            name = at + 1;
    // A lone "." or ".." followed by the end or a backslash is not a dot name.
    const bool dotName = name[0] == '.' && !(name[1] == 0 || name[1] == '\\' || (name[1] == '.' && (name[2] == 0 || name[2] == '\\')));
    // When the attributes cannot be read, INVALID_FILE_ATTRIBUTES has every bit set, the hidden
    // bit included, so such a path counts as hidden.
    return dotName || (GetFileAttributesA(path) & FILE_ATTRIBUTE_HIDDEN) != 0;
}

FileKind pathKind(const char* path)
{
    struct _stat status;
    if (_stat(path, &status) != 0)
        return FileKind::Missing;
    switch (status.st_mode & 0xF000) {
    case 0x8000: return FileKind::File;
    case 0x4000: return FileKind::Folder;
    default: return FileKind::Other;
    }
}

bool pathSize(const char* path, uint32_t& size)
{
    struct _stat status;
    if (_stat(path, &status) != 0)
        return false;
    size = uint32_t(status.st_size);
    return true;
}

// MoveFileA refuses an existing target, which gives the no-overwrite rule.
bool movePath(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool removeFile(const char* path) { return std::remove(path) == 0; }

bool removeFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

bool pathIsReadOnly(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

namespace {
std::string withoutTrailingSeparators(const char* path)
{
    std::string text(path);
    while (text.size() > 1 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}
}  // namespace

bool pathIsLink(const char* path)
{
    const DWORD attributes = GetFileAttributesA(withoutTrailingSeparators(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool removeLink(const char* path)
{
    // A link to a folder (or a junction) is removed as a folder, a link to a file as a file;
    // neither call touches the target.
    const std::string link = withoutTrailingSeparators(path);
    const DWORD attributes = GetFileAttributesA(link.c_str());
    // A path that is not a reparse point is refused, so a plain file or folder is never removed
    // here.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryA(link.c_str()) != 0;
    return DeleteFileA(link.c_str()) != 0;
}

bool listFolder(const char* folderPath, const std::function<void(const char* name)>& visit)
{
    char pattern[MAX_PATH * 2];
    // The "*" is appended directly, so folderPath must end with a separator for the folder's own
    // entries to be listed.
    std::snprintf(pattern, sizeof pattern, "%s*", folderPath);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // FindFirstFileA already delivered the first entry, hence the do/while. The loop ends when
    // FindNextFileA finds no more.
    do
        visit(entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
    return true;
}

bool FileHandle::open(const char* path, OpenMode mode)
{
    close();
    struct Access {
        DWORD access;
        DWORD share;
    };
    // Indexed by OpenMode in declaration order. Only ReadOnly lets others read alongside it; the
    // other modes share nothing. NoAccess asks for no data rights, yet its zero share mode still
    // keeps other opens out.
    static const Access kAccess[] = {
        { GENERIC_READ, FILE_SHARE_READ }, { GENERIC_WRITE, 0 }, { GENERIC_READ | GENERIC_WRITE, 0 },
        { MAXIMUM_ALLOWED, 0 }, { 0, 0 },
    };
    const Access access = kAccess[int(mode)];
    // OPEN_EXISTING makes a missing file fail instead of being created.
    HANDLE file = CreateFileA(path, access.access, access.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    handle_ = file;
    return true;
}

void FileHandle::close()
{
    if (handle_ != nullptr)
        CloseHandle(handle_);
    handle_ = nullptr;
}

bool FileHandle::isOpen() const { return handle_ != nullptr; }

bool FileHandle::seek(uint32_t offset)
{
    return SetFilePointer(handle_, LONG(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

int64_t FileHandle::read(void* buffer, uint32_t count)
{
    DWORD done = 0;
    return ReadFile(handle_, buffer, count, &done, nullptr) ? int64_t(done) : -1;
}

int64_t FileHandle::write(const void* buffer, uint32_t count)
{
    DWORD done = 0;
    return WriteFile(handle_, buffer, count, &done, nullptr) ? int64_t(done) : -1;
}

bool FileHandle::size(uint32_t& size)
{
    const DWORD low = GetFileSize(handle_, nullptr);
    if (low == INVALID_FILE_SIZE)
        return false;
    size = low;
    return true;
}

bool FileHandle::isAt(const char* path) const
{
    BY_HANDLE_FILE_INFORMATION opened;
    if (!GetFileInformationByHandle(handle_, &opened))
        return false;
    // Opened with no data rights and with full sharing, so it does not collide with this handle's
    // own share mode.
    HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION other;
    // Volume serial number and file index together identify a file, so a file moved over the path
    // fails the comparison.
    const bool same = GetFileInformationByHandle(named, &other) && other.dwVolumeSerialNumber == opened.dwVolumeSerialNumber
        && other.nFileIndexHigh == opened.nFileIndexHigh && other.nFileIndexLow == opened.nFileIndexLow;
    CloseHandle(named);
    return same;
}

bool FileHandle::replaceContent(const char* path, const void* bytes, uint32_t size)
{
    const std::string target(path);
    const size_t slash = target.find_last_of("\\/");
    // Without a separator, the temporary goes in the current folder ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    char temporary[MAX_PATH];
    // With a unique number of 0, GetTempFileNameA creates an empty file under a new "jev" name;
    // the steps below either overwrite it or delete it.
    if (GetTempFileNameA(folder.c_str(), "jev", 0, temporary) == 0) {
        close();
        return false;
    }
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    DWORD done = 0;
    // A single WriteFile must take all the bytes, and FlushFileBuffers then pushes them to disk
    // before the move.
    bool written = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, size, &done, nullptr) && done == size
        && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Windows cannot replace a file this handle holds open: it is closed first.
    close();
    // MOVEFILE_REPLACE_EXISTING lets the temporary take the target's place. Whenever the move does
    // not happen, the temporary is deleted.
    const bool replaced = written && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        DeleteFileA(temporary);
    return replaced;
}

}  // namespace platform

#endif
