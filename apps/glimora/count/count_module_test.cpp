// The counts as the image view's commands run them on real images: the options dialog, the new count
// window, its options again, the result list with its selection and sorting, and its export read back.
#include "count/count_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "count/count_dialogs.h"
#include "count/count_ids.h"
#include "count/test_support.h"
#include "i18n/i18n.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "shell/undo.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"

using glimora_testing::PumpUntil;

namespace count {
namespace {

using namespace cids;

// The library, with its segmentation held while the gate is closed; it tells from which thread it was called.
class HeldLibrary final : public ISegmLibrary {
 public:
  explicit HeldLibrary(ISegmLibrary& real) : real_(real) {}
  void* Init(const void* dib, int mode) override {
    std::unique_lock<std::mutex> l(lock_);
    thread_ = std::this_thread::get_id();
    ++waiting;
    cv_.wait(l, [&] { return open_; });
    --waiting;
    l.unlock();
    return real_.Init(dib, mode);
  }
  int Cube(void* h, const IpexSegmParams& p, void* d) override { return real_.Cube(h, p, d); }
  int HistogramRgb(void* h, uint32_t* r, int* a, int* b, int* c) override { return real_.HistogramRgb(h, r, a, b, c); }
  int HistogramHsv(void* h, uint32_t* r, int* a, int* b, int* c) override { return real_.HistogramHsv(h, r, a, b, c); }
  int Binary(void* h, const IpexSegmParams& p, void* d) override { return real_.Binary(h, p, d); }
  int Pos(void* h, int x, int y, int n, int* a, int* b, int* c) override { return real_.Pos(h, x, y, n, a, b, c); }
  void* Param(void* h, const IpexSegmParams& p) override { return real_.Param(h, p); }
  std::vector<SegmResult> Result(void* h) override { return real_.Result(h); }
  void Fini(void* h) override { real_.Fini(h); }
  void Close() {
    std::lock_guard<std::mutex> l(lock_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> l(lock_);
      open_ = true;
    }
    cv_.notify_all();
  }
  std::thread::id Thread() {
    std::lock_guard<std::mutex> l(lock_);
    return thread_;
  }
  std::atomic<int> waiting{0};

 private:
  ISegmLibrary& real_;
  std::mutex lock_;  // guards open_, thread_
  std::condition_variable cv_;
  bool open_ = true;
  std::thread::id thread_;
};

class CountCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterCountArea();
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    ShippedMakerLibraries().IpexInit();
    SetShellOps(&shell);
    answerProgress();
  }
  void TearDown() override {
    SetCurrentUnitProvider(nullptr);
    SetModalAnswerer(nullptr);
    SetShellOps(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  CScopeView* open() {
    count_testing::Scene s;
    s.Standard();
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(s.dib), NewImageArgs{}));
    QCoreApplication::processEvents();
    return v;
  }
  // Runs the command; the answerer works the options dialog, the count's progress dialog is waited for (or
  // worked by `progress`).
  void command(CScopeView* v, UINT id, std::function<INT_PTR(CCountOptionsDlg&)> answer = {}) {
    answerProgress([&](CDialog& d) { return answer(dynamic_cast<CCountOptionsDlg&>(d)); });
    ::SendMessage(v->m_hWnd, WM_COMMAND, id, 0);
    answerProgress();
  }
  // From here on the progress dialogs are waited for (or worked by `progress`); any other dialog by `other`.
  void answerProgress(std::function<INT_PTR(CDialog&)> other = {}) {
    SetModalAnswerer([this, other](CDialog& d) -> INT_PTR {
      if (auto* p = dynamic_cast<CProgressDlg*>(&d)) {
        if (progress) return progress(*p);
        EXPECT_TRUE(PumpUntil([&] { return p->Ended(); }));
        return p->ResultCode();
      }
      return other ? other(d) : d.ResultCode();
    });
  }
  CScopeView* newest() {
    auto* f = app.MainFrame()->Children().back();
    return dynamic_cast<CScopeView*>(f->GetActiveView());
  }
  static INT_PTR ok(CCountOptionsDlg& d) {
    d.OnOK();
    return d.ResultCode();
  }

  CScopeApp app;
  RecordingShellOps shell;
  std::function<INT_PTR(CProgressDlg&)> progress;
};

