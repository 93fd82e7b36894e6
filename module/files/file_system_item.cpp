/*
 * Answers questions about a path by asking the platform at each call, and builds moves, renames
 * and recursive deletion from those answers. The kind checks strip trailing separators before
 * asking. path() adds a separator back to an existing folder, and most operations pass path()
 * rather than the stored path to the platform. The two specification classes throw from their
 * constructors when the path already exists as the other kind.
 */
#include "files/file_system_item.h"

#include <cstring>

#include "platform/files.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

}  // namespace

bool JEVFileSystemItem::exists() const { return !path_.isEmpty() && platform::pathExists(path_.text()); }

bool JEVFileSystemItem::isFile() const
{
    if (path_.isEmpty())
        return false;
    JEVString stripped(path_);
    // Trailing separators are removed so that "dir/" and "dir" get the same answer.
    stripped.trimTrailing(kSeparator);
    return platform::pathKind(stripped.text()) == platform::FileKind::File;
}

// The flag makes no difference: both overloads give the same answer.
bool JEVFileSystemItem::isFile(bool) const { return isFile(); }

bool JEVFileSystemItem::isFolder() const
{
    if (path_.isEmpty())
        return false;
    JEVString stripped(path_);
    stripped.trimTrailing(kSeparator);
    // The root folder is all separators; its stripped form must keep one.
    if (stripped.isEmpty())
        stripped.append(kSeparator);
    return platform::pathKind(stripped.text()) == platform::FileKind::Folder;
}

bool JEVFileSystemItem::isHidden() const { return platform::pathIsHidden(path_.text()); }

JEVString JEVFileSystemItem::name() const
{
    // For "a/b.txt" the name is "b.txt"; for "a/b/" it is empty, and it is also empty when the
    // path has no separator at all.
    const auto separator = path_.lastIndexOf(kSeparator);
    return separator ? path_.substring(*separator + 1) : JEVString();
}

JEVString JEVFileSystemItem::path() const
{
    JEVString path(path_);
    if (isFolder() && !path.endsWith(kSeparator))
        path.append(kSeparator);
    return path;
}

JEVFileSpecification JEVFileSystemItem::asFile() const { return JEVFileSpecification(path_); }

JEVFolderSpecification JEVFileSystemItem::asFolder() const { return JEVFolderSpecification(path_); }

JEVFolderSpecification JEVFileSystemItem::parent() const
{
    const auto separator = path_.lastIndexOf(kSeparator);
    // For "/a/b" the parent is "/a"; a path with no separator becomes its own parent.
    return JEVFolderSpecification(separator ? path_.substring(0, *separator) : path_);
}

bool JEVFileSystemItem::moveTo(const JEVFileSystemItem& destination) const
{
    // Each of the three checks is a separate platform query made before the move.
    if (destination.exists() || !exists() || !destination.parent().exists())
        return false;
    return platform::movePath(path_.text(), destination.path_.text());
}

bool JEVFileSystemItem::rename(const JEVString& newName) const
{
    if (!exists())
        return false;
    // parent().path() ends with a separator when the parent folder exists, so "/a/b.txt" renamed
    // to "c.txt" becomes "/a/c.txt".
    JEVString newPath = parent().path();
    newPath.append(newName);
    return platform::movePath(path_.text(), newPath.text());
}

JEVFolderSpecification::JEVFolderSpecification(const JEVString& path) : JEVFileSystemItem(path)
{
    if (isFile())
        throw IsNotAFolder();
}

void JEVFolderSpecification::listItems(JEVArray<JEVFileSystemItem>& items) const
{
    const JEVString folder = path();
    platform::listFolder(folder.text(), [&](const char* name) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return;
        // at(count()) grows the array by one, so entries are appended in listing order, each
        // joined to the folder path, which already ends with a separator.
        items.at(items.count()) = JEVFileSystemItem(JEVString(folder).append(name));
    });
}

bool JEVFolderSpecification::remove() const
{
    JEVArray<JEVFileSystemItem> items;
    listItems(items);
    bool result = true;
    bool stopped = false;
    // A failed subfolder or any exception stops the walk; for files and links, result holds the
    // outcome of the last item handled.
    for (uint32_t i = 0; i < items.count() && !stopped; ++i) {
        try {
            const JEVFileSystemItem& item = items[i];
            // A link is removed as it is: following it would delete outside the tree.
            if (platform::pathIsLink(item.path().text())) {
                result = platform::removeLink(item.path().text());
            } else if (item.isFile() && item.exists()) {
                result = JEVFileSpecification(item).remove();
            } else if (item.isFolder() && item.exists()) {
                result = JEVFolderSpecification(item).remove();
                stopped = !result;
            }
        } catch (...) {
            result = false;
            stopped = true;
        }
    }
    // Removal of the folder itself is always attempted, even after a stop, and the result is true
    // only when it and everything recorded above succeeded.
    const bool removed = platform::removeFolder(path().text());
    return removed && !stopped && result;
}

JEVFileSpecification::JEVFileSpecification(const JEVString& path) : JEVFileSystemItem(path)
{
    if (isFolder())
        throw IsNotAFile();
}

bool JEVFileSpecification::remove() const { return platform::removeFile(path().text()); }

uint32_t JEVFileSpecification::size() const
{
    uint32_t size = 0;
    return platform::pathSize(path().text(), size) ? size : 0;
}
