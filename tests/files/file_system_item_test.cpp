/*
 * Checks JEVFileSystemItem and its file and folder specifications against real entries in a
 * ScratchFolder: the kind with and without a trailing separator, names, paths and parents, refusal
 * of the wrong kind, moving and renaming, folder listings, recursive deletion and the hidden flag.
 * Paths are joined with the platform separator held in kSep, so the same checks hold on each
 * platform.
 */
#include "files/file_system_item.h"

#include <algorithm>
#include <set>

#include "files/scratch_folder.h"
#include "platform/files.h"

namespace {
// The platform's path separator as one-character text, used to join the paths the tests build.
const std::string kSep(1, platform::kPathSeparator);
}

using FileSystemItem = ScratchFolder;

TEST_F(FileSystemItem, TrailingSeparatorsDoNotChangeTheKind)
{
    std::filesystem::create_directory(root / "data");
    write("data/report.txt", "x");
    const JEVFileSystemItem plain(path("data"));
    // The same folder with the separator appended must still count as a folder and not as a file.
    const JEVFileSystemItem trailing(JEVString(path("data")).append(kSep.c_str()));
    EXPECT_TRUE(plain.isFolder());
    EXPECT_TRUE(trailing.isFolder());
    EXPECT_FALSE(trailing.isFile());
    EXPECT_TRUE(trailing.exists());
    EXPECT_TRUE(JEVFileSystemItem(path("data" + kSep + "report.txt")).isFile());
    // An empty path neither exists nor is a file.
    EXPECT_FALSE(JEVFileSystemItem("").exists());
    EXPECT_FALSE(JEVFileSystemItem("").isFile());
    EXPECT_FALSE(JEVFileSystemItem(path("missing")).isFolder());
}

TEST_F(FileSystemItem, NamesPathsAndParents)
{
    std::filesystem::create_directory(root / "data");
    write("data/report.txt", "x");
    const JEVString report = path("data" + kSep + "report.txt");
    EXPECT_EQ(str(JEVFileSystemItem(report).name()), "report.txt");
    EXPECT_EQ(str(JEVFileSystemItem(path("data")).name()), "data");
    // A path ending in the separator has an empty name, and so does a bare name with no separator
    // at all.
    EXPECT_EQ(str(JEVFileSystemItem(JEVString(path("data")).append(kSep.c_str())).name()), "");
    EXPECT_EQ(str(JEVFileSystemItem("report.txt").name()), "");
    // For an existing folder path() appends the separator; a file or a missing entry keeps the
    // stored text.
    EXPECT_EQ(str(JEVFileSystemItem(path("data")).path()), str(path("data")) + kSep);
    EXPECT_EQ(str(JEVFileSystemItem(report).path()), str(report));
    EXPECT_EQ(str(JEVFileSystemItem(path("nothing")).path()), str(path("nothing")));
    EXPECT_EQ(str(JEVFileSystemItem(report).parent().storedPath()), str(path("data")));
    // A path with no separator is its own parent.
    EXPECT_EQ(str(JEVFileSystemItem("bare").parent().storedPath()), "bare");
}

TEST_F(FileSystemItem, SpecificationsRefuseTheOtherKind)
{
    std::filesystem::create_directory(root / "folder");
    write("file.txt", "x");
    EXPECT_THROW(JEVFileSpecification(path("folder")), JEVFileSystemItem::IsNotAFile);
    EXPECT_THROW(JEVFolderSpecification(path("file.txt")), JEVFileSystemItem::IsNotAFolder);
    // A path that does not exist yet is accepted by either specification, and its file size reads
    // as 0.
    EXPECT_NO_THROW(JEVFileSpecification(path("to-be-created.txt")));
    EXPECT_NO_THROW(JEVFolderSpecification(path("not-yet")));
    EXPECT_THROW(JEVFileSystemItem(path("folder")).asFile(), JEVException);
    EXPECT_EQ(JEVFileSpecification(path("file.txt")).size(), 1u);
    EXPECT_EQ(JEVFileSpecification(path("to-be-created.txt")).size(), 0u);
}

