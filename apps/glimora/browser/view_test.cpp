// The browser view headless on temporary folders, with the real thumbnail thread and folder worker: listing,
// sorting, keeping in step with the disk, the clipboard's files, deleting and dropping, and the drawing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "browser/browse_view.h"
#include "i18n/i18n.h"
#include "browser/cache.h"
#include "browser/files.h"
#include "browser/fixtures.h"
#include "browser/module.h"
#include "platform/clipboard.h"
#include "platform/display_list.h"
#include "platform/gdi.h"
#include "platform/message.h"
#include "platform/shellops.h"
#include "shell/ids.h"
#include "testing/pump.h"
#include "widgets/msgbox.h"

using glimora_testing::PumpUntil;

using namespace browse;
using namespace bids;

namespace {

struct BrowserFixture : ::testing::Test {
  QTemporaryDir dir;
  std::string a, b, c;
  std::optional<std::string> selected;  // what the folders pane would give
  CBrowseView* view = nullptr;
  MemoryClipboard clipboard;
  ScopedMessageBoxes boxes;

  void SetUp() override {
    a = dir.path().toStdString() + "/a/";
    b = dir.path().toStdString() + "/b/";
    c = dir.path().toStdString() + "/c/";
    for (const std::string& f : {a, b, c}) ::mkdir(f.c_str(), 0755);
    SetClipboard(&clipboard);
    i18n_load(GLIMORA_LANG_SOURCE, "en");
    InitOptions o;
    o.cacheFolder = dir.path().toStdString() + "/cache/";
    o.fileTypeFilter = [](WStringView e) { return EqualsNoCase(e, u"png") || EqualsNoCase(e, u"jpg") || EqualsNoCase(e, u"tif"); };
    ASSERT_TRUE(InitBrowse(o));
    SetDriveClassifier([](const std::string&) { return true; });
    TheModule().selectedFolder = [this] { return selected; };
  }
  void TearDown() override {
    delete view;
    StopBrowse();
    TheModule().selectedFolder = nullptr;
    SetDriveClassifier(nullptr);
    SetClipboard(nullptr);
  }
  void picture(const std::string& path, int w, int h, QColor col = QColor(60, 140, 200)) {
    ASSERT_TRUE(browse_fixtures::Save(path, browse_fixtures::Picture(w, h, col)));
  }
  // The view made as its frame makes it, listing `folder` once every thumbnail is in.
  void open(const std::string& folder) {
    selected = folder;
    view = new CBrowseView;
    view->resize(500, 400);
    view->show();
    view->OnInitialUpdate();
    waitListed();
  }
  // Until a pass is complete and the view has handled its end (which may sort and start another pass).
  void waitListed() {
    auto listed = [this] {
      return view->Ready() && view->PassComplete() &&
             std::all_of(view->Items().begin(), view->Items().end(), [](const ItemPtr& i) { return i->Done(); });
    };
    for (int round = 0; round < 100; ++round) {
      ASSERT_TRUE(PumpUntil(listed));
      // The thread posts the end of its pass before it lets go of the list's lock.
      { std::lock_guard<std::mutex> l(TheModule().list.lock); }
      if (MessageQueue::Instance().Pending() == 0 && listed()) return;
      ASSERT_TRUE(PumpUntil([] { return MessageQueue::Instance().Pending() == 0; }));
    }
    FAIL() << "the list never settled";
  }
  void go(const std::string& folder) {
    selected = folder;
    view->SendMessage(kMsgChangeCurrentFolder, 0, 0);
    waitListed();
  }
  void rescan() {
    view->Rescan();
    ASSERT_TRUE(PumpUntil([this] { return !view->Checking(); }));
    waitListed();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const ItemPtr& i : view->Items()) out.push_back(i->Name());
    return out;
  }
  bool enabled(UINT id) {
    CCmdUI ui(id);
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui.enabled.value_or(false);
  }
  void command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
  void select(std::initializer_list<int> which) {
    for (const ItemPtr& i : view->Items()) i->SetSelected(false);
    for (int k : which) view->Items()[static_cast<size_t>(k)]->SetSelected(true);
  }
  static bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
  }
};

}  // namespace

