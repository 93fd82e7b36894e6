// Files and folders named by a path. An item is nothing but its path: every question is asked
// of the operating system at the moment of the call, and nothing is cached. Paths are kept
// exactly as given and use the platform's separator.
#pragma once

#include "foundation/array.h"
#include "foundation/string.h"

class JEVFolderSpecification;
class JEVFileSpecification;

class JEVFileSystemItem : public JEVObject {
public:
    class IsNotAFile;
    class IsNotAFolder;

    JEVFileSystemItem() = default;
    explicit JEVFileSystemItem(const JEVString& path) : path_(path) { }

    bool exists() const;
    virtual bool isFile() const;
    virtual bool isFile(bool resolveAliases) const;
    virtual bool isAlias() const { return false; }
    virtual bool isFolder() const;
    bool isHidden() const;

    // The last component; empty when the path ends with a separator or has none.
    JEVString name() const;
    // The path as the system should be given it: an existing folder ends with a separator.
    JEVString path() const;
    const JEVString& storedPath() const { return path_; }

    virtual JEVFileSpecification asFile() const;
    virtual JEVFolderSpecification asFolder() const;
    virtual JEVFolderSpecification parent() const;

    // Refuses an existing destination, a missing source and a missing destination folder.
    virtual bool moveTo(const JEVFileSystemItem& destination) const;
    virtual bool rename(const JEVString& newName) const;
    virtual bool remove() const { return false; }

protected:
    JEVString path_;
};

class JEVFileSystemItem::IsNotAFile : public JEVException {
public:
    const char* what() const noexcept override { return "the path is a folder"; }
};

class JEVFileSystemItem::IsNotAFolder : public JEVException {
public:
    const char* what() const noexcept override { return "the path is a file"; }
};

class JEVFolderSpecification : public JEVFileSystemItem {
public:
    // Throws IsNotAFolder when the path is an existing file.
    explicit JEVFolderSpecification(const JEVString& path);
    explicit JEVFolderSpecification(const JEVFileSystemItem& item) : JEVFolderSpecification(item.storedPath()) { }

    // Deletes the folder and everything in it, depth first; false when anything stays.
    bool remove() const override;
    // Appends one item per entry ("." and ".." left out), in the order the system lists them.
    void listItems(JEVArray<JEVFileSystemItem>& items) const;
};

class JEVFileSpecification : public JEVFileSystemItem {
public:
    // Throws IsNotAFile when the path is an existing folder.
    explicit JEVFileSpecification(const JEVString& path);
    explicit JEVFileSpecification(const JEVFileSystemItem& item) : JEVFileSpecification(item.storedPath()) { }

    bool remove() const override;
    // Bytes; 0 when the size cannot be read.
    virtual uint32_t size() const;
};
