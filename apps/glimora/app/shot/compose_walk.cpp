// The real program under Xvfb with an emulated camera: the colour composite as a user makes it.
// Still: two grey pictures opened from the command line, "Color Composite..." from the image window's
// Process menu, each added with a colour from the colour dialog; the result window is checked by its pixels.
// Live: the camera opened from the device list, its exposure set in the camera pane, "Color Composite..."
// from the live frame's View menu, a red channel taken with F8 at one exposure and a green one at four times
// that; the result must be the first frame's red and the second's green, the second brighter; "All Images"
// must put the first channel's exposure back on the camera. Before both, on the walk's empty profile, the
// installed dye list shows in "Edit Dye List..." and in the colour dialog.
//
//   glimora-compose-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-still" and "-live" before ".png".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "app/areas.h"
#include "camera/camera_pane.h"
#include "camera/capture_panel.h"
#include "camera/devices.h"
#include "capture/capture_module.h"
#include "capture/video_frame.h"
#include "compose/compose_ids.h"
#include "compose/compose_module.h"
#include "compose/composite_widgets.h"
#include "compose/dye_list_dialog.h"
#include "image/imagefile.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "app/shot/program_walk.h"
#include "shell/shot/walk_run.h"
#include "app/shot/live_walk.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using compose::CDialogColorComposite;
using compose::CDialogSelectColor;
namespace cid = compose::ids;

using glimora_shot::Check;
using glimora_shot::WaitFor;

constexpr int kW = 240, kH = 120;
// A grey picture lit at `level` in columns [from, to) of a third of the width each.
PackedDib Grey(int from, int to, uint8_t level) {
  PackedDib d = PackedDib::Create(kW, kH, 8);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) d.bits()[static_cast<size_t>(y) * d.stride() + x] = x >= from * kW / 3 && x < to * kW / 3 ? level : 0;
  return d;
}

// The colour dialog, once up, answered with a quick colour and OK; then the button that opens it clicked.
void ChooseColour(CDialog& owner, int button, int quick) {
  glimora_shot::WhenModal<CDialogSelectColor>([quick](CDialogSelectColor& d) {
    auto* dyes = d.ControlAs<QComboBox>(cid::kColDyes);
    Check(dyes && dyes->count() > 0, "the colour dialog lists the installed dyes");
    QTest::mouseClick(d.ControlAs<QPushButton>(cid::kColQuick[quick]), Qt::LeftButton);
    QTest::qWait(100);
    QTest::mouseClick(d.ControlAs<QPushButton>(IDOK), Qt::LeftButton);
  });
  QTest::mouseClick(owner.ControlAs<QPushButton>(button), Qt::LeftButton);
  QTest::qWait(200);
}

// The pixel (B, G, R) of a 24-bit DIB.
const uint8_t* At(const void* dib, int x, int y) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  const int stride = (h->biWidth * 3 + 3) & ~3;
  return static_cast<const uint8_t*>(dib) + h->biSize + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
}

// The dialog at its smallest in the lower right corner, so that the result window shows beside it.
void Beside(CMainFrame* main, QWidget& dlg) {
  dlg.resize(dlg.minimumSizeHint());
  const QRect g = main->geometry();
  dlg.move(g.right() - dlg.width() - 10, g.bottom() - dlg.height() - 40);
  QTest::qWait(300);
}

QString Shot(const QString& picture, const char* part) { return QString(picture).replace(".png", QString("-%1.png").arg(part)); }

// On the walk's empty profile the installed dye list is found: "Edit Dye List..." is enabled and shows it.
void WalkDyes(CMainFrame* main, const QString& picture) {
  QAction* edit = glimora_shot::MenuAction(main->menuBar(), ::ids::kCmdEditDyeList);
  Check(edit && edit->isEnabled(), "Edit Dye List enabled on an empty profile");
  if (!edit || !edit->isEnabled()) return;
  int count = 0;
  bool dapi = false;
  glimora_shot::WhenModal<compose::CDialogDyeList>([&](compose::CDialogDyeList& d) {
    auto* names = d.ControlAs<QComboBox>(cid::kDyName);
    count = names ? names->count() : 0;
    dapi = names && names->findText("DAPI") >= 0;
    QTest::qWait(300);
    Check(glimora_shot::SaveScreen(Shot(picture, "dyes")), "the dye list pictured");
    QTest::mouseClick(d.ControlAs<QPushButton>(IDOK), Qt::LeftButton);
  });
  edit->trigger();
  std::printf("compose-walk: the dye list holds %d dyes\n", count);
  Check(count > 0 && dapi, "the dye list holds the installed dyes");
}

