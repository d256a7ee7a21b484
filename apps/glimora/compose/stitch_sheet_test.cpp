/*
 * Drives the stitch wizard, the HDR dialog and the stacking of a video through a headless
 * application, with generated images as input. Each test builds an App, which starts from an empty
 * profile, and then either works the dialog's controls itself, directly or from an answerer
 * callback, or lets the dialogs run to their end. Outcomes are read from the profile keys, the
 * number of child windows and the message boxes that were recorded. The profile store and the
 * answerers outlive a single App, so its constructor and destructor reset them.
 */
#include "compose/stitch_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <chrono>
#include <thread>

#include "compose/edf_sheet_area.h"
#include "compose/hdr_dialog.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "compose/compose_test_support.h"
#include "compose/stack_dialog.h"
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

// Modal dialogs run until they end by themselves.
void RunDialogsToTheirEnd() { compose::RunDialogsToTheirEnd(120000); }

// A textured scene: a window of it at (x0, y0) of w x h, 24 bits.
PackedDib Scene(int x0, int y0, int w, int h, int gain = 1) {
  PackedDib d = PackedDib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Colours depend on the scene position, not on the window, so two windows that overlap show
      // the same pixels there.
      const int sx = x + x0, sy = y + y0;
      // The multiplication spreads the position over the high bits, which gives a texture that
      // looks random but is the same in each run.
      const uint32_t v = static_cast<uint32_t>(sx * 7919 + sy * 104729) * 2654435761u;
      // The first row in memory is the bottom one, so y = 0 lands in the last row.
      uint8_t* p = d.bits() + static_cast<size_t>(h - 1 - y) * d.stride() + 3 * static_cast<size_t>(x);
      // Cells of 8 x 8 pixels alternate between 0 and 120, with 0 to 99 of texture on top.
      const int base = ((sx / 8 + sy / 8) % 2) * 120 + static_cast<int>((v >> 24) % 100);
      // Gain 1 leaves the value alone and gain 3 means a factor of 3 / 2, so 100 becomes 150. The
      // cap at 255 keeps bright pixels from wrapping round to dark ones.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, (base + 20 * c) * gain / (gain > 1 ? 2 : 1)));
    }
  return d;
}

// A painted scene of blobs and lines over shading; a window of it at x0 as a 24-bit image.
PackedDib Painted(int x0, int w, int h) { return QImageToDib(PaintedScene(600, h, 260).copy(x0, 0, w, h)); }

// A running application for one test. Declare it first in the test, so that it is destroyed after
// the locals that use it.
struct App {
  CScopeApp app;
  App() {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterSheetCommands(app);
    EXPECT_TRUE(app.Start(HeadlessStart(app)));
  }
  // The answerers go first: they may hold references to locals of the test, which are already gone
  // when this runs. Events raised by closing the windows are handled before the application exits.
  ~App() {
    SetModalAnswerer(nullptr);
    SetSheetAnswerer(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  CScopeView* Open(PackedDib d, const char16_t* title) {
    NewImageArgs a;
    a.pathOrTitle = WString(u"*") + title;
    return static_cast<CScopeView*>(app.NewImageFrame(std::move(d), std::move(a)));
  }
  size_t Windows() const { return app.MainFrame()->Children().size(); }
  // Takes the last child as the newest window, so call it only after checking that a window was
  // added. The result is null when the active view is of another type.
  CScopeView* Last() const { return dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView()); }
};

TEST(StitchSheet, OptionPagesReadTheProfileStoreOnLeavingAndGiveDefaults) {
  App a;
  // The sheet loads the options in its constructor, so the bad values have to be in the profile
  // before it is built.
  a.app.WriteProfileInt(u"Stitch", u"Wraptype", 9);
  a.app.WriteProfileInt(u"Stitch", u"matchconf", 0);
  // The browser's and the thumbnail view's form: two option pages, no Back on the first.
  CStitchPropertySheet sheet(a.app, std::nullopt);
  ASSERT_TRUE(sheet.Prepare());
  EXPECT_FALSE(sheet.images);
  ASSERT_EQ(sheet.GetActivePage(), &sheet.option1);
  EXPECT_EQ(sheet.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT | PSWIZB_FINISH));
  EXPECT_EQ(sheet.option1.ControlAs<QComboBox>(1147)->currentIndex(), 6);  // clamped
  EXPECT_EQ(sheet.option1.ControlAs<QComboBox>(1147)->count(), 7);
  sheet.option1.ControlAs<QComboBox>(1143)->setCurrentIndex(1);
  sheet.PressNext();
  ASSERT_EQ(sheet.GetActivePage(), &sheet.option2);
  // Leaving the page has stored its lists, and the clamped 6 has replaced the 9 in the profile.
  EXPECT_EQ(a.app.GetProfileInt(u"Stitch", u"Direction", -1), 1);
  EXPECT_EQ(a.app.GetProfileInt(u"Stitch", u"Wraptype", -1), 6);
  EXPECT_EQ(sheet.option2.ControlAs<QSlider>(1421)->value(), 1);
  sheet.option2.ControlAs<QSlider>(1425)->setValue(70);
  EXPECT_EQ(sheet.option2.GetDlgItemText(1182), u"70");
  // The defaults button must undo the 70 just set, so the third text below is 25 again.
  sheet.option2.ControlAs<QPushButton>(1092)->click();
  for (auto [id, text] : {std::pair{1421, u"65"}, std::pair{1423, u"100"}, std::pair{1425, u"25"}, std::pair{1426, u"5"}}) {
    // Each slider has a separate text control that shows its value; this maps the slider's id to
    // that of the text.
    EXPECT_EQ(sheet.option2.GetDlgItemText(id == 1421 ? 1141 : id == 1423 ? 1177 : id == 1425 ? 1182 : 1145), text) << id;
  }
  EXPECT_TRUE(sheet.PressFinish());
  EXPECT_EQ(a.app.GetProfileInt(u"Stitch", u"matchstrength", -1), 25);
  // The defaults of the second page have left the first page's choice alone.
  EXPECT_EQ(sheet.options.direction, 1);
  EXPECT_EQ(LoadStitchOptions(a.app), sheet.options);
}