TEST_F(CountCommands, DarkCountOpensANewWindowThatKeepsItsCount) {
  CScopeView* v = open();
  command(v, kCmdOtsuDark, [](CCountOptionsDlg& d) {
    d.ControlAs<QComboBox>(kApproximation)->setCurrentIndex(1);
    return ok(d);
  });
  ASSERT_EQ(app.MainFrame()->Children().size(), 2u);
  CScopeView* counted = newest();
  ASSERT_NE(counted, v);
  ViewCount* c = CountOf(*counted);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->mode, kOtsuDark);
  EXPECT_EQ(c->records.size(), 5u);
  EXPECT_EQ(c->outline.approximation, 1);
  EXPECT_EQ(app.GetProfileInt(u"CountOptions", u"shape", -1), 1);  // the choice is the next count's default
  EXPECT_FALSE(CountOf(*v));

  // The window's own count: the same command edits its options (OK disabled until a change).
  bool okEnabled = true;
  command(counted, kCmdOtsuDark, [&](CCountOptionsDlg& d) {
    okEnabled = d.GetDlgItem(IDOK).IsWindowEnabled();
    d.CheckDlgButton(kArea, 1);
    d.SetDlgItemText(kAreaMin, u" 1500 ");
    d.GetDlgItem(IDOK).EnableWindow(TRUE);
    return ok(d);
  });
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(app.MainFrame()->Children().size(), 2u);
  EXPECT_EQ(c->records.size(), 1u);  // only the disc with its hole filled is that large
  EXPECT_EQ(double{c->params.areaMin}, 1500);
}

// A count runs on a worker under the progress dialog: the window's thread goes on answering meanwhile, and
// Cancel waits for the library, leaves the image as it was and opens no count window.
TEST_F(CountCommands, ACountRunsOffTheWindowsThreadAndCancelLeavesTheImage) {
  CScopeView* v = open();
  const auto* p = static_cast<const uint8_t*>(v->Image());
  const std::vector<uint8_t> before(p, p + DibContentSize(p));
  HeldLibrary held(SegmLibrary());
  SetSegmLibrary(&held);
  held.Close();
  bool answeredMeanwhile = false;
  progress = [&](CProgressDlg& dlg) {
    EXPECT_TRUE(PumpUntil([&] { return held.waiting.load() == 1; }));
    EXPECT_NE(held.Thread(), std::this_thread::get_id());
    QTimer::singleShot(0, [&] { answeredMeanwhile = true; });
    EXPECT_TRUE(PumpUntil([&] { return answeredMeanwhile; }));
    QTimer::singleShot(20, [&] { held.Open(); });
    dlg.OnCancel();
    return dlg.ResultCode();
  };
  command(v, kCmdOtsuDark, ok);
  progress = nullptr;
  SetSegmLibrary(nullptr);
  EXPECT_TRUE(answeredMeanwhile);
  EXPECT_EQ(app.MainFrame()->Children().size(), 1u);
  EXPECT_FALSE(CountOf(*v));
  const auto* after = static_cast<const uint8_t*>(v->Image());
  EXPECT_EQ(std::vector<uint8_t>(after, after + DibContentSize(after)), before);
}

TEST_F(CountCommands, ABadLimitIsRefusedAndCancelCountsNothing) {
  CScopeView* v = open();
  ScopedMessageBoxes boxes;
  int tries = 0;
  command(v, kCmdOtsuBright, [&](CCountOptionsDlg& d) {
    d.CheckDlgButton(kPerimeter, 1);
    d.SetDlgItemText(kPerimeterMax, u"12abc");
    d.OnOK();
    ++tries;
    EXPECT_FALSE(d.Ended());
    return IDCANCEL;
  });
  EXPECT_EQ(tries, 1);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, i18n_string("ids_inputv"));
  EXPECT_EQ(app.MainFrame()->Children().size(), 1u);
  EXPECT_EQ(app.GetProfileInt(u"CountOptions", u"perimeter", -1), -1);  // nothing written
}

