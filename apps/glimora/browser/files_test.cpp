// The browser's file services on temporary folders: the listing with links and odd names, the change check,
// links made as shortcuts, and the file operations with what they report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

#include "browser/cache.h"
#include "browser/files.h"
#include "browser/fixtures.h"
#include "browser/thumbs.h"

using namespace browse;

namespace {

struct Folder : ::testing::Test {
  QTemporaryDir dir;
  std::string a, b;  // two folders, each with a trailing separator
  void SetUp() override {
    a = dir.path().toStdString() + "/a/";
    b = dir.path().toStdString() + "/b/";
    ::mkdir(a.c_str(), 0755);
    ::mkdir(b.c_str(), 0755);
    SetFileTypeFilter([](WStringView e) { return EqualsNoCase(e, u"png") || EqualsNoCase(e, u"jpg") ? 1 : 0; });
  }
  void TearDown() override { SetFileTypeFilter(nullptr); }
  static void text(const std::string& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }
  static std::string read(const std::string& p) {
    std::vector<uint8_t> b;
    ReadWholeFile(p, b);
    return std::string(b.begin(), b.end());
  }
  static bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
  }
  static std::vector<std::string> names(const std::string& folder) {
    std::vector<Listed> l;
    ScanFolder(folder, l);
    std::vector<std::string> out;
    for (const Listed& x : l) out.push_back(NameOf(x.path) + (x.target ? " -> " + *x.target : ""));
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(Folder, ListsOpenableFilesAndLinksToThem) {
  text(a + "one.png", "x");
  text(a + "TWO.JPG", "x");
  text(a + "notes.txt", "x");
  text(a + "noext", "x");
  text(a + "odd\xFF.png", "x");  // no UTF-8, still listed
  ::mkdir((a + "sub.png").c_str(), 0755);
  text(b + "far.jpg", "x");
  text(b + "far.txt", "x");
  ASSERT_EQ(::symlink((b + "far.jpg").c_str(), (a + "far.jpg.lnk").c_str()), 0);
  ASSERT_EQ(::symlink((b + "far.txt").c_str(), (a + "text.png").c_str()), 0);  // the target's type decides
  ASSERT_EQ(::symlink((b + "nothing.jpg").c_str(), (a + "broken.jpg").c_str()), 0);
  ASSERT_EQ(::symlink(b.c_str(), (a + "folder.png").c_str()), 0);
  char* real = realpath(b.c_str(), nullptr);
  const std::string target = std::string(real) + "/far.jpg";
  std::free(real);
  EXPECT_EQ(names(a), (std::vector<std::string>{"TWO.JPG", "far.jpg.lnk -> " + target, "odd\xFF.png", "one.png"}));
  std::string t;
  EXPECT_EQ(IsOpenableFile(a + "far.jpg.lnk", &t), -1);
  EXPECT_EQ(t, target);
  EXPECT_EQ(IsOpenableFile(a + "one.png", nullptr), 1);
  EXPECT_EQ(IsOpenableFile(a + "broken.jpg", nullptr), 0);
  // Names already listed are left out; a folder that cannot be read lists nothing.
  std::vector<Listed> fresh;
  const std::vector<std::string> known = {"one.png", "TWO.JPG", "odd\xFF.png"};
  ASSERT_TRUE(ScanFolder(a, fresh, &known));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(NameOf(fresh[0].path), "far.jpg.lnk");
  EXPECT_FALSE(ScanFolder(a + "missing/", fresh));
  ::unlink((a + "odd\xFF.png").c_str());  // a name the temporary folder's clean-up cannot spell
}

TEST_F(Folder, FileTypesFollowTheFilterOrTheLibrary) {
  EXPECT_TRUE(IsOpenableType(u"PNG"));
  EXPECT_FALSE(IsOpenableType(u"tif"));  // switched off in the application's table
  SetFileTypeFilter(nullptr);
  EXPECT_TRUE(IsOpenableType(u"tif"));
  EXPECT_FALSE(IsOpenableType(u"lnk"));
  EXPECT_GE(GetFileTypeIndex("/x/a.TIF"), 0);
  EXPECT_EQ(GetFileTypeIndex("/x/a.tif"), GetFileTypeIndex("/x/b.tif"));
  EXPECT_NE(GetFileTypeIndex("/x/a.png"), GetFileTypeIndex("/x/a.tif"));
  EXPECT_EQ(GetFileTypeIndex("/x/noext"), -1);
  EXPECT_EQ(GetFileTypeIndex("/x.y/noext"), -1);  // a dot of the folder is no extension
}

TEST_F(Folder, ChangeCheckSeesChangedGoneAndRetargetedFiles) {
  SetCacheFolder(dir.path().toStdString() + "/cache/");
  SetDriveClassifier([](const std::string&) { return true; });
  const std::string img = a + "p.png";
  ASSERT_TRUE(browse_fixtures::Save(img, browse_fixtures::Picture(40, 30, Qt::blue)));
  struct stat st {};
  ASSERT_EQ(::stat(img.c_str(), &st), 0);
  const FileTime stored{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  EXPECT_EQ(CheckFileChanged(img, std::nullopt, FileTime{}).verdict, kUnchanged);  // not looked at yet
  EXPECT_EQ(CheckFileChanged(img, std::nullopt, stored).verdict, kUnchanged);
  // Changed: the cache file goes with it.
  WriteThumbnailCache(img, LoadFileThumbnails(img, ThumbnailOptions{}));
  const std::string cacheFile = *GetThumbnailCachePath(img);
  ASSERT_TRUE(exists(cacheFile));
  const struct timespec later[2] = {{st.st_mtim.tv_sec + 5, 0}, {st.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, img.c_str(), later, 0), 0);
  EXPECT_EQ(CheckFileChanged(img, std::nullopt, stored).verdict, kChanged);
  EXPECT_FALSE(exists(cacheFile));
  // A link that points elsewhere now, and one whose target went.
  text(b + "1.jpg", "1");
  text(b + "2.jpg", "2");
  const std::string link = a + "l.jpg";
  ASSERT_EQ(::symlink((b + "1.jpg").c_str(), link.c_str()), 0);
  const std::string one = *ResolveShortcut(link);
  EXPECT_EQ(CheckFileChanged(link, one, FileTime{1, 0}).verdict, kChanged);  // the target's time moved on
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink((b + "2.jpg").c_str(), link.c_str()), 0);
  const ChangeCheck c = CheckFileChanged(link, one, FileTime{1, 0});
  EXPECT_EQ(c.verdict, kChanged);
  EXPECT_EQ(NameOf(c.newTarget.value_or("")), "2.jpg");
  ::unlink((b + "2.jpg").c_str());
  EXPECT_EQ(CheckFileChanged(link, *c.newTarget, FileTime{1, 0}).verdict, kGone);
  ::unlink(img.c_str());
  EXPECT_EQ(CheckFileChanged(img, std::nullopt, stored).verdict, kGone);
  SetDriveClassifier(nullptr);
  SetCacheFolder({});
}

TEST_F(Folder, ShortcutsAreLinksNamedAfterTheirTarget) {
  text(b + "photo.jpg", "photo");
  text(b + "a.lnk", "a");
  std::vector<std::string> asked;
  Answer answer = Answer::No;
  const AskReplace ask = [&](const std::string& name) {
    asked.push_back(name);
    return answer;
  };
  EXPECT_EQ(CreateShortcut(a, b + "photo.jpg", ask), 1);
  EXPECT_EQ(read(a + "photo.jpg.lnk"), "photo");
  EXPECT_EQ(CreateShortcut(a, b + "a.lnk", ask), 1);
  EXPECT_TRUE(exists(a + "a.lnk"));
  EXPECT_TRUE(asked.empty());
  // A name that is taken is asked about: No declines, Cancel stops, Yes replaces.
  text(a + "x.jpg.lnk", "old");
  text(b + "x.jpg", "new");
  int error = -1;
  EXPECT_EQ(CreateShortcut(a, b + "x.jpg", ask, &error), -1);
  EXPECT_EQ(error, 0);
  answer = Answer::Cancel;
  EXPECT_EQ(CreateShortcut(a, b + "x.jpg", ask), 0);
  EXPECT_EQ(read(a + "x.jpg.lnk"), "old");
  answer = Answer::Yes;
  EXPECT_EQ(CreateShortcut(a, b + "x.jpg", ask), 1);
  EXPECT_EQ(read(a + "x.jpg.lnk"), "new");
  EXPECT_EQ(asked, (std::vector<std::string>{"x.jpg.lnk", "x.jpg.lnk", "x.jpg.lnk"}));
  // Linking a link into its own folder would replace what it points to: refused without a question.
  EXPECT_EQ(CreateShortcut(b, b + "a.lnk", ask, &error), -1);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(read(b + "a.lnk"), "a");
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(CreateShortcut(a, "noslash", ask), -1);
}

TEST_F(Folder, DeleteGoesToTheTrashOrForGoodAndReportsWhatFailed) {
  text(a + "t.png", "t");
  text(a + "g.png", "g");
  text(b + "target.png", "target");
  ASSERT_EQ(::symlink((b + "target.png").c_str(), (a + "l.png").c_str()), 0);
  FileOpResult r = DeleteFiles({a + "t.png", a + "l.png", a + "missing.png"}, true);
  EXPECT_EQ(r.done, (std::vector<std::string>{a + "t.png", a + "l.png"}));
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, ENOENT);
  EXPECT_FALSE(exists(a + "t.png"));
  EXPECT_FALSE(exists(a + "l.png"));
  EXPECT_EQ(read(b + "target.png"), "target");  // the link went, not its target
  const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
  EXPECT_TRUE(QDir(trash).exists("t.png"));
  r = DeleteFiles({a + "g.png"}, false);
  EXPECT_EQ(r.done.size(), 1u);
  EXPECT_FALSE(exists(a + "g.png"));
  EXPECT_FALSE(QDir(trash).exists("g.png"));

  // No trash can be made (the data folder lies below a plain file): the file stays where it was, reported,
  // and nothing lands beside the current folder.
  text(a + "stay.png", "s");
  text(b + "plain", "p");
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  const QString cwd = QDir::currentPath();
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(b + "plain/data"));
  QDir::setCurrent(QString::fromStdString(b));
  r = DeleteFiles({a + "stay.png"}, true);
  qputenv("XDG_DATA_HOME", data);
  QDir::setCurrent(cwd);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, EXDEV);
  EXPECT_EQ(read(a + "stay.png"), "s");
  EXPECT_FALSE(exists(b + "files/stay.png"));
}

