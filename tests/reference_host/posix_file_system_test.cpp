// The POSIX file system: names and extensions of paths, existence, and copies with the
// runtime's error numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/handled_error.h"
#include "reference/platform/posix_file_system.h"

namespace plexudo::reference {
namespace {
namespace fs = std::filesystem;

TEST(PosixFileSystemTest, FileNameAndExtensionOfAPath) {
  struct Case {
    std::wstring path, name, extension;
  };
  // The paths are handled as text, so none of these files has to exist. The extension is what
  // follows the last dot of the name, without the dot; a dot in a folder name, as in
  // /scans.old/readme, doesn't count. ".profile" has the extension "profile" here, whereas
  // std::filesystem would give none.
  const std::vector<Case> cases = {
      {L"/scans/batch 7/invoice.tif", L"invoice.tif", L"tif"},
      {L"invoice.tif", L"invoice.tif", L"tif"},
      {L"/scans/archive.tar.gz", L"archive.tar.gz", L"gz"},
      {L"/scans.old/readme", L"readme", L""},
      {L"/scans/file.", L"file.", L""},
      {L"/scans/.profile", L".profile", L"profile"},
      {L"/scans/", L"", L""},
      {L"", L"", L""},
      {L"/scans/Prüfung.PDF", L"Prüfung.PDF", L"PDF"},
  };
  PosixFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(files.GetFileName(c.path), c.name);
    EXPECT_EQ(files.GetExtensionName(c.path), c.extension);
  }
  EXPECT_EQ(files.Separator(), L"/");
  EXPECT_EQ(files.Join(L"/in", L"a.tif"), L"/in/a.tif");
  // Join adds its separator without looking at the folder's end. POSIX treats the doubled slash as
  // a single one.
  EXPECT_EQ(files.Join(L"/in/", L"a.tif"), L"/in//a.tif");
}

class PosixCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the text must be writable and holds the real folder
    // name only after the call.
    std::string pattern = (fs::temp_directory_path() / "plexudo-fs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "out");
    Write(root_ / "scan.tif", "new content");
    Write(root_ / "out" / "existing.tif", "old content");
  }
  void TearDown() override {
    std::error_code ec;
    // Without write access the contents of a folder can't be removed, so the rights come back
    // first. Errors are swallowed because the other tests have no such folder.
    fs::permissions(root_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  // The stream is a temporary and closes at the end of the statement, so the content is in the
  // file before the next step reads it.
  static void Write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Test paths are written in UTF-8 while the file system takes wide text. A slash at the end is
  // kept, which matters when copying into a folder.
  std::wstring Path(const std::string& relative) const { return FromUtf8((root_ / relative).string()); }

  fs::path root_;
  PosixFileSystem files_;
};

TEST_F(PosixCopyTest, FileExistsOnlyForFiles) {
  EXPECT_TRUE(files_.FileExists(Path("scan.tif")));
  EXPECT_FALSE(files_.FileExists(Path("out")));
  EXPECT_FALSE(files_.FileExists(Path("missing.tif")));
  EXPECT_FALSE(files_.FileExists(L""));
}

TEST_F(PosixCopyTest, CopiesAndOverwrites) {
  files_.CopyFile(Path("scan.tif"), Path("out/copy.tif"), false);
  EXPECT_EQ(Read(root_ / "out" / "copy.tif"), "new content");
  files_.CopyFile(Path("scan.tif"), Path("out/existing.tif"), true);
  EXPECT_EQ(Read(root_ / "out" / "existing.tif"), "new content");
  // The slash at the end is what makes this a copy into the folder. A folder named without it is
  // taken as the target itself and refused, as the next test shows with folder.tif.
  files_.CopyFile(Path("scan.tif"), Path("out/"), false);  // into the folder, same name
  EXPECT_EQ(Read(root_ / "out" / "scan.tif"), "new content");
  // Names beyond ASCII survive the trip to the kernel.
  files_.CopyFile(Path("scan.tif"), Path("out/") + L"Prüfung ä.tif", false);
  EXPECT_TRUE(fs::exists(root_ / "out" / "Prüfung ä.tif"));
  EXPECT_TRUE(files_.FileExists(Path("out/") + L"Prüfung ä.tif"));
  EXPECT_TRUE(fs::exists(root_ / "scan.tif"));  // a copy, not a move
}

TEST_F(PosixCopyTest, FailuresCarryTheRuntimeNumbers) {
  fs::create_directory(root_ / "out" / "folder.tif");
  struct Case {
    const char* name;
    std::wstring source, target;
    bool overwrite;
    int32_t number;
    std::wstring description;
  };
  // Overwriting is allowed in all cases but the one about an existing target, so the flag can't be
  // the cause of the other errors. Copying a file onto itself must be refused before the target is
  // opened for writing, or the source would be emptied.
  const std::vector<Case> cases = {
      {"missing source", Path("missing.tif"), Path("out/a.tif"), true, 53, L"File not found"},
      {"source is a folder", Path("out"), Path("out/a.tif"), true, 53, L"File not found"},
      {"empty source", L"", Path("out/a.tif"), true, 53, L"File not found"},
      {"target exists, no overwrite", Path("scan.tif"), Path("out/existing.tif"), false, 58, L"File already exists"},
      {"target folder missing", Path("scan.tif"), Path("nowhere/a.tif"), true, 76, L"Path not found"},
      {"target is a folder", Path("scan.tif"), Path("out/folder.tif"), true, 70, L"Permission denied"},
      {"onto itself", Path("scan.tif"), Path("scan.tif"), true, 70, L"Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      files_.CopyFile(c.source, c.target, c.overwrite);
      ADD_FAILURE() << "no error raised";
    } catch (const HandledError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description(), c.description);
    }
  }
  // A refused copy must touch neither side: the existing target keeps its old content, and the
  // source survives being named as its own target.
  EXPECT_EQ(Read(root_ / "out" / "existing.tif"), "old content");
  EXPECT_EQ(Read(root_ / "scan.tif"), "new content");
}

// The host takes whatever file has the target's name for a whole import: a copy killed halfway
// must leave the old file there, or none, never a cut one.
TEST_F(PosixCopyTest, ACopyKilledHalfwayLeavesTheOldFileOrNone) {
  // 48 MiB, or 50331648 bytes, so that a copy lasts long enough for a kill to land in the middle.
  const std::string big(48 << 20, 'x');
  Write(root_ / "big.tif", big);
  const fs::path target = root_ / "out" / "existing.tif";
  // How long a copy takes depends on the machine, so the kills are spread from 1 to 40
  // milliseconds.
  for (const int delay_us : {1000, 3000, 6000, 10000, 20000, 40000}) {
    SCOPED_TRACE(delay_us);
    // An earlier round may have finished a copy, so the old content is put back before the next
    // child starts.
    Write(target, "old content");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child copies over and over until it is killed, so even the longest delay finds it at
      // work and it never runs on into the parent's code.
      for (;;) files_.CopyFile(Path("big.tif"), Path("out/existing.tif"), true);
    }
    usleep(static_cast<useconds_t>(delay_us));
    // SIGKILL can't be caught, so the child gets no chance to tidy up a half-written file.
    kill(child, SIGKILL);
    int status = 0;
    // The size may be read only once the child is gone. Before that it could still be changing the
    // target.
    waitpid(child, &status, 0);
    std::error_code ec;
    const auto size = fs::file_size(target, ec);
    if (ec) continue;  // none is fine too
    // Whole means 11 bytes for the old content or 50331648 for the new one. Any other size is a
    // cut file.
    EXPECT_TRUE(size == std::string("old content").size() || size == big.size()) << "a cut file of " << size << " bytes";
  }
}

TEST_F(PosixCopyTest, AFolderWithoutWriteAccessIsPermissionDenied) {
  // Permission bits don't hold root back, so the copy would succeed and the test would fail for no
  // reason.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fs::create_directory(root_ / "locked");
  // The folder can still be listed and entered, so the path is found and creating the file is what
  // fails. That separates error 70 from 76, "Path not found".
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  try {
    files_.CopyFile(Path("scan.tif"), Path("locked/a.tif"), true);
    ADD_FAILURE() << "no error raised";
  } catch (const HandledError& error) {
    EXPECT_EQ(error.number(), 70);
    EXPECT_EQ(error.description(), L"Permission denied");
  }
}

}  // namespace
}  // namespace plexudo::reference
