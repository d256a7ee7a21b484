#include "compose/edf_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <malloc.h>

#include <chrono>
#include <thread>

#include "compose/edf_progress.h"
#include "i18n/i18n.h"
#include "compose/compose_test_support.h"
#include "compose/edf_sheet_area.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/msgbox.h"

namespace compose {
namespace {

void Pump() { PumpEvents(); }

// The modal progress dialog left to run until it ends by itself (or the test cancels it).
void RunDialogsToTheirEnd() { compose::RunDialogsToTheirEnd(60000); }

PackedDib Stripes(int w, int h, int phase, int bits = 24) {
  PackedDib d = PackedDib::Create(w, h, bits);
  for (int y = 0; y < h; ++y)
    for (uint32_t x = 0; x < d.stride(); ++x) d.bits()[static_cast<size_t>(y) * d.stride() + x] = static_cast<uint8_t>(((x / 3 + static_cast<uint32_t>(y) + static_cast<uint32_t>(phase)) % 7) * 30);
  return d;
}

struct App {
  CScopeApp app;
  App() {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterSheetCommands(app);
    EXPECT_TRUE(app.Start(HeadlessStart(app)));
    EdfStartWorker();
  }
  ~App() {
    SetModalAnswerer(nullptr);
    SetSheetAnswerer(nullptr);
    EdfStopWorker();
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  CScopeView* Open(PackedDib d, const char16_t* title, uint8_t focus = 0) {
    NewImageArgs a;
    a.pathOrTitle = WString(u"*") + title;
    a.focusFlag = focus;
    return static_cast<CScopeView*>(app.NewImageFrame(std::move(d), std::move(a)));
  }
  size_t Windows() const { return app.MainFrame()->Children().size(); }
};

void SelectRows(QListWidget* list, std::initializer_list<int> rows) {
  list->clearSelection();
  for (int r : rows) list->item(r)->setSelected(true);
}

TEST(EdfSheet, PagesFollowTheMethodAndStoreWhatTheyShow) {
  App a;
  CScopeView* v1 = a.Open(Stripes(40, 30, 0), u"one");
  CScopeView* v2 = a.Open(Stripes(40, 30, 1), u"two");
  CScopeView* v3 = a.Open(Stripes(20, 30, 2), u"small");
  std::vector<ImageSourceRef> sources;
  for (CScopeView* v : {v1, v2, v3}) sources.push_back({v->title, v->ImageSlot(), 0});
  a.app.WriteProfileInt(u"EdfPyd", u"Foreground1", 140);

  ScopedMessageBoxes boxes;
  CEdfPropertySheet sheet(a.app, EdfMode::kOpenImages, sources);
  ASSERT_TRUE(sheet.Prepare());
  CEDFSelectPage& sel = *sheet.select;
  EXPECT_EQ(sheet.WizardButtons(), 0u);
  QListWidget* open = sel.ControlAs<QListWidget>(1244);
  ASSERT_EQ(open->count(), 3);
  // One entry keeps Next off and the page cannot be left; an image of another size stops the adding.
  SelectRows(open, {0});
  sel.ControlAs<QPushButton>(1249)->click();
  EXPECT_EQ(sheet.WizardButtons(), 0u);
  EXPECT_FALSE(sheet.PressNext() || sheet.GetActiveIndex() != 0);
  SelectRows(open, {0, 2});
  sel.ControlAs<QPushButton>(1249)->click();
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"small"), WString::npos);
  EXPECT_EQ(sel.selection.selected().size(), 1u);  // the same image twice stays one entry
  sel.ControlAs<QPushButton>(1253)->click();       // Add all: two, then the small one stops it
  EXPECT_EQ(sel.selection.selected().size(), 2u);
  EXPECT_EQ(sheet.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));