TEST_F(BrowserFixture, BrowserViewListsSortsAndFollowsTheDisk) {
  picture(a + "wide.png", 200, 100);
  picture(a + "tall.jpg", 100, 200);
  picture(a + "big.png", 150, 150);
  std::ofstream(a + "notes.txt") << "x";
  selected = a;
  view = new CBrowseView;
  view->resize(500, 400);
  view->show();
  view->OnInitialUpdate();
  // The sort commands wait for the first complete pass.
  EXPECT_FALSE(enabled(kCmdSortSize));
  waitListed();
  EXPECT_TRUE(enabled(kCmdSortSize));
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "tall.jpg", "wide.png"}));
  command(kCmdSortSize);
  waitListed();
  EXPECT_EQ(names(), (std::vector<std::string>{"tall.jpg", "wide.png", "big.png"}));
  command(kCmdDescending);
  waitListed();
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "wide.png", "tall.jpg"}));
  command(kCmdAscending);
  waitListed();
  // Sorted by a size, the list is sorted again once the thumbnails of a new file tell its size.
  picture(a + "small.png", 20, 20);
  rescan();
  EXPECT_EQ(names(), (std::vector<std::string>{"small.png", "tall.jpg", "wide.png", "big.png"}));

  // By name, a new file joins the end; the next sort command sorts though its key is current.
  command(kCmdSortName);
  waitListed();
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "small.png", "tall.jpg", "wide.png"}));
  picture(a + "new.png", 20, 20);
  rescan();
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "small.png", "tall.jpg", "wide.png", "new.png"}));
  command(kCmdSortName);
  waitListed();
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "new.png", "small.png", "tall.jpg", "wide.png"}));

  // A changed file gets new thumbnails, a deleted one leaves the list.
  const std::vector<uint8_t> before = view->Items()[0]->thumbs.largeRows;
  picture(a + "big.png", 150, 150, Qt::red);
  struct stat st {};
  ::stat((a + "big.png").c_str(), &st);
  const struct timespec later[2] = {{st.st_mtim.tv_sec + 3, 0}, {st.st_mtim.tv_sec + 3, 0}};
  utimensat(AT_FDCWD, (a + "big.png").c_str(), later, 0);
  ::unlink((a + "tall.jpg").c_str());
  rescan();
  EXPECT_EQ(names(), (std::vector<std::string>{"big.png", "new.png", "small.png", "wide.png"}));
  EXPECT_NE(view->Items()[0]->thumbs.largeRows, before);

  // The status panes.
  select({3});
  EXPECT_EQ(view->StatusCountText(), u"4/4");
  EXPECT_EQ(view->StatusNameText(), u"wide.png");
  EXPECT_EQ(view->StatusSizeText().substr(0, 3), u"200");
  // An empty folder, then none at all: nothing to paste into.
  go(c);
  EXPECT_TRUE(view->Items().empty());
  clipboard.SetFiles({Utf8ToW(a + "wide.png")}, false);
  EXPECT_TRUE(enabled(ids::kCmdEditPaste));
  selected = std::nullopt;
  view->SendMessage(kMsgChangeCurrentFolder, 0, 0);
  EXPECT_TRUE(view->Items().empty());
  EXPECT_FALSE(enabled(ids::kCmdEditPaste));
}

TEST_F(BrowserFixture, BrowserViewCopiesCutsAndLinksThroughTheClipboard) {
  picture(a + "1.png", 40, 30);
  picture(a + "2.png", 40, 30);
  picture(b + "2.png", 10, 10);
  open(a);
  EXPECT_FALSE(enabled(ids::kCmdEditCopy));
  command(ids::kCmdSelectAll);
  ASSERT_TRUE(enabled(ids::kCmdEditCopy));
  command(ids::kCmdEditCopy);
  auto files = clipboard.GetFiles();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->first, (std::vector<WString>{Utf8ToW(a + "1.png"), Utf8ToW(a + "2.png")}));
  EXPECT_FALSE(files->second);
  EXPECT_TRUE(enabled(kCmdPasteShortcut));  // copied files can be linked

  // Paste into b: 2.png is there already and the question is answered No.
  go(b);
  boxes.boxes.answers = {IDNO};
  command(ids::kCmdEditPaste);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"2.png"), WString::npos);
  EXPECT_TRUE(exists(b + "1.png"));
  struct stat st {};
  ::stat((b + "2.png").c_str(), &st);
  EXPECT_LT(st.st_size, 400);  // still the small one
  EXPECT_TRUE(clipboard.GetFiles());  // a copy leaves the clipboard as it was
  command(kCmdPasteShortcut);
  EXPECT_TRUE(exists(b + "1.png.lnk"));
  // What was pasted joins the end at the next rescan.
  EXPECT_EQ(names(), (std::vector<std::string>{"2.png"}));
  rescan();
  std::vector<std::string> listed = names();
  EXPECT_EQ(listed.front(), "2.png");
  std::sort(listed.begin() + 1, listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"2.png", "1.png", "1.png.lnk", "2.png.lnk"}));

  // Cut in a, paste in c: moved, and the clipboard emptied.
  go(a);
  command(ids::kCmdSelectAll);
  command(ids::kCmdEditCut);
  EXPECT_FALSE(enabled(kCmdPasteShortcut));  // nothing to link after a cut
  go(c);
  command(ids::kCmdEditPaste);
  EXPECT_TRUE(exists(c + "1.png"));
  EXPECT_FALSE(exists(a + "1.png"));
  EXPECT_FALSE(clipboard.GetFiles());
  EXPECT_FALSE(enabled(ids::kCmdEditPaste));
}