TEST_F(CountCommands, ResultListSortsSelectsAndExportsTheTableWithThePicture) {
  CScopeView* v = open();
  v->SetResolution(2e6);
  command(v, kCmdOtsuDark, ok);
  CScopeView* counted = newest();
  ASSERT_TRUE(CountOf(*counted));
  // The new window's history starts at the count.
  const auto* states = UndoHistory::Instance().States(counted->m_hWnd);
  ASSERT_TRUE(states && states->size() == 1u);
  EXPECT_EQ(states->front().text, i18n_string("ids_objcount"));
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdResult, 0);
  auto* dlg = counted->findChild<CCountResultDlg*>();
  ASSERT_TRUE(dlg);
  QTreeWidget* list = dlg->list();
  ASSERT_EQ(list->topLevelItemCount(), 6);  // five objects and the average row
  EXPECT_EQ(list->topLevelItem(5)->data(0, Qt::UserRole).toLongLong(), -1);
  EXPECT_EQ(list->columnCount(), 4);

  // Sorting by area, then turning it.
  Q_EMIT list->header()->sectionClicked(2);
  Q_EMIT list->header()->sectionClicked(2);
  EXPECT_FALSE(dlg->table().ascending());
  const std::vector<ResultTable::Row> shown = dlg->table().DataRows(CurrentUnitRatio(), CurrentDecimals());
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_GE(dlg->table().Shown(i - 1).area, dlg->table().Shown(i).area);

  // Selecting rows labels only those objects; the average row is no object.
  std::vector<int> handed;
  dlg->onSelection = [&](const std::vector<int>& n) { handed = n; };
  list->topLevelItem(5)->setSelected(true);
  EXPECT_TRUE(handed.empty());
  list->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(handed, (std::vector<int>{static_cast<int>(shown[0].data)}));

  dlg->ExportToExcel();
  ASSERT_EQ(shell.calls.size(), 1u);
  const std::string path = shell.calls[0].substr(5);
  const std::string book = count_testing::ReadWorkbook(path);
  EXPECT_NE(book.find("A1 s '" + WToUtf8(i18n_string("ids_index")) + "' General"), std::string::npos) << book;
  EXPECT_NE(book.find("A2 n " + std::to_string(shown[0].data) + " General"), std::string::npos) << book;
  EXPECT_NE(book.find("B2 s '" + WToUtf8(shown[0].cells[1]) + "'"), std::string::npos) << book;
  EXPECT_EQ(book.find("A7 "), std::string::npos) << book;  // no average row
  // One empty row below the five data rows, at two thirds of the image's 300 x 260 pixels.
  EXPECT_NE(book.find("picture at col 0 row 7 size 200.00 x 173.33 pt"), std::string::npos) << book;

  // The command again closes the list.
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdResult, 0);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(counted->findChild<CCountResultDlg*>());
}

// A new length unit gives the list's cells and the area labels in that unit; with label method 2 (numbers
// of the selected objects only) the image stays and the list is refilled.
TEST_F(CountCommands, ANewLengthUnitRefillsTheListAndRedrawsTheLabels) {
  CScopeView* v = open();
  v->SetResolution(2e6);  // 0.5 µm a pixel
  command(v, kCmdOtsuDark, ok);
  CScopeView* counted = newest();
  ViewCount* c = CountOf(*counted);
  ASSERT_TRUE(c);
  c->settings.labelType = 1;  // areas
  ReapplyCount(*counted);
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdResult, 0);
  auto* dlg = counted->findChild<CCountResultDlg*>();
  ASSERT_TRUE(dlg);
  auto image = [&] {
    const auto* p = static_cast<const uint8_t*>(counted->Image());
    return std::vector<uint8_t>(p, p + DibContentSize(p));
  };
  const QString pixels = dlg->list()->topLevelItem(0)->text(2);
  const std::vector<uint8_t> pixelLabels = image();

  SetCurrentUnitProvider([] { return LengthUnitInfo{1e6, u"micrometre", u"\u00b5m"}; });
  MeasureEventCallback(18, nullptr, nullptr);
  const QString microns = dlg->list()->topLevelItem(0)->text(2);
  EXPECT_NEAR(microns.toDouble(), pixels.toDouble() / 4, 0.01 * pixels.toDouble()) << pixels.toStdString() << " " << microns.toStdString();
  EXPECT_NE(image(), pixelLabels);
  EXPECT_EQ(dlg->list()->topLevelItemCount(), 6);

  c->settings.labelMethod = 2;
  const std::vector<uint8_t> before = image();
  SetCurrentUnitProvider(nullptr);
  MeasureEventCallback(18, nullptr, nullptr);
  EXPECT_EQ(dlg->list()->topLevelItem(0)->text(2), pixels);
  EXPECT_EQ(image(), before);
}

}  // namespace
}  // namespace count