  sheet.PressNext();
  ASSERT_EQ(sheet.GetActivePage(), &sheet.method);
  EXPECT_EQ(sheet.output, (std::vector<const void*>{v1->Image(), v2->Image()}));
  EXPECT_EQ(sheet.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT | PSWIZB_BACK));
  sheet.method.ControlAs<QComboBox>(1143)->setCurrentIndex(1);
  sheet.PressNext();
  ASSERT_EQ(sheet.GetActivePage(), &sheet.pyramid);
  EXPECT_EQ(a.app.GetProfileInt(u"Edf", u"Method", -1), 1);
  // Method 1 reads its own keys; an edited slider survives a return with the same method.
  EXPECT_EQ(sheet.pyramid.Values().total, 140);
  EXPECT_EQ(sheet.pyramid.Values().detail, 100);
  sheet.pyramid.ControlAs<QSlider>(1421)->setValue(200);
  EXPECT_EQ(sheet.pyramid.GetDlgItemText(1141), u"200");
  sheet.PressBack();
  sheet.PressNext();
  EXPECT_EQ(sheet.pyramid.Values().detail, 200);
  sheet.pyramid.ControlAs<QPushButton>(1092)->click();
  EXPECT_EQ(sheet.pyramid.Values().detail, 100);  // the neutral defaults
  sheet.PressNext();
  ASSERT_EQ(sheet.GetActivePage(), &sheet.align);
  EXPECT_EQ(a.app.GetProfileInt(u"EdfPyd", u"Brightness1", 0), 100);

  // The angle shows and is enabled only for rotation.
  EXPECT_FALSE(sheet.align.Control(1421)->isEnabled());
  sheet.align.ControlAs<QAbstractButton>(1206)->click();
  EXPECT_TRUE(sheet.align.Control(1421)->isEnabled());
  for (auto [position, shown] : {std::pair{1, u"0.1°"}, std::pair{101, u"1.0°"}, std::pair{102, u"1.0°"}, std::pair{201, u"10.0°"}}) {
    sheet.align.ControlAs<QSlider>(1421)->setValue(position);
    EXPECT_EQ(sheet.align.GetDlgItemText(1141), shown) << position;
  }
  EXPECT_TRUE(sheet.PressFinish());
  EXPECT_EQ(sheet.ResultCode(), ID_WIZFINISH);
  EXPECT_EQ(sheet.state.autoAlign, 2);
  EXPECT_EQ(sheet.state.params.maxAngle, 100);
  EXPECT_EQ(sheet.state.params.param0, 100);
  EXPECT_EQ(a.app.GetProfileInt(u"EdfAlign", u"MaxAngleP", 0), 201);
  EXPECT_EQ(a.app.GetProfileInt(u"EdfAlign", u"AutoAlign", 0), 2);
}

TEST(EdfSheet, TheWeightedAverageFinishesOnTheReferencePageWithTheStoredAlignment) {
  App a;
  a.app.WriteProfileInt(u"EdfAlign", u"AutoAlign", 1);
  a.app.WriteProfileInt(u"EdfAlign", u"MaxAngleP", 300);
  a.app.WriteProfileInt(u"Edf", u"Method", 2);
  CEdfPropertySheet sheet(a.app, EdfMode::kThumbnails);
  ASSERT_TRUE(sheet.Prepare());
  ASSERT_EQ(sheet.GetActivePage(), &sheet.method);
  EXPECT_EQ(sheet.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));  // no Back without a selection page
  sheet.PressNext();
  ASSERT_EQ(sheet.GetActivePage(), &sheet.reference);
  EXPECT_TRUE(sheet.reference.IsDlgButtonChecked(1059));  // "AutoRef" defaults to on
  sheet.reference.CheckDlgButton(1059, 0);
  EXPECT_TRUE(sheet.PressFinish());
  EXPECT_EQ(sheet.state.params.param0, 0);
  EXPECT_EQ(sheet.state.autoAlign, 1);
  EXPECT_EQ(sheet.state.params.maxAngle, 10);
  EXPECT_EQ(a.app.GetProfileInt(u"Edf", u"AutoRef", 1), 0);
}