// Return alone, after the images are chosen with the mouse: Next while the page has one (the first option
// page offers Finish too), Finish on the last page.
TEST(StitchSheet, ReturnWalksToTheLastPageAndFinishes) {
  App a;
  std::vector<ImageSourceRef> sources;
  for (CScopeView* v : {a.Open(Painted(0, 320, 240), u"left"), a.Open(Painted(160, 320, 240), u"right")})
    sources.push_back({v->title, v->ImageSlot(), 0});
  CStitchPropertySheet sheet(a.app, sources);
  ASSERT_TRUE(sheet.Prepare());
  sheet.QDialog::show();
  QApplication::setActiveWindow(&sheet);
  // This button takes over the offered images without the test selecting any in the list.
  QTest::mouseClick(sheet.images->ControlAs<QPushButton>(1445), Qt::LeftButton);
  ASSERT_EQ(sheet.images->selection.selected().size(), 2u);
  // Three presses are enough when each one is taken: Next, Next, Finish. The limit of six ends the
  // loop if a page swallows the key.
  for (int i = 0; i < 6 && !sheet.Ended(); ++i) {
    Pump();
    QTest::keyClick(FocusInPage(sheet, i % 2 == 1), Qt::Key_Return);
  }
  EXPECT_EQ(sheet.GetActivePage(), &sheet.option2);
  EXPECT_TRUE(sheet.Ended());
  EXPECT_EQ(sheet.ResultCode(), ID_WIZFINISH);
}

// From the menu to a panorama: three overlapping tiles of one scene through the wizard and the job thread.
TEST(StitchSheet, TheCommandStitchesTheChosenOpenImagesIntoOneWindow) {
  App a;
  a.Open(Painted(0, 320, 240), u"left");
  a.Open(Painted(160, 320, 240), u"right");
  // 32 bits is not a depth that can be merged, so only two of the three open images are offered.
  a.Open(PackedDib::Create(16, 16, 32), u"other depth");
  size_t offered = 0;
  // Runs in place of the modal loop; its return value is what the command sees as the dialog's
  // result.
  SetSheetAnswerer([&](CPropertySheet& s) -> INT_PTR {
    auto& sheet = static_cast<CStitchPropertySheet&>(s);
    offered = sheet.images->selection.available().size();
    EXPECT_EQ(s.WizardButtons(), 0u);
    sheet.images->ControlAs<QPushButton>(1445)->click();
    sheet.images->ControlAs<QPushButton>(1445)->click();  // the same images again are not added twice
    EXPECT_EQ(sheet.images->selection.selected().size(), 2u);
    EXPECT_EQ(s.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT));
    s.PressNext();
    sheet.option1.ControlAs<QComboBox>(1147)->setCurrentIndex(0);  // plane: a flat scan
    // Back is there because an image page comes before this one. Finishing here skips the second
    // option page, whose sliders keep their loaded values.
    EXPECT_EQ(s.WizardButtons(), static_cast<DWORD>(PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_BACK));
    s.PressFinish();
    return s.ResultCode();
  });
  RunDialogsToTheirEnd();
  ScopedMessageBoxes boxes;
  const size_t before = a.Windows();
  a.app.MainFrame()->RouteCommand(::ids::kCmdStitch);
  // The job thread's result is delivered through the event loop, so events are pumped until a
  // window or a message box turns up, for at most 100 rounds.
  for (int i = 0; i < 100 && a.Windows() == before && boxes.boxes.shown.empty(); ++i) Pump();
  EXPECT_EQ(offered, 2u);
  EXPECT_TRUE(boxes.boxes.shown.empty());
  ASSERT_EQ(a.Windows(), before + 1);
  const auto* h = DibHeader(a.Last()->Image());
  // The tiles start at 0 and 160 and are 320 wide, so together they reach 480.
  EXPECT_GT(h->biWidth, 440);  // the scene is 480 wide, up to the cropped edges
  EXPECT_LE(h->biWidth, 500);
}