// Files another program adds to the listed folder, or removes from it, show without a command: the folder is
// watched (the rescan timer is stopped here, so that only the watch can show them).
TEST_F(BrowserFixture, FilesAddedOrRemovedOutsideShowByThemselves) {
  picture(a + "1.png", 30, 30);
  picture(a + "2.png", 30, 30);
  open(a);
  ASSERT_EQ(names(), (std::vector<std::string>{"1.png", "2.png"}));
  view->KillTimer(kTimerRescan);
  picture(a + "3.png", 30, 30);
  EXPECT_TRUE(PumpUntil([this] { return view->Items().size() == 3; }, 8000)) << "the added file did not show";
  waitListed();
  ::unlink((a + "1.png").c_str());
  EXPECT_TRUE(PumpUntil([this] { return view->Items().size() == 2; }, 8000)) << "the removed file did not go";
  waitListed();
  EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "3.png"}));
}

// Properties asks the desktop's file manager; without one the browser shows the file's own properties, and says
// why when there are none to show.
TEST_F(BrowserFixture, PropertiesWithoutAFileManagerShowTheFilesOwn) {
  picture(a + "cells.png", 40, 30);
  picture(a + "gone.png", 20, 20);
  open(a);
  RecordingShellOps shell;
  SetShellOps(&shell);
  select({0});
  command(kCmdProperties);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_TRUE(boxes.boxes.shown.empty());  // the file manager showed them
  shell.answer = false;
  command(kCmdProperties);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  const WString& own = boxes.boxes.shown[0].text;
  EXPECT_EQ(boxes.boxes.shown[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  struct stat st {};
  ::stat((a + "cells.png").c_str(), &st);
  for (const WString& part : {WString(u"cells.png"), i18n_format(i18n_string("ids_propbytes"), {Utf8ToW(std::to_string(st.st_size))}),
                              i18n_format(i18n_string("ids_propimagesize"), {u"40", u"30", u"24"}),
                              WString(i18n_string("ids_propmodified"))})
    EXPECT_NE(own.find(part), WString::npos) << WToUtf8(own) << " lacks " << WToUtf8(part);
  // A file gone behind the browser's back: why nothing can be shown.
  select({1});
  ::unlink((a + "gone.png").c_str());
  command(kCmdProperties);
  SetShellOps(nullptr);
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_NE(boxes.boxes.shown[1].text.find(u"(ENOENT)"), WString::npos) << WToUtf8(boxes.boxes.shown[1].text);
}

// A folder copied elsewhere (a file manager's copy) and pasted into one of its own folders is refused with the
// reason; nothing is written.
TEST_F(BrowserFixture, PastingAFolderIntoItsOwnFolderIsRefusedAndSaysWhy) {
  const std::string sub = a + "sub/";
  ::mkdir(sub.c_str(), 0755);
  picture(a + "1.png", 30, 30);
  open(sub);
  clipboard.SetFiles({Utf8ToW(a.substr(0, a.size() - 1))}, false);
  command(ids::kCmdEditPaste);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  const WString& told = boxes.boxes.shown[0].text;
  EXPECT_TRUE(told.starts_with(i18n_string("ids_browsecopyfail")));
  EXPECT_NE(told.find(i18n_string("ids_browseintoitself")), WString::npos) << WToUtf8(told);
  EXPECT_EQ(QDir(QString::fromStdString(sub)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

TEST_F(BrowserFixture, BrowserViewDeletesAndReportsWhatFailed) {
  for (const char* n : {"1.png", "2.png", "3.png", "4.png"}) picture(a + n, 30, 30);
  picture(b + "t.png", 30, 30);
  ASSERT_EQ(::symlink((b + "t.png").c_str(), (a + "5.png").c_str()), 0);
  open(a);
  ASSERT_EQ(view->Items().size(), 5u);
  // Two to the trash; one of them was removed behind the browser's back and is reported, the other goes.
  select({0, 1});
  ::unlink((a + "2.png").c_str());
  command(ids::kCmdEditClear);
  EXPECT_FALSE(exists(a + "1.png"));
  EXPECT_EQ(names(), (std::vector<std::string>{"3.png", "4.png", "5.png"}));
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, CBrowseView::FailureText("ids_browsedeletefail", FileOpResult{{}, {{a + "2.png", ENOENT}}, false}));
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"2.png"), WString::npos);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"(ENOENT)"), WString::npos);  // the system's own reason too
  // Shift+Delete asks first: No keeps the file, Yes deletes it for good. A link goes as the link.
  select({0, 2});
  boxes.boxes.answers = {IDNO, IDYES};
  QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_TRUE(exists(a + "3.png"));
  QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_FALSE(exists(a + "3.png"));
  EXPECT_FALSE(exists(a + "5.png"));
  EXPECT_TRUE(exists(b + "t.png"));
  EXPECT_EQ(names(), (std::vector<std::string>{"4.png"}));
}