// Return alone walks the wizard as a keyboard user does: Next on every page, Finish on the last.
TEST(EdfSheet, ReturnWalksEveryPageAndFinishesOnTheLast) {
  App a;
  for (int method : {0, 2}) {
    a.app.WriteProfileInt(u"Edf", u"Method", method);
    CEdfPropertySheet sheet(a.app, EdfMode::kThumbnails);
    ASSERT_TRUE(sheet.Prepare());
    sheet.QDialog::show();
    QApplication::setActiveWindow(&sheet);
    for (int i = 0; i < 6 && !sheet.Ended(); ++i) {
      Pump();
      QTest::keyClick(FocusInPage(sheet, i % 2 == 1), Qt::Key_Return);
    }
    EXPECT_TRUE(sheet.Ended()) << method;
    EXPECT_EQ(sheet.ResultCode(), ID_WIZFINISH) << method;
    EXPECT_EQ(sheet.GetActivePage(), method == 2 ? static_cast<CPropertyPage*>(&sheet.reference) : &sheet.align);
  }
}

// The bytes the C heap has handed out now: a result image of 12 MB shows as a step. Under a sanitizer the heap
// is the sanitizer's, which mallinfo2 does not see.
#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer runtime's count
#endif
size_t HeapBytes() {
#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A result image the callback handed out comes back to the heap however the job ends: an engine error
// after the buffer was asked for, a finished image that reaches a dialog already cancelled, or a window
// already gone.
TEST(EdfSheet, AResultHandedOutIsFreedWhenTheJobFailsOrTheDialogIsGone) {
  App a;
  ScopedMessageBoxes boxes;
  constexpr uint32_t kW = 2000;
  constexpr int32_t kH = 2000;
  for (const char* ending : {"error after the request", "done after cancel", "done to a closed dialog"}) {
    const std::string e = ending;
    const size_t before = HeapBytes();
    EdfJob job;
    job.mode = EdfMode::kFiles;
    job.files = {u"a.tif", u"b.tif"};
    auto dlg = std::make_unique<CEDFProgessDlg>(job, a.app.MainFrame());
    const auto user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(dlg->m_hWnd));
    void* image = EdfDialogCallback(0, kW, kH, user, EdfRequestResult);
    ASSERT_TRUE(image) << e;
    EXPECT_GE(HeapBytes(), before + size_t{kW} * kH * 3) << e;
    if (e == "error after the request") {
      EdfDialogCallback(0, 0, 0, user, EdfNoMemory);
    } else {
      dlg->OnCancel();  // the user's Cancel, as the fusion ends
      if (e == "done to a closed dialog") dlg.reset();
      EdfDialogCallback(reinterpret_cast<uint64_t>(image), kW, kH, user, EdfDone);
    }
    for (int i = 0; i < 10; ++i) Pump();
    dlg.reset();
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_LT(HeapBytes(), before + size_t{kW} * kH) << e;
  }
}

