/*
 * Checks the writer by what it leaves on disk (bytes, permissions, names in the folder) and by the
 * order of its system calls. For the second, Recorder swaps in a table of functions that log each
 * step by name and pass it on to the real call, or fail one chosen step. Its log and settings are
 * static because the table holds plain function pointers, so only one Recorder may live at a time.
 * The tests work in a temporary folder of their own, and the full disk test in a mounted one.
 */
#include "safefile/safefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "mounted_folder.h"
#include "system_calls.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Read(const std::string& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

void Put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // before the chmod. The mode needs a chmod because the umask cuts the mode of a created file:
  // under 027, 0604 would become 0600.
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

// Follows links, and gives 0 when there is no such file, since st starts zeroed.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Hidden names are listed too, so a temporary file left behind, whose name starts with a dot,
// makes a comparison fail. Sorted because a directory is read in no set order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Folder {
  QTemporaryDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string path = dir.path().toStdString();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Records the writer's system calls and makes the first call of one kind fail with an error.
struct Recorder {
  static inline std::vector<std::string> log;
  // The step still to fail; empty when none is, as no step has an empty name.
  static inline std::string failing;
  static inline int failWith = 0;
  // Open descriptors of folders, by which Fsync tells a folder's flush from a file's.
  static inline std::set<int> folders;
  // The mode the writer asked for when creating, before the umask is applied.
  static inline mode_t createdWith = 0;

  // Logs the step even when it fails. The failure is spent on first use, so later calls of the
  // same kind, such as those of the clean-up, reach the system.
  static bool Fails(const std::string& what) {
    log.push_back(what);
    if (what != failing) return false;
    failing.clear();
    errno = failWith;
    return true;
  }
  static int Open(const char* path, int flags, mode_t mode) {
    const bool folder = flags & O_DIRECTORY;
    const std::string what = folder ? "open folder" : flags & O_CREAT ? "create" : "open";
    if (Fails(what)) return -1;
    if (flags & O_CREAT) createdWith = mode;
    const int fd = ::open(path, flags, mode);
    if (folder) folders.insert(fd);
    return fd;
  }
  static ssize_t Write(int fd, const void* data, size_t size) { return Fails("write") ? -1 : ::write(fd, data, size); }
  static int Fsync(int fd) { return Fails(folders.count(fd) ? "fsync folder" : "fsync") ? -1 : ::fsync(fd); }
  static int Fchmod(int fd, mode_t mode) { return Fails("fchmod") ? -1 : ::fchmod(fd, mode); }
  static int Close(int fd) {
    // Descriptor numbers are used again: a stale entry would log a later file's flush as "fsync
    // folder".
    folders.erase(fd);
    // A close told as failed still closes the descriptor, so that none leaks.
    if (Fails("close")) {
      ::close(fd);
      return -1;
    }
    return ::close(fd);
  }
  static int Rename(const char* from, const char* to) { return Fails("rename") ? -1 : ::rename(from, to); }

  // The entries are matched by position and must follow the order of the members of SystemCalls.
  static constexpr safefile::SystemCalls kCalls{Open, Write, Fsync, Fchmod, Close, Rename};
  Recorder(std::string fail = {}, int error = 0) {
    log.clear();
    folders.clear();
    failing = std::move(fail);
    failWith = error;
    safefile::SetCallsForTesting(&kCalls);
  }
  ~Recorder() { safefile::SetCallsForTesting(nullptr); }
};

TEST(SafeFile, ANewFileGetsTheUmasksPermissionsAndAReplacedFileKeepsItsOwn) {
  Folder f;
  // The umask belongs to the whole process, so it is put back at the end.
  const mode_t before = ::umask(027);
  struct Case {
    const char* name;
    std::optional<mode_t> existing, asked;
    mode_t expected;
  };
  // A new file gets 0666 less 027, which is 0640. The replaced 0604 shows that the umask does not
  // touch a kept mode: creation leaves 0600, and the fchmod in Commit brings back 0604.
  for (const Case& c : {Case{"new", std::nullopt, std::nullopt, 0640}, Case{"kept", 0604, std::nullopt, 0604},
                        Case{"asked new", std::nullopt, 0600, 0600}, Case{"asked over", 0644, 0600, 0600}}) {
    SCOPED_TRACE(c.name);
    const std::string path = f.file(c.name);
    if (c.existing) Put(path, "old", *c.existing);
    safefile::Options o;
    o.mode = c.asked;
    Recorder rec;
    const safefile::Result r = safefile::WriteFile(path, "new bytes", o);
    EXPECT_TRUE(r) << r.Text();
    // Not even the temporary file is ever more open than the file will be.
    EXPECT_EQ(Recorder::createdWith & ~mode_t{027} & ~c.expected & 077, 0u);
    EXPECT_EQ(Read(path), "new bytes");
    EXPECT_EQ(ModeOf(path), c.expected);
  }
  ::umask(before);
  EXPECT_EQ(Names(f.path), (std::vector<std::string>{"asked new", "asked over", "kept", "new"}));
}

TEST(SafeFile, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  Folder f;
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable);
    Recorder rec;
    safefile::Options o;
    o.durable = durable;
    ASSERT_TRUE(safefile::WriteFile(f.file("a.txt"), "bytes", o));
    // The second open is Commit opening the temporary file again by name after closing the written
    // descriptor. The lookups made before creating do not go through the table, so replacing a.txt
    // in the second round logs nothing more.
    const std::vector<std::string> expected =
        durable ? std::vector<std::string>{"create", "write", "close", "open", "fchmod", "fsync", "close", "rename",
                                           "open folder", "fsync folder", "close"}
                : std::vector<std::string>{"create", "write", "close", "open", "fchmod", "close", "rename"};
    EXPECT_EQ(Recorder::log, expected);
  }
}