TEST_F(BrowserFixture, BrowserViewPerformsDropsAfterTheDropCall) {
  picture(b + "d.png", 30, 30);
  picture(b + "e.png", 30, 30);
  picture(a + "e.png", 20, 20);
  open(a);
  // The drop's block as the drop target posts it, handled as message 1135 with the effect.
  auto drop = [&](std::vector<std::string> paths, int effect) {
    view->PostMessage(kMsgPerformDrop, 0, effect, MakePayload(DroppedFiles{a, std::move(paths)}));
    PumpUntil([] { return MessageQueue::Instance().Pending() == 0; });
  };
  drop({b + "d.png"}, 1);
  EXPECT_TRUE(exists(a + "d.png"));
  EXPECT_TRUE(exists(b + "d.png"));
  // A move onto a name that is taken asks first; Yes replaces.
  boxes.boxes.answers = {IDYES};
  drop({b + "e.png", b + "gone.png"}, 2);
  EXPECT_FALSE(exists(b + "e.png"));
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);  // the question, then what failed
  EXPECT_NE(boxes.boxes.shown[1].text.find(u"gone.png"), WString::npos);
  drop({b + "d.png"}, 4);
  EXPECT_TRUE(exists(a + "d.png.lnk"));
  drop({b + "d.png"}, 0);  // no effect: nothing
  EXPECT_EQ(boxes.boxes.shown.size(), 2u);
}

TEST_F(BrowserFixture, BrowserViewDrawsCellsAsTheLayoutGivesThem) {
  picture(a + "x.png", 200, 100);
  picture(a + "y.png", 50, 40);
  open(a);
  select({1});
  DisplayList list;
  CDC dc(&list);
  view->DrawBrowseItems(dc, RECT{0, 0, 500, 400});
  std::vector<const DrawOp*> images, texts, fills;
  for (const DrawOp& o : list.ops) {
    if (o.kind == DrawKind::Image) images.push_back(&o);
    if (o.kind == DrawKind::Text) texts.push_back(&o);
    if (o.kind == DrawKind::FillRect) fills.push_back(&o);
  }
  ASSERT_EQ(images.size(), 2u);
  // Large cells of 112 × 136: a 96 × 48 thumbnail centred in the 96 box at the margin, the name in the band.
  EXPECT_EQ(images[0]->points[0], QPointF(8, 8 + 24));
  EXPECT_EQ(images[0]->points[1], QPointF(8 + 96, 8 + 24 + 48));
  EXPECT_EQ(images[1]->points[0], QPointF(112 + 8 + 23, 8 + 28));  // 50 × 40 kept as it is
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1]->text, u"y.png");
  EXPECT_EQ(texts[1]->points[0], QPointF(112 + 8, 136 - 24 - 8));
  ASSERT_EQ(fills.size(), 1u);  // the selected cell, shrunk by the margin
  EXPECT_EQ(fills[0]->points[0], QPointF(120, 8));
  // The small layout: the 32 box at the left, the name beside it.
  command(kCmdSmallIcons);
  list.clear();
  view->DrawBrowseItems(dc, RECT{0, 0, 500, 400});
  for (const DrawOp& o : list.ops)
    if (o.kind == DrawKind::Image) {
      EXPECT_EQ(o.points[0], QPointF(6, 6 + 8));  // 32 × 16
      break;
    }
  command(kCmdLargeIcons);
}

TEST_F(BrowserFixture, BrowserViewHandsItsFilesToTheJobsRegisteredOnIt) {
  picture(a + "1.png", 30, 30);
  picture(a + "2.png", 30, 30);
  picture(b + "t.png", 30, 30);
  ASSERT_EQ(::symlink((b + "t.png").c_str(), (a + "3.png").c_str()), 0);
  open(a);
  // Until an area registers the job, its command is disabled here and goes nowhere else.
  EXPECT_FALSE(enabled(kCmdStitch));
  std::vector<std::vector<std::string>> runs;
  RegisterBrowseCommand(kCmdStitch, {[](const CBrowseView& v) { return v.JobFiles().size() >= 2; },
                                     [&](CBrowseView& v) { runs.push_back(v.JobFiles()); }});
  // One selected item: every file goes; two: those two, a link as its target.
  select({0});
  ASSERT_TRUE(enabled(kCmdStitch));
  command(kCmdStitch);
  select({1, 2});
  command(kCmdStitch);
  RegisterBrowseCommand(kCmdStitch, {});
  EXPECT_FALSE(enabled(kCmdStitch));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{a + "1.png", a + "2.png", b + "t.png"}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{a + "2.png", b + "t.png"}));
}