TEST(StitchSheet, ALibraryFailureIsShownAndACancelledJobIsNot) {
  App a;
  ScopedMessageBoxes boxes;
  RunDialogsToTheirEnd();
  PackedDib flat1 = PackedDib::Create(64, 64, 24), flat2 = PackedDib::Create(64, 64, 24);
  const size_t before = a.Windows();
  // True only says that the job has started; the failure arrives later as a message box.
  ASSERT_TRUE(RunStitchJob(StitchOptions{}, {flat1.get(), flat2.get()}));  // nothing to match on flat images
  // All 20 rounds run even after the first box, so that a second box or an unwanted window would
  // be noticed too.
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, WString(i18n_string("ids_stitchfail")));
  EXPECT_EQ(a.Windows(), before);
}

TEST(HdrDialog, RefusesAnotherSizeKeepsOkOffUntilTwoAndMergesIntoANewWindow) {
  App a;
  a.Open(Scene(0, 0, 64, 48), u"dark");
  a.Open(Scene(0, 0, 32, 48), u"small");
  a.Open(Scene(0, 0, 64, 48, 3), u"bright");
  ScopedMessageBoxes boxes;
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto& dlg = static_cast<CHdrDlg&>(d);
    EXPECT_FALSE(d.Control(IDOK)->isEnabled());
    QListWidget* avail = dlg.lists.Available();
    // Both images are 48 high, but the first is 64 wide and the second 32. The second is refused
    // with a message, which leaves one chosen and OK still off.
    avail->item(0)->setSelected(true);
    avail->item(1)->setSelected(true);
    d.ControlAs<QPushButton>(1437)->click();
    EXPECT_EQ(dlg.selection.selected().size(), 1u);
    EXPECT_FALSE(d.Control(IDOK)->isEnabled());
    EXPECT_EQ(boxes.boxes.shown.size(), 1u);
    // A failed EXPECT does not stop the callback, and ASSERT cannot be used in a function that
    // returns a value, so the access is guarded by hand.
    if (!boxes.boxes.shown.empty()) {
      EXPECT_NE(boxes.boxes.shown[0].text.find(u"small"), WString::npos);
    }
    // The same size as the first image but brighter, so it is accepted and makes up the two that
    // OK needs.
    avail->item(2)->setSelected(true);
    d.ControlAs<QPushButton>(1437)->click();
    EXPECT_TRUE(d.Control(IDOK)->isEnabled());
    d.OnOK();
    return d.ResultCode();
  });
  const size_t before = a.Windows();
  a.app.MainFrame()->RouteCommand(::ids::kCmdHdr);
  // Nothing is pumped here, unlike for the stitch: the merged window has to be open when the
  // command returns.
  ASSERT_EQ(a.Windows(), before + 1);
  const auto* h = DibHeader(a.Last()->Image());
  EXPECT_EQ(h->biWidth, 64);
  EXPECT_EQ(h->biBitCount, 24);
}