void WalkStill(CMainFrame* main, const QString& picture) {
  CScopeView* first = nullptr;
  for (CMDIChildWnd* c : main->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView()); v && !first) first = v;
  Check(first && main->Children().size() == 2, "two pictures open");
  if (!first) return;
  first->ParentFrame()->MDIActivate();
  QTest::qWait(200);
  QAction* command = glimora_shot::MenuAction(main->menuBar(), vids::kCmdColorComposite);
  Check(command && command->isEnabled(), command ? "Color Composite enabled in the image window's menu"
                                                 : "Color Composite in the image window's menu");
  if (!command) return;
  command->trigger();
  CDialogColorComposite* dlg = compose::StillCompositeWindow();
  Check(dlg && dlg->model.channels.size() == 2, "the still composite over both pictures");
  if (!dlg) return;
  ChooseColour(*dlg, cid::kCoAdd, 0);  // red (0x0300FF)
  ChooseColour(*dlg, cid::kCoAdd, 1);  // green
  CScopeView* result = compose::CompositeResultView();
  Check(result && result->Image(), "a result window");
  if (!result || !result->Image()) return;
  // Left: the first picture in red; middle: both, yellow; right: the second in green.
  const uint8_t* l = At(result->Image(), kW / 6, kH / 2);
  const uint8_t* m = At(result->Image(), kW / 2, kH / 2);
  const uint8_t* r = At(result->Image(), kW * 5 / 6, kH / 2);
  std::printf("compose-walk: still left %d,%d,%d middle %d,%d,%d right %d,%d,%d (B,G,R)\n", l[0], l[1], l[2], m[0], m[1],
              m[2], r[0], r[1], r[2]);
  Check(l[2] == 200 && l[1] == 0 && l[0] == 200 * 3 / 255 && m[2] == 200 && m[1] == 150 && r[2] == 0 && r[1] == 150 &&
            r[0] == 0,
        "the composite's pixels");
  Beside(main, *dlg);
  Check(glimora_shot::SaveScreen(Shot(picture, "still")), "the still composite pictured");
  QTest::mouseClick(dlg->ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
  Check(WaitFor([] { return !compose::StillCompositeWindow(); }), "the still composite closed");
}

double Mean(const PackedDib& d) {
  const size_t n = static_cast<size_t>(d.stride()) * std::abs(d.height());
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += d.bits()[i];
  return n ? sum / static_cast<double>(n) : 0;
}