TEST(SafeFile, AFailedStepKeepsTheOldFileAndSaysWhichErrorStoppedIt) {
  Folder f;
  const std::string path = f.file("data.csv");
  Put(path, "old", 0640);
  struct Case {
    const char* step;
    int error;
  };
  // An EEXIST would not do for "create": the writer answers it with another name, and that second
  // try would succeed. "close" hits the first close, that of the written descriptor.
  for (const Case& c : {Case{"create", EACCES}, Case{"write", ENOSPC}, Case{"close", EDQUOT}, Case{"open", EMFILE},
                        Case{"fchmod", EPERM}, Case{"fsync", EIO}, Case{"rename", EXDEV}}) {
    SCOPED_TRACE(c.step);
    Recorder rec(c.step, c.error);
    const safefile::Result r = safefile::WriteFile(path, "new", {});
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.Text(), std::strerror(c.error));
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), 0640u);
    // The temporary file is gone as well.
    EXPECT_EQ(Names(f.path), std::vector<std::string>{"data.csv"});
  }
  // Only the folder's flush comes after the rename: the new file is in place, and the error is still told.
  Recorder rec("fsync folder", EIO);
  EXPECT_EQ(safefile::WriteFile(path, "new", {}).error, EIO);
  EXPECT_EQ(Read(path), "new");
}

TEST(SafeFile, AFullDiskFailsWithNoSpaceAndKeepsTheOldFile) {
  MountedFolder disk;
  ASSERT_TRUE(disk.ok()) << disk.why.toStdString();
  const std::string path = disk.file("image.png").toStdString();
  Put(path, "the old picture");
  ASSERT_TRUE(disk.fill());
  // No Recorder here: the error comes from the file system itself.
  const safefile::Result r = safefile::WriteFile(path, std::string(64 * 1024, 'x'));
  EXPECT_EQ(r.error, ENOSPC);
  EXPECT_EQ(Read(path), "the old picture");
  EXPECT_EQ(disk.names(), QStringList{"image.png"});
}

TEST(SafeFile, RefusesWhatIsNoFileToReplace) {
  Folder f;
  fs::create_directory(f.file("sub"));
  // A folder is refused before a temporary file is made, and so is the empty path; in the missing
  // folder it is creating the temporary file that fails.
  EXPECT_EQ(safefile::WriteFile(f.file("sub"), "x").error, EISDIR);
  EXPECT_EQ(safefile::WriteFile(f.file("missing/a.txt"), "x").error, ENOENT);
  EXPECT_EQ(safefile::WriteFile("", "x").error, ENOENT);
}

TEST(SafeFile, WritingThroughALinkReplacesTheFileItNamesOrTheLinkWhenAsked) {
  Folder f;
  Put(f.file("real.txt"), "old", 0600);
  fs::create_symlink("real.txt", f.file("link.txt"));
  ASSERT_TRUE(safefile::WriteFile(f.file("link.txt"), "new"));
  EXPECT_TRUE(fs::is_symlink(f.file("link.txt")));
  EXPECT_EQ(Read(f.file("real.txt")), "new");
  EXPECT_EQ(ModeOf(f.file("real.txt")), 0600u);
  // Or the link itself.
  safefile::Options replaceLink;
  replaceLink.followLinks = false;
  ASSERT_TRUE(safefile::WriteFile(f.file("link.txt"), "newer", replaceLink));
  EXPECT_FALSE(fs::is_symlink(f.file("link.txt")));
  // Read follows links, so only together with the check above does this show that the link became
  // a file of its own.
  EXPECT_EQ(Read(f.file("link.txt")), "newer");
  EXPECT_EQ(Read(f.file("real.txt")), "new");
}

TEST(SafeFile, AWriterByNameMayPutItsOwnFileInTheTemporaryPlace) {
  Folder f;
  const std::string path = f.file("stack.fits");
  Put(path, "old", 0640);
  {
    safefile::Replacement r(path);
    ASSERT_TRUE(r.Started());
    // Libraries that choose a format by the name see the target's extension.
    EXPECT_EQ(fs::path(r.TemporaryPath()).extension(), ".fits");
    // The same folder keeps the final rename within one file system.
    EXPECT_EQ(fs::path(r.TemporaryPath()).parent_path(), fs::path(f.path));
    // A new file in its place, as a library that writes its own temporary file and renames it does.
    Put(f.file("other"), "written by the library", 0600);
    // The descriptor of r now refers to a file without a name. Commit opens the path again, so the
    // library's file is the one that goes from 0600 to 0640.
    ASSERT_EQ(::rename(f.file("other").c_str(), r.TemporaryPath().c_str()), 0);
    ASSERT_TRUE(r.Commit());
  }
  EXPECT_EQ(Read(path), "written by the library");
  EXPECT_EQ(ModeOf(path), 0640u);
  {
    // One that is not committed goes without a trace.
    safefile::Replacement r(path);
    ASSERT_TRUE(r.Write("half", 4));
  }
  EXPECT_EQ(Read(path), "written by the library");
  EXPECT_EQ(Names(f.path), std::vector<std::string>{"stack.fits"});
}

}  // namespace