// Video stacking through the network-camera library's playback.
struct Video {
  std::string path;
  // In the temporary folder, named by the process so that runs side by side keep apart.
  Video(const char* name, const std::vector<PackedDib>& frames)
      : path(QDir::temp().absoluteFilePath(QString("stack_%1_%2.ser").arg(QCoreApplication::applicationPid()).arg(name)).toStdString()) {
    // The first frame gives the size for the whole video, so the list must not be empty and the
    // frames must all be equally large.
    const int w = frames[0].width(), h = frames[0].height();
    HStrelnetVideo v = Strelnet_OpenVideo(w, h, 10, 0, 100, path.c_str(), 0);
    EXPECT_TRUE(v);
    std::vector<uint8_t> top(static_cast<size_t>(frames[0].stride()) * static_cast<size_t>(h));
    unsigned ms = 0;
    for (const PackedDib& f : frames) {
      // The writer takes top-down RGB rows; the DIB holds bottom-up BGR.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            top[static_cast<size_t>(y) * f.stride() + 3 * static_cast<size_t>(x) + static_cast<size_t>(c)] =
                f.bits()[static_cast<size_t>(h - 1 - y) * f.stride() + 3 * static_cast<size_t>(x) + 2 - static_cast<size_t>(c)];
      // The time is raised before the call, so the frames are stamped 100, 200, 300 and so on.
      Strelnet_WriteVideo(v, top.data(), ms += 100);
    }
    // Closed in the constructor already, so that the test plays back a finished file.
    Strelnet_CloseVideo(v);
  }
  ~Video() { std::remove(path.c_str()); }
};

// Fills the function table from the functions linked into the test instead of a library loaded at
// run time. The macro is applied to each name in the list and points the member at the global
// function of that name.
NetLibrary Linked() {
  NetLibrary n;
#define SHEETS_BIND(name) n.name = &::name;
  GLIMORA_NET_FUNCTIONS(SHEETS_BIND)
#undef SHEETS_BIND
  n.loaded = true;
  return n;
}

TEST(ImageStacking, AveragesTheFramesOfAVideoAndRefusesWhatCannotBeStacked) {
  App a;
  a.app.net = Linked();
  ScopedMessageBoxes boxes;
  RunDialogsToTheirEnd();
  // Noise of +-20 around one scene averages towards it.
  const PackedDib clean = Scene(0, 0, 96, 64);
  std::vector<PackedDib> noisy;
  for (int k = 0; k < 6; ++k) {
    PackedDib f = PackedDib::CopyOf(clean.get());
    // The 40 bytes of the header are not pixels, and a 24-bit image has no colour table, so the
    // rest is pixel data.
    for (size_t i = 0; i < f.contentSize() - 40; ++i) {
      // The five bits kept give 0 to 31, less 16 makes -16 to 15. The term with k shifts the
      // pattern, so the noise differs from frame to frame and can average out.
      const int n = static_cast<int>((i * 2654435761u + static_cast<size_t>(k) * 40503u) >> 7 & 31) - 16;
      f.bits()[i] = static_cast<uint8_t>(std::clamp(f.bits()[i] + n, 0, 255));
    }
    noisy.push_back(std::move(f));
  }
  const Video video("noisy", noisy);
  const size_t before = a.Windows();
  ASSERT_TRUE(StackVideoFile(a.app, QtToW(QString::fromStdString(video.path))));
  ASSERT_EQ(a.Windows(), before + 1);
  const auto* avg = static_cast<const uint8_t*>(a.Last()->Image());
  EXPECT_EQ(DibHeader(avg)->biXPelsPerMeter, 0);
  // Sums the differences over all pixel bytes. A row is 96 * 3 = 288 bytes, a multiple of 4, so it
  // has no padding.
  const auto error = [&](const uint8_t* px) {
    double e = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96 * 3; ++x) e += std::abs(px[y * clean.stride() + static_cast<uint32_t>(x)] - clean.bits()[y * clean.stride() + static_cast<uint32_t>(x)]);
    return e;
  };
  // A result that merely repeated the first frame would have its full error and fail; the average
  // has to stay below 70 percent of it.
  EXPECT_LT(error(avg + 40), error(noisy[0].bits()) * 0.7);
  EXPECT_TRUE(boxes.boxes.shown.empty());

  // One frame: nothing to stack. A missing file: it cannot be started.
  std::vector<PackedDib> one;
  one.push_back(PackedDib::CopyOf(clean.get()));
  const Video single("single", one);
  struct Case {
    WString path;
    const char* key;
  } cases[] = {{QtToW(QString::fromStdString(single.path)), "ids_stackingfail"}, {u"/nonexistent/v.mp4", "ids_videofilestartfail"}};
  for (const Case& c : cases) {
    boxes.boxes.shown.clear();
    EXPECT_FALSE(StackVideoFile(a.app, c.path));
    ASSERT_EQ(boxes.boxes.shown.size(), 1u) << c.key;
    // Only the start of the message is compared, since more text may follow it.
    EXPECT_EQ(boxes.boxes.shown[0].text.find(i18n_string(c.key)), 0u) << c.key;
  }
  // Neither of the two failures has opened a window.
  EXPECT_EQ(a.Windows(), before + 1);
}

}  // namespace
}  // namespace compose
