// The filter dialogs and one-shot filters as the image view's commands run them: the arguments each passes
// to the library, the preview on the view's image with the unfiltered image put back before each one, one
// undo step after OK and none after Cancel, the results as messages, and the images each command takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/filter_args.h"
#include "filters/filter_dialogs.h"
#include "filters/filter_library.h"
#include "filters/filters_ids.h"
#include "filters/filters_module.h"
#include "i18n/i18n.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "shell/undo.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using glimora_testing::PumpUntil;

using namespace fids;
using namespace filters;

namespace {

// Records each call as text with the size of its image, from whichever thread makes it; a call adds 1 to the
// first byte of the image, so that what it filtered shows. While closed, the gate holds every call.
class RecordingLibrary final : public IFilterLibrary {
 public:
  int result = 0;

  int Nlm(void* d, float s, float c, int t, int w) override { return rec(d, "nlm", {s, c, float(t), float(w)}); }
  int Bm3d(void* d, float s, int t, int w) override { return rec(d, "bm3d", {s, float(t), float(w)}); }
  int Bilateral(void* d, int v, int s) override { return rec(d, "bilateral", {float(v), float(s)}); }
  int Clahe(void* d, int s) override { return rec(d, "clahe", {float(s)}); }
  int UnsharpMask(void* d, int r, int t, int a) override { return rec(d, "unsharp", {float(r), float(t), float(a)}); }
  int Llc(void* d, int l) override { return rec(d, "llc", {float(l)}); }
  int EdgePreservingSmooth(void* d, int k, int s, int r) override { return rec(d, "smooth", {float(k), float(s), float(r)}); }
  int DetailEnhance(void* d, int s, int r) override { return rec(d, "detail", {float(s), float(r)}); }
  int Awf(void* d) override { return rec(d, "awf", {}); }
  int LaplacianSharpen(void* d) override { return rec(d, "laplacian", {}); }
  int Amsr(void* d) override { return rec(d, "amsr", {}); }
  int Deinterlace(void* d) override { return rec(d, "deinterlace", {}); }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> l(lock_);
    return calls_;
  }
  std::string Last() const {
    std::lock_guard<std::mutex> l(lock_);
    return calls_.empty() ? std::string() : calls_.back();
  }
  size_t Count() const { return Calls().size(); }
  void Clear() {
    std::lock_guard<std::mutex> l(lock_);
    calls_.clear();
    sizes_.clear();
  }
  QSize LastSize() const {
    std::lock_guard<std::mutex> l(lock_);
    return sizes_.empty() ? QSize() : sizes_.back();
  }
  std::thread::id Thread() const {
    std::lock_guard<std::mutex> l(lock_);
    return lastThread_;
  }
  void Close() { open_ = false; }
  void Open() {
    {
      std::lock_guard<std::mutex> l(lock_);
      open_ = true;
    }
    cv_.notify_all();
  }
  std::atomic<int> waiting{0};

 private:
  int rec(void* dib, const char* name, std::initializer_list<float> args) {
    std::string s = name;
    for (float a : args) s += " " + std::to_string(static_cast<int>(a));
    std::unique_lock<std::mutex> l(lock_);
    calls_.push_back(s);
    sizes_.emplace_back(DibHeader(dib)->biWidth, DibHeader(dib)->biHeight);
    lastThread_ = std::this_thread::get_id();
    ++waiting;
    cv_.wait(l, [&] { return open_.load(); });
    --waiting;
    if (result >= 0) ++DibBits(dib)[0];
    return result;
  }
  mutable std::mutex lock_;  // guards calls_, sizes_, lastThread_
  std::condition_variable cv_;
  std::atomic<bool> open_{true};
  std::vector<std::string> calls_;
  std::vector<QSize> sizes_;
  std::thread::id lastThread_;
};