TEST_F(FileSystemItem, MovesAndRenames)
{
    write("a.txt", "a");
    write("b.txt", "b");
    std::filesystem::create_directory(root / "sub");
    const JEVFileSystemItem a(path("a.txt"));
    // moveTo refuses an existing destination, a destination folder that does not exist and a
    // missing source, and the destination's content stays as it was.
    EXPECT_FALSE(a.moveTo(JEVFileSystemItem(path("b.txt")))) << "an existing destination";
    EXPECT_FALSE(a.moveTo(JEVFileSystemItem(path("nowhere" + kSep + "a.txt")))) << "a missing destination folder";
    EXPECT_FALSE(JEVFileSystemItem(path("ghost.txt")).moveTo(JEVFileSystemItem(path("c.txt"))));
    EXPECT_EQ(read("b.txt"), "b");
    ASSERT_TRUE(a.moveTo(JEVFileSystemItem(path("sub" + kSep + "a.txt"))));
    EXPECT_EQ(read("sub/a.txt"), "a");
    // After a successful move the item still holds the source path.
    EXPECT_EQ(str(a.storedPath()), str(path("a.txt"))) << "the item keeps its old path";
    ASSERT_TRUE(JEVFileSystemItem(path("b.txt")).rename("renamed.txt"));
    EXPECT_EQ(read("renamed.txt"), "b");
    // b.txt no longer exists after the rename, so renaming it again fails.
    EXPECT_FALSE(JEVFileSystemItem(path("b.txt")).rename("again.txt"));
}

TEST_F(FileSystemItem, ListingsLeaveOutDotEntries)
{
    std::filesystem::create_directory(root / "list");
    write("list/one", "1");
    write("list/two", "2");
    std::filesystem::create_directory(root / "list" / "inner");
    JEVArray<JEVFileSystemItem> items;
    JEVFolderSpecification(path("list")).listItems(items);
    std::set<std::string> names;
    for (uint32_t i = 0; i < items.count(); ++i)
        names.insert(str(items[i].name()));
    // Only the three real entries appear, with no "." or "..".
    EXPECT_EQ(names, (std::set<std::string> { "one", "two", "inner" }));
    // Each listed item's stored path starts with the folder path and a separator.
    EXPECT_EQ(str(items[0].storedPath()).rfind(str(path("list")) + kSep, 0), 0u);
    JEVArray<JEVFileSystemItem> none;
    JEVFolderSpecification(path("missing")).listItems(none);
    EXPECT_EQ(none.count(), 0u);
}

TEST_F(FileSystemItem, DeletesFoldersDepthFirstButNotReadOnlyFiles)
{
    std::filesystem::create_directories(root / "tree" / "deeper");
    write("tree/a", "a");
    write("tree/deeper/b", "b");
    // The nested file and subfolder go as well, and the folder itself is gone afterwards.
    EXPECT_TRUE(JEVFolderSpecification(path("tree")).remove());
    EXPECT_FALSE(std::filesystem::exists(root / "tree"));

    std::filesystem::create_directory(root / "guarded");
    write("guarded/locked.txt", "keep");
    // With write permission removed, the folder's removal reports failure and the file is kept.
    std::filesystem::permissions(root / "guarded" / "locked.txt", std::filesystem::perms::owner_read
        | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    EXPECT_FALSE(JEVFolderSpecification(path("guarded")).remove());
    EXPECT_TRUE(std::filesystem::exists(root / "guarded" / "locked.txt"));
    // Only a folder specification deletes; remove on a plain item returns false.
    EXPECT_FALSE(JEVFileSystemItem(path("guarded")).remove()) << "a plain item deletes nothing";
    // A folder that does not exist reports failure.
    EXPECT_TRUE(JEVFolderSpecification(path("empty-but-missing")).remove() == false);
}

TEST_F(FileSystemItem, DeletingAFolderRemovesLinksButNeverWhatTheyPointAt)
{
    std::filesystem::create_directories(root / "outside");
    write("outside/precious.txt", "keep");
    std::filesystem::create_directories(root / "tree");
    std::error_code failed;
    // If either link cannot be made, the test is skipped with the system's message.
    std::filesystem::create_directory_symlink(root / "outside", root / "tree" / "folder-link", failed);
    if (!failed)
        std::filesystem::create_symlink(root / "outside" / "precious.txt", root / "tree" / "file-link", failed);
    if (failed)
        GTEST_SKIP() << "links cannot be made here: " << failed.message();

    // Removing the tree deletes both links but leaves the folder and file they point at.
    EXPECT_TRUE(JEVFolderSpecification(path("tree")).remove());
    EXPECT_FALSE(std::filesystem::exists(root / "tree"));
    EXPECT_EQ(read("outside/precious.txt"), "keep");
}

TEST_F(FileSystemItem, HiddenEntries)
{
    // A missing entry, whose attributes cannot be read, counts as hidden.
    EXPECT_TRUE(JEVFileSystemItem(path("missing")).isHidden()) << "unreadable attributes read as hidden";
    write("visible.txt", "x");
    EXPECT_FALSE(JEVFileSystemItem(path("visible.txt")).isHidden());
#if !defined(_WIN32)
    // Outside Windows a leading dot makes a name hidden.
    write(".secret", "x");
    EXPECT_TRUE(JEVFileSystemItem(path(".secret")).isHidden());
#endif
}