TEST_F(Folder, CopyAndMoveAskBeforeReplacingAndKeepTheRestDone) {
  text(a + "1.png", "one");
  text(a + "2.png", "two");
  text(a + "3.png", "three");
  text(b + "2.png", "old two");
  text(b + "3.png", "old three");
  ASSERT_EQ(::symlink((a + "1.png").c_str(), (a + "l.png").c_str()), 0);
  std::vector<Answer> answers = {Answer::No, Answer::Yes};
  const AskReplace ask = [&](const std::string&) {
    const Answer x = answers.front();
    answers.erase(answers.begin());
    return x;
  };
  FileOpResult r = TransferFiles({a + "1.png", a + "2.png", a + "3.png", a + "gone.png", a + "l.png"}, b, false, ask);
  EXPECT_EQ(read(b + "1.png"), "one");
  EXPECT_EQ(read(b + "2.png"), "old two");  // declined
  EXPECT_EQ(read(b + "3.png"), "three");    // replaced
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].path, a + "gone.png");
  EXPECT_EQ(r.failed[0].error, ENOENT);
  char buf[256] = {};
  ASSERT_GT(::readlink((b + "l.png").c_str(), buf, sizeof buf - 1), 0);  // a link is copied as the link
  EXPECT_EQ(std::string(buf), a + "1.png");
  EXPECT_TRUE(exists(a + "1.png"));

  // Into its own folder: a copy takes a free name, a move does nothing.
  r = TransferFiles({a + "1.png", a + "1.png"}, a, false, ask);
  EXPECT_EQ(read(a + "1 (2).png"), "one");
  EXPECT_EQ(read(a + "1 (3).png"), "one");
  r = TransferFiles({a + "2.png"}, a, true, ask);
  EXPECT_TRUE(r.failed.empty());
  EXPECT_EQ(read(a + "2.png"), "two");

  // A move that replaces, then a Cancel that stops before the rest.
  text(b + "4.png", "old four");
  text(a + "4.png", "four");
  text(a + "5.png", "five");
  answers = {Answer::Yes, Answer::Cancel};
  r = TransferFiles({a + "2.png", a + "4.png", a + "5.png"}, b, true, ask);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(exists(a + "2.png"));
  EXPECT_EQ(read(b + "2.png"), "two");
  EXPECT_EQ(read(b + "4.png"), "old four");
  EXPECT_TRUE(exists(a + "5.png"));
  // No folder to go to: every file fails.
  r = TransferFiles({a + "5.png"}, dir.path().toStdString() + "/none/", false, ask);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].error, ENOENT);
  // Nothing of the temporary names stays behind.
  for (const QString& n : QDir(QString::fromStdString(b)).entryList(QDir::Files | QDir::Hidden | QDir::System))
    EXPECT_FALSE(n.endsWith(".part")) << n.toStdString();
}