class Filters : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterFilterArea();
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    SetFilterLibrary(&library);
    SetCurrentClock(&clock);
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    SetFilterLibrary(nullptr);
    SetCurrentClock(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    app.ExitInstance();
  }
  CScopeView* open(int bits = 24, uint8_t first = 100) {
    PackedDib d = PackedDib::Create(16, 8, bits, bits == 8 ? 256 : 0);
    if (bits == 8)
      for (int i = 0; i < 256; ++i) DibColors(d.get())[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    d.bits()[0] = first;
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), NewImageArgs{}));
    QCoreApplication::processEvents();
    return v;
  }
  static uint8_t first(CScopeView* v) { return DibBits(v->Image())[0]; }
  size_t states(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }
  WString lastUndoText(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->back().text; }
  // Runs the command through the view's menu route; the answerer works the dialog, the progress dialog of
  // an applied filter is waited for (or worked by `progress`).
  void command(CScopeView* v, UINT id, std::function<INT_PTR(CFilterDlg&)> answer) {
    bool asked = false;
    SetModalAnswerer([&](CDialog& d) {
      if (auto* p = dynamic_cast<CProgressDlg*>(&d)) {
        if (progress) return progress(*p);
        EXPECT_TRUE(PumpUntil([&] { return p->Ended(); }));
        return p->ResultCode();
      }
      asked = true;
      return answer(dynamic_cast<CFilterDlg&>(d));
    });
    ::SendMessage(v->m_hWnd, WM_COMMAND, id, 0);
    SetModalAnswerer(nullptr);
    answered = asked;
  }
  void oneShot(CScopeView* v, UINT id) { command(v, id, [](CFilterDlg& d) { return d.ResultCode(); }); }
  // The preview asked for has come back (and is shown over the view's image).
  static void waitPreview(CFilterDlg& d) { EXPECT_TRUE(PumpUntil([&] { return !d.PreviewPending(); })); }
  static QSlider* slider(CFilterDlg& d, int id) { return d.ControlAs<QSlider>(id); }
  // The mouse moved the slider and let it go.
  static void release(CFilterDlg& d, int id, int position) {
    slider(d, id)->setValue(position);
    Q_EMIT slider(d, id)->sliderReleased();
  }
  void firePreviewTimer() {
    clock.Advance(kPreviewDelayMs);
    MessageQueue::Instance().Pump();
  }

  CScopeApp app;
  RecordingLibrary library;
  FakeClock clock;
  bool answered = false;
  std::function<INT_PTR(CProgressDlg&)> progress;
};

}  // namespace

TEST(FilterArgs, WindowsAndTemplatesTakeTheirForms) {
  struct Case {
    int position, nlm, bm3d;
  };
  for (const Case& c : {Case{0, 1, 2}, Case{1, 1, 2}, Case{2, 3, 4}, Case{3, 3, 4}, Case{4, 5, 8}, Case{7, 7, 8},
                        Case{8, 9, 16}, Case{15, 15, 16}, Case{16, 17, 32}, Case{28, 29, 32}, Case{84, 85, 128}}) {
    EXPECT_EQ(NlmWindow(c.position), c.nlm) << c.position;
    EXPECT_EQ(Bm3dTemplate(c.position), c.bm3d) << c.position;
  }
  EXPECT_EQ(Bm3dSearch(20, 32), 33);
  EXPECT_EQ(Bm3dSearch(16, 8), 16);
  EXPECT_EQ(Bm3dSearch(8, 8), 9);
  EXPECT_EQ(LlcLevel(1), 100);
  EXPECT_EQ(LlcLevel(100), 1);
  EXPECT_EQ(FilterErrorKey(-2), std::string("ids_memory"));
  EXPECT_EQ(FilterErrorKey(-1), std::string("ids_actionfailed"));
  EXPECT_EQ(FilterErrorKey(-7), std::string("ids_actionfailed"));
  EXPECT_EQ(FilterErrorKey(0), nullptr);
  EXPECT_EQ(FilterErrorKey(3), nullptr);
}

