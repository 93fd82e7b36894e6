#include "files/file_system_item.h"

#include <cstring>

#include "platform/files.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

}  // namespace

bool JEVFileSystemItem::Exists() const { return !path_.isEmpty() && platform::pathExists(path_.text()); }

bool JEVFileSystemItem::IsFile() const
{
    if (path_.isEmpty())
        return false;
    JEVString stripped(path_);
    stripped.trimTrailing(kSeparator);
    return platform::pathKind(stripped.text()) == platform::FileKind::File;
}

bool JEVFileSystemItem::IsFile(bool) const { return IsFile(); }

bool JEVFileSystemItem::IsFolder() const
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

bool JEVFileSystemItem::IsHidden() const { return platform::pathIsHidden(path_.text()); }

JEVString JEVFileSystemItem::Name() const
{
    uint32_t separator;
    if (!path_.find(kSeparator, kNoLimit, kNoLimit, Backward, separator))
        return JEVString();
    return path_.substring(separator + 1);
}

JEVString JEVFileSystemItem::Path() const
{
    JEVString path(path_);
    if (IsFolder() && !path.endsWith(kSeparator))
        path.append(kSeparator);
    return path;
}

JEVFileSpecification JEVFileSystemItem::AsFile() const { return JEVFileSpecification(path_); }

JEVFolderSpecification JEVFileSystemItem::AsFolder() const { return JEVFolderSpecification(path_); }

JEVFolderSpecification JEVFileSystemItem::Parent() const
{
    uint32_t separator;
    if (!path_.find(kSeparator, kNoLimit, kNoLimit, Backward, separator))
        return JEVFolderSpecification(path_);
    return JEVFolderSpecification(path_.substring(0, separator));
}

bool JEVFileSystemItem::MoveTo(const JEVFileSystemItem& destination) const
{
    if (destination.Exists() || !Exists() || !destination.Parent().Exists())
        return false;
    return platform::movePath(path_.text(), destination.path_.text());
}

bool JEVFileSystemItem::Rename(const JEVString& newName) const
{
    if (!Exists())
        return false;
    JEVString newPath = Parent().Path();
    newPath.append(newName);
    return platform::movePath(path_.text(), newPath.text());
}

JEVFolderSpecification::JEVFolderSpecification(const JEVString& path) : JEVFileSystemItem(path)
{
    if (IsFile())
        throw IsNotAFolder();
}

void JEVFolderSpecification::ListItems(JEVArray<JEVFileSystemItem>& items) const
{
    const JEVString folder = Path();
    platform::listFolder(folder.text(), [&](const char* name) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return;
        items.at(items.count()) = JEVFileSystemItem(JEVString(folder).append(name));
    });
}

bool JEVFolderSpecification::Delete() const
{
    JEVArray<JEVFileSystemItem> items;
    ListItems(items);
    bool result = true;
    bool stopped = false;
    for (uint32_t i = 0; i < items.count() && !stopped; ++i) {
        try {
            const JEVFileSystemItem& item = items[i];
            // A link is removed as it is: following it would delete outside the tree.
            if (platform::pathIsLink(item.Path().text())) {
                result = platform::removeLink(item.Path().text());
            } else if (item.IsFile() && item.Exists()) {
                result = JEVFileSpecification(item).Delete();
            } else if (item.IsFolder() && item.Exists()) {
                result = JEVFolderSpecification(item).Delete();
                stopped = !result;
            }
        } catch (...) {
            result = false;
            stopped = true;
        }
    }
    const bool removed = platform::removeFolder(Path().text());
    return removed && !stopped && result;
}

JEVFileSpecification::JEVFileSpecification(const JEVString& path) : JEVFileSystemItem(path)
{
    if (IsFolder())
        throw IsNotAFile();
}

bool JEVFileSpecification::Delete() const { return platform::removeFile(Path().text()); }

uint32_t JEVFileSpecification::Size() const
{
    uint32_t size = 0;
    return platform::pathSize(Path().text(), size) ? size : 0;
}