void WalkLive(CMainFrame* main, const QString& picture) {
  if (!glimora_shot::OpenEmulatedCamera(main)) return;
  auto frame = [main] { return LiveFrameOf(main); };
  auto shown = [main](uint64_t n) { return glimora_shot::FramesShown(main, n); };
  frame()->MDIActivate();
  frame()->SubWindow()->showMaximized();
  auto* panel = TheCameraPane() ? dynamic_cast<CCameraCaptureDlg*>(TheCameraPane()->CapturePanelDialog()) : nullptr;
  Check(panel && panel->exposureControl, "the capture panel sets the exposure");
  if (!panel) return;
  // The exposure as the user sets it in the pane, and frames of it on the screen.
  auto expose = [&](uint32_t time) {
    panel->ApplyCameraExposure(false, time, panel->gain);
    WaitFor(shown(frame()->View()->FramesShown() + 8));
  };
  expose(3000);
  QAction* command = glimora_shot::MenuAction(main->menuBar(), vids::kCmdColorComposite);
  Check(command && command->isEnabled(), "Color Composite in the live frame's menu");
  if (!command) return;
  command->trigger();
  CDialogColorComposite* dlg = compose::LiveCompositeWindow();
  Check(dlg != nullptr, "the live composite window");
  if (!dlg) return;
  Beside(main, *dlg);
  ChooseColour(*dlg, cid::kCoDye, 0);
  Check(WaitFor([] { return compose::CompositeResultView() != nullptr; }), "the result window follows the video");
  // A few frames in the channel's colour, as the user sees them before taking one.
  auto frames = [&](uint64_t n) { WaitFor(shown(frame()->View()->FramesShown() + n)); };
  frames(3);
  QTest::keyClick(main, Qt::Key_F8);
  expose(12000);
  ChooseColour(*dlg, cid::kCoDye, 1);
  frames(3);
  QTest::keyClick(main, Qt::Key_F8);
  Check(dlg->model.channels.size() == 2 && !dlg->model.channels[0].pending && !dlg->model.channels[1].pending,
        "F8 took both channels");
  if (dlg->model.channels.size() != 2) return;
  const compose::CompositeChannel& red = dlg->model.channels[0];
  const compose::CompositeChannel& green = dlg->model.channels[1];
  std::printf("compose-walk: channels at %d and %d us, means %.1f and %.1f\n", red.exposureTime, green.exposureTime,
              Mean(red.frame), Mean(green.frame));
  Check(red.exposureTime == 3000 && green.exposureTime == 12000, "each channel keeps its exposure");
  Check(Mean(green.frame) > Mean(red.frame) * 1.5, "the longer exposure is brighter");
  // A notice of a composition from before the take may still be on its way: the result settles.
  size_t wrong = 0;
  const BITMAPINFOHEADER* h = nullptr;
  WaitFor([&] {
    CScopeView* result = compose::CompositeResultView();
    h = result ? static_cast<const BITMAPINFOHEADER*>(result->Image()) : nullptr;
    if (!h || !red.frame || !green.frame) return false;
    wrong = 0;
    for (int y = 0; y < h->biHeight; y += 7)
      for (int x = 0; x < h->biWidth; x += 5) {
        const uint8_t* c = At(h, x, y);
        const uint8_t* a = At(red.frame.get(), x, y);
        const uint8_t* b = At(green.frame.get(), x, y);
        wrong += c[2] != a[2] || c[1] != b[1] || c[0] != a[0] * 3 / 255;
      }
    return wrong == 0;
  });
  Check(h && wrong == 0, "the result is the first frame's red and the second's green");
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(Shot(picture, "live")), "the live composite pictured");
  // The Delete menu as it opens, then every frame dropped: the first channel comes round again with its
  // exposure.
  QTimer::singleShot(500, [dlg, picture] {
    Check(glimora_shot::SaveScreen(Shot(picture, "live-delete")), "the Delete menu pictured");
    dlg->deleteMenu()->hide();
  });
  QTest::mouseClick(dlg->ControlAs<QPushButton>(cid::kCoDelete), Qt::LeftButton);
  QTest::qWait(700);
  for (QAction* a : dlg->deleteMenu()->actions())
    if (a->property("cmdId").toInt() == static_cast<int>(compose::LiveDelete::kAllImages)) a->trigger();
  QTest::qWait(300);
  std::printf("compose-walk: after All Images the camera is at %u us\n", panel->time);
  Check(panel->time == 3000, "the first channel's exposure is back on the camera");
  Check(glimora_shot::SaveScreen(Shot(picture, "live-pending")), "the pending composite pictured");
  QTest::mouseClick(dlg->ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
  Check(WaitFor([] { return !compose::LiveCompositeWindow(); }), "the live composite closed");
  // Opened again, then the live video closed under it: the composite lets go of the frames and closes.
  frame()->MDIActivate();
  QTest::qWait(200);
  if (QAction* again = glimora_shot::MenuAction(main->menuBar(), vids::kCmdColorComposite)) again->trigger();
  Check(compose::LiveCompositeWindow() != nullptr, "the live composite open again");
  if (CDialogColorComposite* d = compose::LiveCompositeWindow()) ChooseColour(*d, cid::kCoDye, 2);
  frames(5);
  frame()->DestroyWindow();
  Check(WaitFor([frame] { return !compose::LiveCompositeWindow() && !frame(); }),
        "closing the live video closes the composite");
  QTest::qWait(300);
}

}  // namespace

int main(int argc, char** argv) {
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString picture = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  std::vector<WString> files;
  glimora_shot::ProgramWalk w;
  w.name = "compose-walk";
  w.usage = "FOLDER PICTURE";
  w.arguments = 2;
  w.beforeStart = [&] {
    QDir().mkpath(folder);
    const std::pair<const char*, PackedDib> pictures[] = {{"dapi.png", Grey(0, 2, 200)}, {"gfp.png", Grey(1, 3, 150)}};
    for (const auto& [name, dib] : pictures) {
      files.push_back(QtToW(QDir(folder).filePath(name)));
      std::string why;
      if (!dib || !SaveImageFile(files.back(), dib.get(), nullptr, nullptr, 0, &why)) {
        std::fprintf(stderr, "compose-walk: fixture not written: %s\n", why.c_str());
        return 6;
      }
    }
    return 0;
  };
  w.afterStart = [&](CScopeApp&) { OpenCommandLineFiles(files); };
  w.walk = [&](CScopeApp& app) {
    WalkDyes(app.MainFrame(), picture);
    WalkStill(app.MainFrame(), picture);
    WalkLive(app.MainFrame(), picture);
  };
  return glimora_shot::RunProgramWalk(argc, argv, w);
}