// A folder copied or moved into itself, or below itself, would copy into its own output until the path is too
// long: it is refused by the real paths, before anything is written, and the source stays as it was.
TEST_F(Folder, AFolderIsNeverCopiedOrMovedIntoItselfOrBelowIt) {
  const std::string sub = a + "sub/", deeper = sub + "deeper/";
  ::mkdir(sub.c_str(), 0755);
  ::mkdir(deeper.c_str(), 0755);
  text(sub + "1.png", "one");
  ASSERT_EQ(::symlink(sub.c_str(), (b + "to-sub").c_str()), 0);
  struct Case {
    const char* what;
    std::string target;
    bool move;
  } cases[] = {{"a copy into itself", sub, false},
               {"a copy into its sub-folder", deeper, false},
               {"a copy into its sub-folder by a link's path", b + "to-sub/deeper/", false},
               {"a move into its sub-folder", deeper, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileOpResult r = TransferFiles({a + "sub"}, c.target, c.move, nullptr);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, a + "sub");
    EXPECT_TRUE(r.failed[0].intoItself);
    EXPECT_TRUE(r.done.empty());
    EXPECT_EQ(names(deeper), std::vector<std::string>{});
    EXPECT_EQ(QDir(QString::fromStdString(deeper)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
    EXPECT_EQ(read(sub + "1.png"), "one");
  }
  // Beside itself is no copy into itself: the folder it lies in gives the copy a free name.
  const FileOpResult beside = TransferFiles({a + "sub"}, a, false, nullptr);
  EXPECT_TRUE(beside.failed.empty());
  EXPECT_EQ(read(a + "sub (2)/1.png"), "one");
}

// A copy that fails inside a folder keeps the system's own reason, not a stand-in.
TEST_F(Folder, AFailedFolderCopyKeepsTheSystemsReason) {
  const std::string sub = a + "sub/";
  ::mkdir(sub.c_str(), 0755);
  text(sub + "1.png", "one");
  ASSERT_EQ(::mkfifo((sub + "pipe").c_str(), 0644), 0);  // a file kind no copy makes
  const FileOpResult r = TransferFiles({a + "sub"}, b, false, nullptr);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_NE(r.failed[0].error, EIO);
  EXPECT_NE(r.failed[0].error, 0);
  EXPECT_FALSE(r.failed[0].intoItself);
  EXPECT_FALSE(exists(b + "sub"));  // the partial copy went
}

TEST(DropEffect, KeysChooseAsTheDesktopDoes) {
  struct Case {
    bool own, ctrl, shift, alt;
    int effect;
  } cases[] = {
      {false, false, false, false, 2}, {false, true, false, false, 1}, {false, true, true, false, 4},
      {false, false, false, true, 4},  {true, false, false, false, 0}, {true, true, false, false, 0},
      {true, true, true, false, 4},    {true, false, false, true, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(DropEffect(c.own, c.ctrl, c.shift, c.alt), c.effect) << c.own << c.ctrl << c.shift << c.alt;
}
