/*
 * Implements the file helpers on POSIX systems so that they answer as their Win32 counterparts do.
 * Path queries go through stat, or lstat where a link must not be followed. Read-only means no
 * write bit at all, and such files refuse both removal and writing opens. A FileHandle owns one
 * descriptor: open sets it after taking a non-blocking flock, shared for reading and exclusive
 * otherwise, and close releases it. replaceContent writes a temporary sibling, renames it over the
 * path, then closes the handle.
 */
#if !defined(_WIN32)

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace platform {

namespace {

// The last component of a path, ignoring trailing separators.
const char* lastComponent(const char* path, size_t& length)
{
    // Example: "/a/b//" trims to end 4 and start 3, giving "b" with length 1. "/" keeps its single
    // separator and yields length 0.
    size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == kPathSeparator)
        --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != kPathSeparator)
        --start;
    length = end - start;
    return path + start;
}

// A file without any write permission stands for a Windows read-only file.
bool isReadOnly(const struct stat& status) { return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

bool pathExists(const char* path)
{
    struct stat status;
    return path[0] != 0 && ::stat(path, &status) == 0;
}

bool pathIsHidden(const char* path)
{
    // A missing path counts as hidden, as on Windows, where its attributes cannot be read.
    if (!pathExists(path))
        return true;
    size_t length;
    const char* name = lastComponent(path, length);
    // "." and ".." start with a dot but are not hidden. Neither is a root path, whose name is
    // empty.
    const bool dotOnly = (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
    return length > 0 && name[0] == '.' && !dotOnly;
}

FileKind pathKind(const char* path)
{
    struct stat status;
    if (::stat(path, &status) != 0)
        return FileKind::Missing;
    if (S_ISREG(status.st_mode))
        return FileKind::File;
    return S_ISDIR(status.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool pathSize(const char* path, uint32_t& size)
{
    struct stat status;
    if (::stat(path, &status) != 0)
        return false;
    size = uint32_t(status.st_size);
    return true;
}

bool movePath(const char* from, const char* to)
{
    // rename() would replace an existing target; a move never does.
    struct stat status;
    // lstat is used so that even a dangling link at the target counts as taken.
    if (::lstat(to, &status) == 0)
        return false;
    return ::rename(from, to) == 0;
}

bool removeFile(const char* path)
{
    struct stat status;
    // stat follows a link, so the kind and permission checks apply to the target while unlink
    // removes the link itself. Folders are left to removeFolder.
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || isReadOnly(status))
        return false;
    return ::unlink(path) == 0;
}

bool removeFolder(const char* path) { return ::rmdir(path) == 0; }

bool pathIsReadOnly(const char* path)
{
    struct stat status;
    return ::stat(path, &status) == 0 && isReadOnly(status);
}

namespace {
// The path without trailing separators: with one, the system would look through a link.
std::string withoutTrailingSeparators(const char* path)
{
    std::string text(path);
    while (text.size() > 1 && text.back() == kPathSeparator)
        text.pop_back();
    return text;
}
}  // namespace

bool pathIsLink(const char* path)
{
    struct stat status;
    return ::lstat(withoutTrailingSeparators(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool removeLink(const char* path)
{
    const std::string link = withoutTrailingSeparators(path);
    return pathIsLink(link.c_str()) && ::unlink(link.c_str()) == 0;
}

bool listFolder(const char* folderPath, const std::function<void(const char* name)>& visit)
{
    DIR* folder = ::opendir(folderPath);
    if (folder == nullptr)
        return false;
    while (const dirent* entry = ::readdir(folder))
        visit(entry->d_name);
    ::closedir(folder);
    return true;
}

bool FileHandle::open(const char* path, OpenMode mode)
{
    close();
    struct Access {
        int flags;
        int lock;
    };
    // Indexed by OpenMode in declaration order, giving the open flags and the flock kind for each
    // mode. Every mode but ReadOnly locks exclusively, NoAccess included.
    static constexpr Access kAccess[] = {
        { O_RDONLY, LOCK_SH }, { O_WRONLY, LOCK_EX }, { O_RDWR, LOCK_EX }, { O_RDWR, LOCK_EX }, { O_RDONLY, LOCK_EX },
    };
    const Access access = kAccess[int(mode)];
    // A file without write permission is read-only for everyone, the superuser included.
    if (access.flags != O_RDONLY && mode != OpenMode::AnyAccess && pathIsReadOnly(path))
        return false;
    // O_CLOEXEC keeps the descriptor out of programs this process executes.
    int fd = ::open(path, access.flags | O_CLOEXEC);
    // AnyAccess asks for read-write first and settles for reading, keeping the exclusive lock
    // either way.
    if (fd < 0 && mode == OpenMode::AnyAccess)
        fd = ::open(path, O_RDONLY | O_CLOEXEC);  // the most this caller may have
    if (fd < 0)
        return false;
    struct stat status;
    // A folder or device is refused. LOCK_NB makes a lock held by another stream fail at once
    // instead of waiting.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(fd, access.lock | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    descriptor_ = fd;
    return true;
}

void FileHandle::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

bool FileHandle::isOpen() const { return descriptor_ >= 0; }

// Succeeds only when the new position is exactly the offset asked for.
bool FileHandle::seek(uint32_t offset) { return ::lseek(descriptor_, off_t(offset), SEEK_SET) == off_t(offset); }

int64_t FileHandle::read(void* buffer, uint32_t count)
{
    // A read or write interrupted by a signal is retried; a short count is returned as it is.
    ssize_t done;
    do
        done = ::read(descriptor_, buffer, count);
    while (done < 0 && errno == EINTR);
    return done;
}

int64_t FileHandle::write(const void* buffer, uint32_t count)
{
    ssize_t done;
    do
        done = ::write(descriptor_, buffer, count);
    while (done < 0 && errno == EINTR);
    return done;
}

bool FileHandle::size(uint32_t& size)
{
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        return false;
    size = uint32_t(status.st_size);
    return true;
}

bool FileHandle::isAt(const char* path) const
{
    struct stat opened, named;
    // A file renamed over the path has a new device/inode pair, so the comparison fails after a
    // replacement. A path that cannot be stat'ed fails too.
    return ::fstat(descriptor_, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

bool FileHandle::replaceContent(const char* path, const void* bytes, uint32_t size)
{
    const std::string target(path);
    const size_t slash = target.rfind(kPathSeparator);
    // The temporary sits in the path's own folder so that rename stays on one file system, and
    // mkstemp fills in the six X's and creates the file. Examples: "/w/a.txt" gives
    // "/w/.jev-XXXXXX", and "a.txt" gives ".jev-XXXXXX" in the current folder.
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".jev-XXXXXX";
    struct stat original;
    // original is read only when fstat succeeded, since otherwise fd is -1 and written stays
    // false.
    const int fd = ::fstat(descriptor_, &original) == 0 ? ::mkstemp(temporary.data()) : -1;
    bool written = fd >= 0;
    // Loops until every byte is out. A zero-byte or failed write other than EINTR stops with
    // written false.
    for (uint32_t done = 0; written && done < size;) {
        const ssize_t n = ::write(fd, static_cast<const char*>(bytes) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? uint32_t(n) : 0;
    }
    // The new file takes the old one's permission bits and reaches the disk before the rename.
    written = written && ::fchmod(fd, original.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    // The new file takes the old one's place in one step; the lock goes with the old one.
    const bool replaced = written && ::rename(temporary.c_str(), path) == 0;
    // Only a created temporary is removed; fd is -1 when none was made.
    if (!replaced && fd >= 0)
        ::unlink(temporary.c_str());
    // Runs on every path, so the handle ends up closed whatever the outcome.
    close();
    return replaced;
}

}  // namespace platform

#endif
