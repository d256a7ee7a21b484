// The filter dialogs and one-shot filters as the image view's commands run them: the arguments each passes
// to the library, the preview on the view's image with the unfiltered image put back before each one, one
// undo step after OK and none after Cancel, the results as messages, and the images each command takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QSlider>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filters/filter_args.h"
#include "filters/filter_dialogs.h"
#include "filters/filter_library.h"
#include "filters/filters_ids.h"
#include "filters/filters_module.h"
#include "i18n/i18n.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace fids;
using namespace filters;

namespace {

// Records each call as text; a call adds 1 to the first byte of the image, so that a preview made on an
// image that was not put back first shows.
class RecordingLibrary final : public IFilterLibrary {
 public:
  std::vector<std::string> calls;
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

 private:
  int rec(void* dib, const char* name, std::initializer_list<float> args) {
    std::string s = name;
    for (float a : args) s += " " + std::to_string(static_cast<int>(a));
    calls.push_back(s);
    if (result >= 0) ++DibBits(dib)[0];
    return result;
  }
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
  // Runs the command through the view's menu route; the answerer works the dialog.
  void command(CScopeView* v, UINT id, std::function<INT_PTR(CFilterDlg&)> answer) {
    bool asked = false;
    SetModalAnswerer([&](CDialog& d) {
      asked = true;
      return answer(dynamic_cast<CFilterDlg&>(d));
    });
    ::SendMessage(v->m_hWnd, WM_COMMAND, id, 0);
    SetModalAnswerer(nullptr);
    answered = asked;
  }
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

// Each dialog previews once as it opens (the denoising ones when their timer fires) with its defaults, and
// OK keeps the filtered image as one undo step with the command's text.
TEST_F(Filters, EachDialogPreviewsItsDefaultsAndOkRecordsOneStep) {
  struct Case {
    UINT command;
    bool timer;
    std::string call;
    const char16_t* undo;  // null: the key's text
    const char* key;
  };
  for (const Case& c : {Case{kCmdNlm, true, "nlm 5 5 7 21", nullptr, "ids_den"},
                        Case{kCmdBilateral, false, "bilateral 5 20", nullptr, "ids_den"},
                        Case{kCmdClahe, false, "clahe 10", nullptr, "ids_pdhistogram"},
                        Case{kCmdUnsharp, false, "unsharp 1 5 1", nullptr, "ids_sharpen"},
                        Case{kCmdLlc, false, "llc 51", nullptr, "ids_llc"},
                        Case{kCmdEdgePreserving, false, "smooth 1 60 40", nullptr, "ids_smooth"},
                        Case{kCmdDetailEnhance, false, "detail 60 40", nullptr, "ids_detailenhance"}}) {
    SCOPED_TRACE(c.call);
    CScopeView* v = open();
    library.calls.clear();
    command(v, c.command, [&](CFilterDlg& d) {
      if (c.timer) {
        EXPECT_TRUE(library.calls.empty());  // not before the dialog has appeared
        EXPECT_FALSE(d.GetDlgItem(kDefaults).IsWindowEnabled());
        firePreviewTimer();
      }
      EXPECT_EQ(library.calls, std::vector<std::string>{c.call});
      EXPECT_EQ(first(v), 101);
      d.OnOK();
      return d.ResultCode();
    });
    EXPECT_TRUE(answered);
    // OK applied once more from the unfiltered image: filtered once.
    EXPECT_EQ(first(v), 101);
    EXPECT_EQ(states(v), 2u);
    EXPECT_EQ(lastUndoText(v), WString(i18n_string(c.key)));
    EXPECT_TRUE(v->modifiedImage);
  }
}

// A release shows the positions and previews from the unfiltered image; keys alone change nothing until OK.
TEST_F(Filters, ReleasesPreviewFromTheUnfilteredImageAndKeysCountAtOk) {
  CScopeView* v = open();
  command(v, kCmdUnsharp, [&](CFilterDlg& d) {
    release(d, kSlider1, 3);
    EXPECT_EQ(d.GetDlgItemText(kLabel1), WString(u"3"));
    EXPECT_EQ(library.calls.back(), "unsharp 3 5 1");
    EXPECT_EQ(first(v), 101);  // put back, then filtered once
    slider(d, kSlider2)->setValue(40);  // the keyboard
    EXPECT_EQ(d.GetDlgItemText(kLabel2), WString(u"5"));
    EXPECT_EQ(library.calls.size(), 2u);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.calls.back(), "unsharp 3 40 1");
  EXPECT_EQ(first(v), 101);
  EXPECT_EQ(states(v), 2u);
}

// Cancel after several previews: the image from before the dialog, and no undo step.
TEST_F(Filters, CancelPutsTheImageBackWithoutAStep) {
  CScopeView* v = open();
  command(v, kCmdBilateral, [&](CFilterDlg& d) {
    release(d, kSlider1, 2);
    release(d, kSlider2, 50);
    EXPECT_EQ(library.calls.size(), 3u);
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(first(v), 100);
  EXPECT_EQ(states(v), 1u);
  EXPECT_FALSE(v->modifiedImage);
}

// Non-local means: windows made odd; strength 1 filters nothing and calls nothing; "Defaults" starts over.
TEST_F(Filters, NonLocalMeansArguments) {
  CScopeView* v = open();
  command(v, kCmdNlm, [&](CFilterDlg& d) {
    firePreviewTimer();
    release(d, kSlider2, 28);
    release(d, kSlider3, 84);
    EXPECT_EQ(library.calls.back(), "nlm 5 5 29 85");
    EXPECT_TRUE(d.GetDlgItem(kDefaults).IsWindowEnabled());
    release(d, kSlider2, 1);
    EXPECT_EQ(library.calls.back(), "nlm 5 5 1 85");
    const size_t before = library.calls.size();
    release(d, kSlider1, 1);
    EXPECT_EQ(library.calls.size(), before);
    EXPECT_EQ(first(v), 100);  // unfiltered
    ::SendMessage(d.m_hWnd, WM_COMMAND, kDefaults, 0);
    EXPECT_EQ(slider(d, kSlider1)->value(), 5);
    EXPECT_EQ(d.GetDlgItemText(kLabel3), WString(u"21"));
    EXPECT_EQ(library.calls.back(), "nlm 5 5 7 21");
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
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(d.windowTitle(), QString("BM3D"));
    release(d, kSlider1, 3);
    EXPECT_EQ(library.calls.back(), "bm3d 3 8 16");
    release(d, kSlider2, 16);
    release(d, kSlider3, 20);
    EXPECT_EQ(library.calls.back(), "bm3d 3 32 33");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(lastUndoText(v), WString(u"BM3D"));
}

// Local colour correction: the library gets 101 - strength; the same position again recomputes nothing,
// nor does OK at the position last applied.
TEST_F(Filters, LocalColourCorrectionRecomputesOnlyOnChange) {
  CScopeView* v = open();
  command(v, kCmdLlc, [&](CFilterDlg& d) {
    EXPECT_EQ(library.calls, std::vector<std::string>{"llc 51"});
    release(d, kSlider1, 50);
    EXPECT_EQ(library.calls.size(), 1u);
    release(d, kSlider1, 100);
    EXPECT_EQ(library.calls.back(), "llc 1");
    release(d, kSlider1, 1);
    EXPECT_EQ(library.calls.back(), "llc 100");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.calls.size(), 3u);
  EXPECT_EQ(first(v), 101);
}

// Edge-preserving smoothing: "Normalized Convolution" chosen and no slider moved, OK runs kind 2.
TEST_F(Filters, SmoothingKindCountsAtOk) {
  CScopeView* v = open();
  command(v, kCmdEdgePreserving, [&](CFilterDlg& d) {
    EXPECT_TRUE(d.ControlAs<QRadioButton>(kRecursive)->isChecked());
    d.ControlAs<QRadioButton>(kNormalized)->setChecked(true);
    EXPECT_EQ(library.calls.size(), 1u);
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(library.calls.back(), "smooth 2 60 40");
}

// A library failure during a preview is told ("ids_memory" for -2) and the dialog stays open; the view is
// refreshed and OK still records what the view holds.
TEST_F(Filters, FailuresAreToldAndTheDialogStaysOpen) {
  ScopedMessageBoxes boxes;
  CScopeView* v = open();
  command(v, kCmdClahe, [&](CFilterDlg& d) {
    library.result = -2;
    release(d, kSlider1, 20);
    EXPECT_FALSE(d.Ended());
    library.result = -1;
    release(d, kSlider1, 30);
    library.result = 0;
    d.OnOK();
    return d.ResultCode();
  });
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_memory")));
  EXPECT_EQ(boxes.boxes.shown[1].text, WString(i18n_string("ids_actionfailed")));
  EXPECT_EQ(boxes.boxes.shown[0].type & MB_ICONWARNING, MB_ICONWARNING);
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
  EXPECT_TRUE(library.calls.empty());
  EXPECT_EQ(states(deep), 1u);
}

// The one-shot filters: the library call in place, one undo step on success; on failure a message and no
// step.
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
    ::SendMessage(v->m_hWnd, WM_COMMAND, c.command, 0);
    EXPECT_EQ(library.calls.back(), c.call);
    EXPECT_EQ(states(v), 2u);
    EXPECT_EQ(lastUndoText(v), WString(i18n_string(c.key)));
    library.result = -2;
    ::SendMessage(v->m_hWnd, WM_COMMAND, c.command, 0);
    EXPECT_EQ(states(v), 2u);
    ASSERT_FALSE(boxes.boxes.shown.empty());
    EXPECT_EQ(boxes.boxes.shown.back().text, WString(i18n_string("ids_memory")));
  }
  CScopeView* palette = open(4);
  ::SendMessage(palette->m_hWnd, WM_COMMAND, kCmdAwf, 0);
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