// From the application's command to a result window: the wizard finished with its stored choices, the
// progress dialog submits the open images and the fused image opens with the views' focus flag.
TEST(EdfSheet, TheCommandStacksTheOpenImagesIntoANewWindow) {
  App a;
  a.Open(Stripes(64, 48, 0), u"one", 1);
  a.Open(Stripes(64, 48, 3), u"two", 1);
  a.Open(Stripes(64, 48, 0, 8), u"grey");  // not 24 bits: not offered
  size_t offered = 0;
  SetSheetAnswerer([&](CPropertySheet& s) -> INT_PTR {
    auto& sheet = static_cast<CEdfPropertySheet&>(s);
    offered = sheet.select->selection.available().size();
    sheet.select->ControlAs<QPushButton>(1253)->click();
    while (s.GetActivePage() != &sheet.align) s.PressNext();
    s.PressFinish();
    return s.ResultCode();
  });
  RunDialogsToTheirEnd();
  const size_t before = a.Windows();
  a.app.MainFrame()->RouteCommand(::ids::kCmdEdf);
  for (int i = 0; i < 200 && a.Windows() == before; ++i) Pump();
  EXPECT_EQ(offered, 2u);
  ASSERT_EQ(a.Windows(), before + 1);
  auto* result = dynamic_cast<CScopeView*>(a.app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(result);
  const auto* h = DibHeader(result->Image());
  EXPECT_EQ(h->biWidth, 64);
  EXPECT_EQ(h->biHeight, 48);
  EXPECT_EQ(h->biBitCount, 24);
  EXPECT_EQ(result->focusFlag, 1);
}

// The thumbnail view's images go to the engine as they are: what it cannot stack is said before the wizard.
TEST(EdfSheet, ThumbnailImagesThatAreNotFramesOfOneSizeAreRefusedBeforeTheWizard) {
  App a;
  ScopedMessageBoxes boxes;
  bool wizard = false;
  SetSheetAnswerer([&](CPropertySheet& s) -> INT_PTR {
    wizard = true;
    s.PressCancel();
    return s.ResultCode();
  });
  CScopeView* frame = a.Open(Stripes(32, 24, 0), u"frame");
  struct Case {
    CScopeView* other;
    const char* key;
  } cases[] = {{a.Open(Stripes(32, 24, 1, 8), u"grey"), "ids_watermarkdlg24bit"}, {a.Open(Stripes(16, 24, 1), u"narrow"), "ids_imagesizenotsame"}};
  for (const Case& c : cases) {
    boxes.boxes.shown.clear();
    RunEdfSheet(a.app, EdfMode::kThumbnails, {frame, c.other});
    EXPECT_FALSE(wizard) << c.key;
    ASSERT_EQ(boxes.boxes.shown.size(), 1u) << c.key;
    const WString text(i18n_string(c.key));
    EXPECT_EQ(boxes.boxes.shown[0].text.substr(0, 10), text.substr(0, 10)) << c.key;
  }
  RunEdfSheet(a.app, EdfMode::kThumbnails, {frame, a.Open(Stripes(32, 24, 2), u"second")});
  EXPECT_TRUE(wizard);
}

// Every engine error reaches the user, for open images as for files; a cancelled job opens nothing.
TEST(EdfSheet, ErrorsAreShownAndCancelWaitsForTheWorker) {
  App a;
  ScopedMessageBoxes boxes;
  RunDialogsToTheirEnd();
  PackedDib frame = Stripes(32, 32, 0);
  struct Case {
    EdfJob job;
    bool stopWorker;
    const char16_t* shown;
  };
  EdfJob many;
  many.images.assign(513, frame.get());
  EdfJob files;
  files.mode = EdfMode::kFiles;
  files.files = {u"/nonexistent/a.tif", u"/nonexistent/b.tif"};
  EdfJob two;
  two.images = {frame.get(), frame.get()};
  for (Case& c : std::vector<Case>{{many, false, u"At most 512 images"},
                                   {files, false, u"/nonexistent/a.tif"},
                                   {two, true, nullptr}}) {
    boxes.boxes.shown.clear();
    if (c.stopWorker) EdfStopWorker();
    const size_t before = a.Windows();
    CEDFProgessDlg dlg(c.job, a.app.MainFrame());
    dlg.DoModal();
    for (int i = 0; i < 20; ++i) Pump();
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    if (c.shown) {
      EXPECT_NE(boxes.boxes.shown[0].text.find(c.shown), WString::npos);
    } else {
      EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_errgeneric")));
    }
    EXPECT_EQ(a.Windows(), before);
    if (c.stopWorker) EdfStartWorker();
  }

  // Cancel while a large stack is being fused: the dialog ends when the worker is idle, nothing opens.
  std::vector<PackedDib> big;
  EdfJob slow;
  slow.autoAlign = 2;
  slow.params.maxAngle = 100;
  for (int i = 0; i < 6; ++i) {
    big.push_back(Stripes(1024, 768, i));
    slow.images.push_back(big.back().get());
  }
  boxes.boxes.shown.clear();
  SetModalAnswerer([](CDialog& d) -> INT_PTR {
    auto& p = static_cast<CEDFProgessDlg&>(d);
    for (int i = 0; i < 20000 && p.Position() < 2 && !d.Ended(); ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d.ControlAs<QPushButton>(1216)->click();
    return d.ResultCode();
  });
  const size_t before = a.Windows();
  {
    CEDFProgessDlg dlg(slow, a.app.MainFrame());
    dlg.DoModal();
    EXPECT_TRUE(dlg.Ended());
  }
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(a.Windows(), before);
  EXPECT_TRUE(boxes.boxes.shown.empty());
}

}  // namespace
}  // namespace compose