TEST(FilterArgs, EachCommandTakesItsImages) {
  PackedDib grey = PackedDib::Create(4, 4, 8, 256), palette = PackedDib::Create(4, 4, 8, 256),
            colour = PackedDib::Create(4, 4, 24), deep = PackedDib::Create(4, 4, 48), four = PackedDib::Create(4, 4, 4, 16);
  for (int i = 0; i < 256; ++i) {
    DibColors(grey.get())[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    DibColors(palette.get())[i] = {BYTE(i), 0, BYTE(255 - i), 0};
  }
  using A = Admit;
  const A T = A::kTake, N = A::kNothing, U = A::kUnsupported;
  struct Row {
    UINT command;
    A grey, palette, colour, deep, four;
  };
  for (const Row& r : {Row{kCmdNlm, T, U, T, N, U}, Row{kCmdClahe, T, U, T, N, U}, Row{kCmdLlc, T, U, T, N, U},
                       Row{kCmdBm3d, T, N, U, U, N}, Row{kCmdBilateral, T, U, T, T, U}, Row{kCmdUnsharp, T, U, T, T, U},
                       Row{kCmdEdgePreserving, N, N, T, T, N}, Row{kCmdDetailEnhance, N, N, T, T, N},
                       Row{kCmdAwf, T, U, T, T, U}, Row{kCmdDeinterlace, T, U, T, T, U}}) {
    SCOPED_TRACE(r.command);
    EXPECT_EQ(AdmitImage(r.command, grey.get()), r.grey);
    EXPECT_EQ(AdmitImage(r.command, palette.get()), r.palette);
    EXPECT_EQ(AdmitImage(r.command, colour.get()), r.colour);
    EXPECT_EQ(AdmitImage(r.command, deep.get()), r.deep);
    EXPECT_EQ(AdmitImage(r.command, four.get()), r.four);
  }
}

// Each dialog previews once as it opens (the denoising ones when their timer fires) with its defaults, over
// the view's image, which stays as it was; OK filters the whole image and keeps it as one undo step with the
// command's text.
TEST_F(Filters, EachDialogPreviewsItsDefaultsAndOkRecordsOneStep) {
  struct Case {
    UINT command;
    bool timer;
    std::string call;
    const char* key;
  };
  for (const Case& c : {Case{kCmdNlm, true, "nlm 5 5 7 21", "ids_den"}, Case{kCmdBilateral, false, "bilateral 5 20", "ids_den"},
                        Case{kCmdClahe, false, "clahe 10", "ids_pdhistogram"}, Case{kCmdUnsharp, false, "unsharp 1 5 1", "ids_sharpen"},
                        Case{kCmdLlc, false, "llc 51", "ids_llc"}, Case{kCmdEdgePreserving, false, "smooth 1 60 40", "ids_smooth"},
                        Case{kCmdDetailEnhance, false, "detail 60 40", "ids_detailenhance"}}) {
    SCOPED_TRACE(c.call);
    CScopeView* v = open();
    library.Clear();
    command(v, c.command, [&](CFilterDlg& d) {
      if (c.timer) {
        EXPECT_EQ(library.Count(), 0u);  // not before the dialog has appeared
        EXPECT_FALSE(d.GetDlgItem(kDefaults).IsWindowEnabled());
        firePreviewTimer();
      }
      waitPreview(d);
      EXPECT_EQ(library.Calls(), std::vector<std::string>{c.call});
      EXPECT_TRUE(v->HasPreview());
      EXPECT_EQ(first(v), 100);  // the preview filtered a piece, not the image
      d.OnOK();
      return d.ResultCode();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(library.Calls(), (std::vector<std::string>{c.call, c.call}));
    EXPECT_EQ(first(v), 101);  // filtered once
    EXPECT_FALSE(v->HasPreview());
    EXPECT_EQ(states(v), 2u);
    EXPECT_EQ(lastUndoText(v), WString(i18n_string(c.key)));
    EXPECT_TRUE(v->modifiedImage);
  }
}

// A release shows the positions and previews with them; keys alone change nothing until OK.
TEST_F(Filters, ReleasesPreviewAndKeysCountAtOk) {
  CScopeView* v = open();
  command(v, kCmdUnsharp, [&](CFilterDlg& d) {
    waitPreview(d);
    release(d, kSlider1, 3);
    EXPECT_EQ(d.GetDlgItemText(kLabel1), WString(u"3"));
    waitPreview(d);
    EXPECT_EQ(library.Last(), "unsharp 3 5 1");
    EXPECT_EQ(first(v), 100);
    slider(d, kSlider2)->setValue(40);  // the keyboard
    EXPECT_EQ(d.GetDlgItemText(kLabel2), WString(u"5"));
    EXPECT_EQ(library.Count(), 2u);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.Last(), "unsharp 3 40 1");
  EXPECT_EQ(first(v), 101);
  EXPECT_EQ(states(v), 2u);
}

// Cancel after several previews: the image from before the dialog, nothing over it, and no undo step.
TEST_F(Filters, CancelLeavesTheImageWithoutAStep) {
  CScopeView* v = open();
  command(v, kCmdBilateral, [&](CFilterDlg& d) {
    release(d, kSlider1, 2);
    release(d, kSlider2, 50);
    waitPreview(d);
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(first(v), 100);
  EXPECT_FALSE(v->HasPreview());
  EXPECT_EQ(states(v), 1u);
  EXPECT_FALSE(v->modifiedImage);
}

// A filter that takes long runs on a worker: the window's thread goes on answering while it runs, with the
// progress dialog up; Cancel there waits for it to end, leaves the image as it was and the filter dialog open.
TEST_F(Filters, AFilterRunsOffTheWindowsThreadAndCancelLeavesTheImage) {
  CScopeView* v = open();
  const std::vector<uint8_t> before(DibBits(v->Image()), DibBits(v->Image()) + DibStride(v->Image()) * 8);
  bool answeredMeanwhile = false;
  progress = [&](CProgressDlg& p) {
    EXPECT_TRUE(PumpUntil([&] { return library.waiting.load() == 1; }));
    EXPECT_NE(library.Thread(), std::this_thread::get_id());
    // The window's thread is free: a timer fires while the filter is held.
    QTimer::singleShot(0, [&] { answeredMeanwhile = true; });
    EXPECT_TRUE(PumpUntil([&] { return answeredMeanwhile; }));
    EXPECT_FALSE(p.Ended());
    QTimer::singleShot(20, [&] { library.Open(); });  // the filter ends while Cancel waits
    p.OnCancel();
    return p.ResultCode();
  };
  command(v, kCmdClahe, [&](CFilterDlg& d) {
    waitPreview(d);
    library.Close();
    d.OnOK();
    EXPECT_FALSE(d.Ended());  // cancelled: the dialog stays
    progress = nullptr;
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_TRUE(answeredMeanwhile);
  EXPECT_EQ(library.Count(), 3u);
  EXPECT_EQ(first(v), before[0] + 1);  // the second OK's filter, on the image as it was
  EXPECT_EQ(std::vector<uint8_t>(DibBits(v->Image()) + 1, DibBits(v->Image()) + DibStride(v->Image()) * 8),
            std::vector<uint8_t>(before.begin() + 1, before.end()));
  EXPECT_EQ(states(v), 2u);
}

// A preview filters the part of the image the view shows, reduced when the view shows it smaller than 1:1,
// and the slider does not wait for it.
TEST_F(Filters, APreviewFiltersWhatIsShownAndTheSliderDoesNotWait) {
  PackedDib d = PackedDib::Create(2400, 1800, 24);
  auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), NewImageArgs{}));
  v->resize(400, 300);
  QCoreApplication::processEvents();
  v->SetZoomRatio(1, 4);
  const PreviewArea shown = PreviewAreaOf(v->Geometry());
  ASSERT_EQ(shown.factor, 4);
  ASSERT_LT(shown.area.width(), 2400);
  command(v, kCmdBilateral, [&](CFilterDlg& dlg) {
    waitPreview(dlg);
    library.Close();
    release(dlg, kSlider1, 7);  // returns with the filter held
    EXPECT_TRUE(dlg.PreviewPending());
    EXPECT_EQ(dlg.GetDlgItemText(kLabel1), WString(u"7"));
    library.Open();
    waitPreview(dlg);
    EXPECT_EQ(library.LastSize(), QSize((shown.area.width() + 3) / 4, (shown.area.height() + 3) / 4));
    dlg.OnCancel();
    return dlg.ResultCode();
  });
  EXPECT_EQ(library.Count(), 2u);
}

// A piece of the image: the area, each block of the factor averaged, in the image's own kind.
TEST(PreviewPieces, TheAreaAveragedByTheFactorInItsOwnKind) {
  for (int bits : {8, 24, 48}) {
    SCOPED_TRACE(bits);
    PackedDib d = PackedDib::Create(10, 6, bits, bits == 8 ? 256 : 0);
    const int bytes = bits / 8;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10 * bytes; ++x) d.bits()[d.stride() * static_cast<size_t>(5 - y) + static_cast<size_t>(x)] = static_cast<uint8_t>(10 * y + x / bytes);
    PackedDib p = PreviewPiece(d.get(), QRect(2, 1, 5, 4), 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.height(), 2);
    EXPECT_EQ(p.bitCount(), bits);
    // The top-left block: rows 1-2, columns 2-3 (12, 13, 22, 23); the last column one wide (16, 26).
    // Deep samples are 16 bits, each here v × 257.
    const uint8_t* top = p.bits() + p.stride();
    auto sample = [&](int x) { return bits == 48 ? top[bytes * x] | (top[bytes * x + 1] << 8) : top[bytes * x]; };
    EXPECT_EQ(sample(0), bits == 48 ? (70 * 257 + 2) / 4 : 18);  // 12 + 13 + 22 + 23 = 70 over 4, rounded
    EXPECT_EQ(sample(2), bits == 48 ? 21 * 257 : 21);
  }
  EXPECT_FALSE(PreviewPiece(PackedDib::Create(4, 4, 4, 16).get(), QRect(0, 0, 2, 2), 1));
}

// Non-local means: windows made odd; strength 1 filters nothing and calls nothing; "Defaults" starts over.
TEST_F(Filters, NonLocalMeansArguments) {
  CScopeView* v = open();
  command(v, kCmdNlm, [&](CFilterDlg& d) {
    firePreviewTimer();
    release(d, kSlider2, 28);
    release(d, kSlider3, 84);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "nlm 5 5 29 85");
    EXPECT_TRUE(d.GetDlgItem(kDefaults).IsWindowEnabled());
    release(d, kSlider2, 1);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "nlm 5 5 1 85");
    const size_t before = library.Count();
    release(d, kSlider1, 1);
    waitPreview(d);
    EXPECT_EQ(library.Count(), before);
    ::SendMessage(d.m_hWnd, WM_COMMAND, kDefaults, 0);
    EXPECT_EQ(slider(d, kSlider1)->value(), 5);
    EXPECT_EQ(d.GetDlgItemText(kLabel3), WString(u"21"));
    waitPreview(d);
    EXPECT_EQ(library.Last(), "nlm 5 5 7 21");
    EXPECT_FALSE(d.GetDlgItem(kDefaults).IsWindowEnabled());
    release(d, kSlider1, 1);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(first(v), 100);  // strength 1 at OK: the unfiltered image
  EXPECT_EQ(states(v), 2u);
}

// BM3D takes grey images only; its template is a power of two and its search window above it; strength 1
// (its default) calls nothing, so its first preview does nothing.
TEST_F(Filters, Bm3dArgumentsAndImages) {
  ScopedMessageBoxes boxes;
  CScopeView* colour = open(24);
  command(colour, kCmdBm3d, [](CFilterDlg& d) { return d.ResultCode(); });
  EXPECT_FALSE(answered);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_unsupportformat")));
  EXPECT_EQ(boxes.boxes.shown[0].type & MB_ICONINFORMATION, MB_ICONINFORMATION);
  CScopeView* v = open(8);
  command(v, kCmdBm3d, [&](CFilterDlg& d) {
    firePreviewTimer();
    waitPreview(d);
    EXPECT_EQ(library.Count(), 0u);
    EXPECT_EQ(d.windowTitle(), QString("BM3D"));
    release(d, kSlider1, 3);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "bm3d 3 8 16");
    release(d, kSlider2, 16);
    release(d, kSlider3, 20);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "bm3d 3 32 33");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(lastUndoText(v), WString(u"BM3D"));
}

// Local colour correction: the library gets 101 - strength; the same position again previews nothing; OK
// filters the image with the last position.
TEST_F(Filters, LocalColourCorrectionPreviewsOnlyOnChange) {
  CScopeView* v = open();
  command(v, kCmdLlc, [&](CFilterDlg& d) {
    waitPreview(d);
    EXPECT_EQ(library.Calls(), std::vector<std::string>{"llc 51"});
    release(d, kSlider1, 50);
    EXPECT_FALSE(d.PreviewPending());
    EXPECT_EQ(library.Count(), 1u);
    release(d, kSlider1, 100);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "llc 1");
    release(d, kSlider1, 1);
    waitPreview(d);
    EXPECT_EQ(library.Last(), "llc 100");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.Calls(), (std::vector<std::string>{"llc 51", "llc 1", "llc 100", "llc 100"}));
  EXPECT_EQ(first(v), 101);
}

// Edge-preserving smoothing: "Normalized Convolution" chosen and no slider moved, OK runs kind 2.
TEST_F(Filters, SmoothingKindCountsAtOk) {
  CScopeView* v = open();
  command(v, kCmdEdgePreserving, [&](CFilterDlg& d) {
    EXPECT_TRUE(d.ControlAs<QRadioButton>(kRecursive)->isChecked());
    d.ControlAs<QRadioButton>(kNormalized)->setChecked(true);
    waitPreview(d);
    EXPECT_EQ(library.Count(), 1u);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.Last(), "smooth 2 60 40");
}

// A library failure during a preview is told ("ids_memory" for -2) and the dialog stays open; at OK a failure
// is told, the image stays as it was and the dialog open.
TEST_F(Filters, FailuresAreToldAndTheDialogStaysOpen) {
  ScopedMessageBoxes boxes;
  CScopeView* v = open();
  command(v, kCmdClahe, [&](CFilterDlg& d) {
    waitPreview(d);
    library.result = -2;
    release(d, kSlider1, 20);
    waitPreview(d);
    EXPECT_FALSE(d.Ended());
    library.result = -1;
    release(d, kSlider1, 30);
    waitPreview(d);
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    library.result = 0;
    d.OnOK();
    return d.ResultCode();
  });
  ASSERT_EQ(boxes.boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_memory")));
  EXPECT_EQ(boxes.boxes.shown[1].text, WString(i18n_string("ids_actionfailed")));
  EXPECT_EQ(boxes.boxes.shown[2].text, WString(i18n_string("ids_actionfailed")));
  EXPECT_EQ(boxes.boxes.shown[0].type & MB_ICONWARNING, MB_ICONWARNING);
  EXPECT_EQ(first(v), 101);
  EXPECT_EQ(states(v), 2u);
}

// Images a dialog does not take: 30 to 48 bits do nothing for non-local means, a palette image is refused.
TEST_F(Filters, DialogsRefuseImagesTheyDoNotTake) {
  ScopedMessageBoxes boxes;
  CScopeView* deep = open(48);
  command(deep, kCmdNlm, [](CFilterDlg& d) { return d.ResultCode(); });
  EXPECT_FALSE(answered);
  EXPECT_TRUE(boxes.boxes.shown.empty());
  CScopeView* bits4 = open(4);
  command(bits4, kCmdBilateral, [](CFilterDlg& d) { return d.ResultCode(); });
  EXPECT_FALSE(answered);
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(library.Count(), 0u);
  EXPECT_EQ(states(deep), 1u);
}

// The one-shot filters: the library call on a copy under the progress dialog, one undo step on success; on
// failure a message, the image as it was and no step.
TEST_F(Filters, OneShotFiltersRecordAStepOrTellTheFailure) {
  ScopedMessageBoxes boxes;
  struct Case {
    UINT command;
    const char* call;
    const char* key;
  };
  for (const Case& c : {Case{kCmdAwf, "awf", "ids_den"}, Case{kCmdLaplacian, "laplacian", "ids_sharpen"},
                        Case{kCmdAmsr, "amsr", "ids_amsr"}, Case{kCmdDeinterlace, "deinterlace", "ids_deinterlace"}}) {
    SCOPED_TRACE(c.call);
    CScopeView* v = open(48);
    library.result = 0;
    oneShot(v, c.command);
    EXPECT_EQ(library.Last(), c.call);
    EXPECT_EQ(first(v), 101);
    EXPECT_EQ(states(v), 2u);
    EXPECT_EQ(lastUndoText(v), WString(i18n_string(c.key)));
    library.result = -2;
    oneShot(v, c.command);
    EXPECT_EQ(first(v), 101);
    EXPECT_EQ(states(v), 2u);
    ASSERT_FALSE(boxes.boxes.shown.empty());
    EXPECT_EQ(boxes.boxes.shown.back().text, WString(i18n_string("ids_memory")));
  }
  CScopeView* palette = open(4);
  oneShot(palette, kCmdAwf);
  EXPECT_EQ(boxes.boxes.shown.back().text, WString(i18n_string("ids_unsupportformat")));
}

// The image window's menu holds the filters after "&Image".
TEST_F(Filters, TheImageMenuOffersTheFilters) {
  const MenuTemplate* t = FindMenuTemplate(ids::kResImageFrame);
  ASSERT_NE(t, nullptr);
  size_t image = 0;
  while (image < t->popups.size() && t->popups[image].text != u"&Image") ++image;
  ASSERT_LT(image + 1, t->popups.size());
  const MenuItem& process = t->popups[image + 1];
  EXPECT_EQ(process.text, WString(u"&Process"));
  std::vector<UINT> ids;
  for (const MenuItem& i : process.children)
    if (i.id) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<UINT>{kCmdNlm, kCmdBm3d, kCmdBilateral, kCmdClahe, kCmdUnsharp, kCmdLlc, kCmdEdgePreserving,
                                    kCmdDetailEnhance, kCmdAwf, kCmdLaplacian, kCmdAmsr, kCmdDeinterlace}));
  RegisterFilterArea();  // once more: no second pop-up
  size_t count = 0;
  for (const MenuItem& p : FindMenuTemplate(ids::kResImageFrame)->popups) count += p.text == u"&Process";
  EXPECT_EQ(count, 1u);
}

// The real library through the command: the bilateral filter changes a noisy image, undo brings it back.
TEST_F(Filters, TheLibraryFiltersTheViewsImage) {
  SetFilterLibrary(nullptr);
  PackedDib d = PackedDib::Create(64, 48, 24);
  for (size_t i = 0; i < static_cast<size_t>(d.stride()) * 48; ++i) d.bits()[i] = static_cast<uint8_t>((i * 7919) % 251);
  auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), NewImageArgs{}));
  const std::vector<uint8_t> before(DibBits(v->Image()), DibBits(v->Image()) + DibStride(v->Image()) * 48);
  command(v, kCmdBilateral, [](CFilterDlg& dlg) {
    dlg.OnOK();
    return dlg.ResultCode();
  });
  const std::vector<uint8_t> after(DibBits(v->Image()), DibBits(v->Image()) + DibStride(v->Image()) * 48);
  EXPECT_NE(after, before);
  EXPECT_EQ(states(v), 2u);
  ASSERT_TRUE(UndoHistory::Instance().Undo(v->m_hWnd));
  EXPECT_EQ(std::vector<uint8_t>(DibBits(v->Image()), DibBits(v->Image()) + DibStride(v->Image()) * 48), before);
}
