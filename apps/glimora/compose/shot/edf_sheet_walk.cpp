// The real program under Xvfb with the composition sheets: opens pictures as files, then from the image
// window's "Process" menu runs focus stacking, stitching, HDR, the page layout and the stacking of a video as
// a user does (the menu item, the list buttons, Next, Finish or OK), and checks each result window by its
// pixels. Every sheet page and result is pictured.
//
//   glimora-sheets-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<what>" before ".png".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "brinet/strelnet.h"
#include "compose/edf_sheet.h"
#include "compose/edf_sheet_area.h"
#include "compose/hdr_dialog.h"
#include "compose/page_layout.h"
#include "compose/stitch_sheet.h"
#include "edf/edf.h"
#include "filters/filters_module.h"
#include "image/dib_convert.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "compose/compose_test_support.h"
#include "shell/shot/walk_run.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/propsheet.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;
using glimora_shot::MenuAction;

constexpr int kW = 320, kH = 240;

// Blobs and lines over shading, 640 wide; the walk's pictures are windows of it.
QImage Scene() { return compose::PaintedScene(640, kH, 280); }

// The scene's window blurred on one half: a frame of a focus stack.
QImage BlurredHalf(const QImage& sharp, bool left) {
  QImage out = sharp.copy();
  const int x0 = left ? 0 : sharp.width() / 2;
  for (int y = 0; y < sharp.height(); ++y)
    for (int x = x0; x < x0 + sharp.width() / 2; ++x) {
      int s[3] = {0, 0, 0}, n = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
          const QPoint p(std::clamp(x + dx, 0, sharp.width() - 1), std::clamp(y + dy, 0, sharp.height() - 1));
          const QColor c = sharp.pixelColor(p);
          s[0] += c.red();
          s[1] += c.green();
          s[2] += c.blue();
          ++n;
        }
      out.setPixelColor(x, y, QColor(s[0] / n, s[1] / n, s[2] / n));
    }
  return out;
}

QImage Scaled(const QImage& img, double gain) {
  QImage out = img.copy();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      out.setPixelColor(x, y, QColor(std::min(255, static_cast<int>(c.red() * gain)), std::min(255, static_cast<int>(c.green() * gain)),
                                     std::min(255, static_cast<int>(c.blue() * gain))));
    }
  return out;
}

// The drift of the turned pair's near frame: the scene it shows at p is the scene at c + R(p - c) + t, with c the
// frame's centre, R a turn by kTurnDegrees and t = (kDriftX, kDriftY) in pixels. The turn is beyond the wizard's
// starting maximum angle (1 degree), so the walk raises it.
constexpr double kDriftX = 1.5, kDriftY = 1.5, kTurnDegrees = 1.5;

// One channel of an RGB888 picture at a point between cells, bilinearly.
double Sample(const QImage& rgb, double x, double y, int ch) {
  const int ix = std::clamp(static_cast<int>(std::floor(x)), 0, rgb.width() - 2);
  const int iy = std::clamp(static_cast<int>(std::floor(y)), 0, rgb.height() - 2);
  const double fx = std::clamp(x - ix, 0.0, 1.0), fy = std::clamp(y - iy, 0.0, 1.0);
  const uchar* a = rgb.constScanLine(iy) + 3 * ix + ch;
  const uchar* b = rgb.constScanLine(iy + 1) + 3 * ix + ch;
  return (a[0] * (1 - fx) + a[3] * fx) * (1 - fy) + (b[0] * (1 - fx) + b[3] * fx) * fy;
}

// The first kW x kH of the scene as a frame that drifted by the pose above.
QImage Drifted(const QImage& scene) {
  const QImage rgb = scene.convertToFormat(QImage::Format_RGB888);
  QImage out(kW, kH, QImage::Format_RGB888);
  const double a = kTurnDegrees * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a), cx = kW / 2.0, cy = kH / 2.0;
  for (int y = 0; y < kH; ++y) {
    uchar* o = out.scanLine(y);
    for (int x = 0; x < kW; ++x) {
      const double u = cx + cs * (x - cx) - sn * (y - cy) + kDriftX, v = cy + sn * (x - cx) + cs * (y - cy) + kDriftY;
      for (int ch = 0; ch < 3; ++ch) o[3 * x + ch] = static_cast<uchar>(std::lround(Sample(rgb, u, v, ch)));
    }
  }
  return out;
}

// Where a patch of `img` lies in the scene: the offset, within 4 pixels in quarters, at which the scene
// (sampled bilinearly) matches the patch best; `error` receives the mean difference per sample there.
QPointF SceneOffset(const QImage& img, const QImage& scene, const QRect& patch, double* error) {
  const QImage a = img.convertToFormat(QImage::Format_RGB888), b = scene.convertToFormat(QImage::Format_RGB888);
  double best = 1e300;
  QPointF at;
  for (int qy = -16; qy <= 16; ++qy)
    for (int qx = -16; qx <= 16; ++qx) {
      double d = 0;
      for (int y = patch.top(); y <= patch.bottom(); ++y) {
        const uchar* row = a.constScanLine(y);
        for (int x = patch.left(); x <= patch.right(); ++x)
          for (int ch = 0; ch < 3; ++ch) d += std::abs(row[3 * x + ch] - Sample(b, x + qx / 4.0, y + qy / 4.0, ch));
      }
      if (d < best) {
        best = d;
        at = QPointF(qx / 4.0, qy / 4.0);
      }
    }
  *error = best / (3.0 * patch.width() * patch.height());
  return at;
}

using glimora_shot::ShotName;

std::vector<CScopeView*> Views(CMainFrame* main) {
  std::vector<CScopeView*> out;
  for (CMDIChildWnd* c : main->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView())) out.push_back(v);
  return out;
}

CScopeView* Named(CMainFrame* main, const QString& name) {
  for (CScopeView* v : Views(main))
    if (WToQt(v->path).endsWith(name) || WToQt(v->title).endsWith(name)) return v;
  return nullptr;
}

void Activate(CMainFrame* main, CScopeView* v) {
  if (!v) return;
  for (CMDIChildWnd* c : main->Children())
    if (c->GetActiveView() == v) main->MdiArea()->setActiveSubWindow(c->SubWindow());
  QTest::qWait(150);
}

// Picks the lines of these names in a list.
void Pick(QListWidget* list, std::initializer_list<const char*> names) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    for (const char* n : names)
      if (list->item(i)->text() == n) list->item(i)->setSelected(true);
}

// The menu command, once its modal window is up handed to `work`; then waits until the number of windows
// grew by `more` (or a while passed). The new windows, in order.
std::vector<CScopeView*> FromMenu(CMainFrame* main, UINT command, const char* name, std::function<void(QWidget&)> work, size_t more,
                                  int waitMs = 60000) {
  QAction* action = MenuAction(main->menuBar(), command);
  Check(action && action->isEnabled(), QString("%1 in the Process menu").arg(name));
  if (!action) return {};
  const size_t before = Views(main).size();
  glimora_shot::WhenModal<QWidget>([work](QWidget& w) { work(w); });
  action->trigger();
  for (int waited = 0; waited < waitMs && Views(main).size() < before + more; waited += 100) {
    QTest::qWait(100);
    // A message where a result was due: told and answered, so the walk goes on.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Check(false, QString("%1 ran without a message (it said: %2)").arg(name, box->text()));
      box->accept();
    }
  }
  QTest::qWait(200);
  const std::vector<CScopeView*> all = Views(main);
  Check(all.size() == before + more, QString("%1 opened %2 window(s)").arg(name).arg(more));
  return all.size() >= before + more ? std::vector<CScopeView*>(all.begin() + static_cast<long>(before), all.end())
                                     : std::vector<CScopeView*>{};
}

void Shot(CMainFrame* main, const QString& picture, const char* what) {
  QTest::qWait(250);
  (void)main;
  Check(glimora_shot::SaveScreen(ShotName(picture, what)), QString("%1 pictured").arg(what));
}

double Difference(const QImage& a, const QImage& b, int x0, int x1) {
  double d = 0;
  for (int y = 8; y < a.height() - 8; ++y)
    for (int x = x0; x < x1; ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      d += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
    }
  return d;
}

// The sum of the grey steps between neighbours: how much fine detail a part of the image holds.
double Detail(const QImage& img, int x0, int x1) {
  double d = 0;
  for (int y = 8; y < img.height() - 8; ++y)
    for (int x = x0; x < x1; ++x) d += std::abs(qGray(img.pixel(x + 1, y)) - qGray(img.pixel(x, y))) + std::abs(qGray(img.pixel(x, y + 1)) - qGray(img.pixel(x, y)));
  return d;
}

void Walk(CScopeApp& app, const QString& picture, const QString& video, const QImage& scene, const QImage& sharp) {
  CMainFrame* main = app.MainFrame();
  main->resize(1260, 840);
  QTest::qWait(500);

  // Focus stacking: the two frames chosen on the selection page, the stored method, no alignment.
  Activate(main, Named(main, "near.png"));
  std::vector<CScopeView*> got = FromMenu(main, ::ids::kCmdEdf, "focus stacking", [&](QWidget& w) {
    auto* sheet = dynamic_cast<compose::CEdfPropertySheet*>(&w);
    Check(sheet != nullptr, "the focus-stacking wizard opened");
    if (!sheet) return;
    QTest::qWait(300);
    Pick(sheet->select->lists.Available(), {"near.png", "far.png"});
    sheet->select->ControlAs<QPushButton>(1249)->click();
    Shot(main, picture, "edf-select");
    sheet->PressNext();
    Shot(main, picture, "edf-method");
    sheet->PressNext();
    Shot(main, picture, "edf-options");
    sheet->PressNext();
    Shot(main, picture, "edf-align");
    sheet->PressFinish();
  }, 1);
  if (!got.empty()) {
    const QImage fused = DibToQImage(got[0]->Image());
    const QImage near = BlurredHalf(sharp, false), far = BlurredHalf(sharp, true);
    Check(fused.size() == QSize(kW, kH), "the fused image has the frames' size");
    // Each half as sharp as the frame that is sharp there, clearly sharper than the one blurred there.
    for (bool left : {true, false}) {
      const int x0 = left ? 8 : kW / 2 + 8, x1 = left ? kW / 2 - 8 : kW - 8;
      const double f = Detail(fused, x0, x1), s1 = Detail(left ? near : far, x0, x1), s2 = Detail(left ? far : near, x0, x1);
      std::printf("sheets-walk: %s half detail: fused %.0f, sharp frame %.0f, blurred frame %.0f\n", left ? "left" : "right", f, s1, s2);
      Check(f > 0.7 * s1 && f > 1.5 * s2, QString("the fused %1 half is sharp").arg(left ? "left" : "right"));
    }
    Shot(main, picture, "edf-result");
  }

  // Focus stacking with the turning alignment: the near frame drifted (shifted and turned) against the far one,
  // which is the last and so the reference. The near frame is added first, the far one after it.
  Activate(main, Named(main, "near-turned.png"));
  got = FromMenu(main, ::ids::kCmdEdf, "focus stacking with rotation", [&](QWidget& w) {
    auto* sheet = dynamic_cast<compose::CEdfPropertySheet*>(&w);
    Check(sheet != nullptr, "the focus-stacking wizard opened again");
    if (!sheet) return;
    QTest::qWait(300);
    for (const char* name : {"near-turned.png", "far.png"}) {
      Pick(sheet->select->lists.Available(), {name});
      sheet->select->ControlAs<QPushButton>(1249)->click();
    }
    QListWidget* chosen = sheet->select->lists.Selected();
    Check(chosen->count() == 2 && chosen->item(1)->text() == "far.png", "the far frame is the last one chosen");
    sheet->PressNext();
    sheet->PressNext();
    sheet->PressNext();
    auto* rotate = sheet->align.ControlAs<QRadioButton>(1206);
    auto* angle = sheet->align.ControlAs<QSlider>(1421);
    Check(rotate && angle, "the alignment page has the rotation choice and the angle slider");
    if (!rotate || !angle) return;
    rotate->click();
    Check(rotate->isChecked() && angle->isEnabled(), "Shift + Scale + Rotate enables the maximum angle");
    // From 1.0 degree (position 101) twelve steps of the arrow key to 2.0 (eleven give 1.9: the conversion
    // truncates).
    angle->setFocus();
    for (int k = 0; k < 12; ++k) QTest::keyClick(angle, Qt::Key_Right);
    auto* shown = sheet->align.ControlAs<QLabel>(1141);
    const QString says = shown ? shown->text() : QString();
    Check(angle->value() == 113 && (says.startsWith("2.0") || says.startsWith("2,0")),
          QString("the maximum angle is raised to 2.0 degrees (it shows %1)").arg(says));
    Shot(main, picture, "edf-align-rotate");
    sheet->PressFinish();
  }, 1);
  if (!got.empty()) {
    const QImage fused = DibToQImage(got[0]->Image());
    const QImage near = BlurredHalf(Drifted(scene), false), far = BlurredHalf(sharp, true);
    Check(fused.size() == QSize(kW, kH), "the fused turned pair has the frames' size");
    // Sharp where each frame is sharp: the left half from the near frame, brought into the far one's geometry.
    for (bool left : {true, false}) {
      const int x0 = left ? 8 : kW / 2 + 8, x1 = left ? kW / 2 - 8 : kW - 8;
      const double f = Detail(fused, x0, x1), s1 = Detail(left ? near : far, x0, x1), s2 = Detail(left ? far : near, x0, x1);
      std::printf("sheets-walk: turned pair, %s half detail: fused %.0f, sharp frame %.0f, blurred frame %.0f\n",
                  left ? "left" : "right", f, s1, s2);
      Check(f > 0.7 * s1 && f > 1.5 * s2, QString("the fused turned pair's %1 half is sharp").arg(left ? "left" : "right"));
    }
    // Registered: each corner of the result lies where the reference has it, within a pixel. The near frame's
    // own corners lie up to three and a half pixels off, and over three pixels apart from top to bottom (the
    // turn), so a shift alone cannot bring both within a pixel.
    const QRect patches[] = {QRect(24, 24, 64, 64), QRect(24, 152, 64, 64), QRect(232, 24, 64, 64), QRect(232, 152, 64, 64)};
    for (const QRect& p : patches) {
      double error = 0, driftError = 0;
      const QPointF off = SceneOffset(fused, scene, p, &error);
      const QPointF drift = p.left() < kW / 2 ? SceneOffset(near, scene, p, &driftError) : QPointF();
      std::printf("sheets-walk: turned pair, patch at %d,%d: off the reference by %.2f, %.2f px (mean difference %.1f); "
                  "the frame it came from by %.2f, %.2f\n",
                  p.left(), p.top(), off.x(), off.y(), error, drift.x(), drift.y());
      Check(std::hypot(off.x(), off.y()) <= 1.0 && error < 12.0,
            QString("the fused turned pair lies on the reference at %1,%2").arg(p.left()).arg(p.top()));
    }
    Shot(main, picture, "edf-turned-result");
  }

  // Stitching: the two overlapping tiles, plane projection, from the image window's menu.
  Activate(main, Named(main, "left.png"));
  got = FromMenu(main, ::ids::kCmdStitch, "stitching", [&](QWidget& w) {
    auto* sheet = dynamic_cast<compose::CStitchPropertySheet*>(&w);
    Check(sheet != nullptr, "the stitching wizard opened");
    if (!sheet) return;
    QTest::qWait(300);
    Pick(sheet->images->lists.Available(), {"left.png", "right.png"});
    sheet->images->ControlAs<QPushButton>(1437)->click();
    Shot(main, picture, "stitch-images");
    sheet->PressNext();
    sheet->option1.ControlAs<QComboBox>(1147)->setCurrentIndex(0);
    Shot(main, picture, "stitch-options1");
    sheet->PressNext();
    Shot(main, picture, "stitch-options2");
    sheet->PressFinish();
  }, 1, 120000);
  if (!got.empty()) {
    const auto* h = DibHeader(got[0]->Image());
    std::printf("sheets-walk: panorama %d x %d\n", h->biWidth, h->biHeight);
    Check(h->biWidth > kW + 100 && h->biWidth <= 500, "the panorama spans both tiles (480 wide)");
    Shot(main, picture, "stitch-result");
  }

  // HDR: the dark and the bright exposure.
  got = FromMenu(main, ::ids::kCmdHdr, "HDR", [&](QWidget& w) {
    auto* dlg = dynamic_cast<compose::CHdrDlg*>(&w);
    Check(dlg != nullptr, "the HDR dialog opened");
    if (!dlg) return;
    QTest::qWait(300);
    Pick(dlg->lists.Available(), {"dark.png", "bright.png"});
    dlg->ControlAs<QPushButton>(1437)->click();
    Check(dlg->Control(IDOK)->isEnabled(), "OK is enabled with two images");
    Shot(main, picture, "hdr");
    dlg->ControlAs<QPushButton>(IDOK)->click();
  }, 1);
  if (!got.empty()) {
    const QImage merged = DibToQImage(got[0]->Image());
    const QImage dark = Scaled(sharp, 0.35);
    double mean = 0, darkMean = 0;
    for (int y = 0; y < kH; y += 4)
      for (int x = 0; x < kW; x += 4) {
        mean += qGray(merged.pixel(x, y));
        darkMean += qGray(dark.pixel(x, y));
      }
    Check(merged.size() == QSize(kW, kH) && mean > darkMean * 1.3, "the merge is brighter than the dark exposure");
  }

  // The page layout of every open image, applied once.
  const size_t open = Views(main).size();
  got = FromMenu(main, ::ids::kCmdMosaic, "page layout", [&](QWidget& w) {
    auto* sheet = dynamic_cast<compose::CMosaicSheet*>(&w);
    Check(sheet != nullptr, "the page layout sheet opened");
    if (!sheet) return;
    QTest::qWait(300);
    sheet->list.ControlAs<QPushButton>(1445)->click();
    Shot(main, picture, "mosaic-list");
    sheet->SetActivePage(1);
    Shot(main, picture, "mosaic-parameters");
    sheet->PressOk();
  }, 1);
  if (!got.empty()) {
    const QImage page = DibToQImage(got[0]->Image());
    int white = 0, coloured = 0;
    for (int y = 0; y < page.height(); y += 8)
      for (int x = 0; x < page.width(); x += 8) {
        const QColor c = page.pixelColor(x, y);
        if (c == Qt::white) ++white;
        else if (c.saturation() > 40) ++coloured;
      }
    std::printf("sheets-walk: page %d x %d of %zu images\n", page.width(), page.height(), open);
    Check(page.size() == QSize(1024, 1280) && white > 0 && coloured > 0, "the page holds the images on white");
    Shot(main, picture, "mosaic-page");
  }

  // Image stacking of the video, chosen in the file dialog.
  got = FromMenu(main, ::ids::kCmdImageStacking, "image stacking", [&](QWidget& w) {
    auto* files = dynamic_cast<QFileDialog*>(&w);
    Check(files != nullptr, "the file dialog opened");
    if (!files) return;
    QTest::qWait(300);
    files->setDirectory(QFileInfo(video).absolutePath());
    if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(video).fileName());
    QTimer::singleShot(400, files, [files] { static_cast<QDialog*>(files)->accept(); });
  }, 1);
  if (!got.empty()) {
    const QImage average = DibToQImage(got[0]->Image());
    Check(average.size() == QSize(kW, kH), "the average has the video's size");
    const double perSample = Difference(average, sharp, 8, kW - 8) / ((kH - 16.0) * (kW - 16.0) * 3.0);
    std::printf("sheets-walk: the average is %.2f from the scene per sample (the noise is 16 on average)\n", perSample);
    Check(perSample < 10.0, "the average is nearer the scene than a noisy frame");
    Shot(main, picture, "stacking-result");
  }
  Check(glimora_shot::SaveScreen(picture), "the window pictured");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::Outcome().name = "sheets-walk";
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 3) {
    std::fprintf(stderr, "usage: glimora-sheets-walk FOLDER PICTURE\n");
    return 5;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]), picture = QString::fromLocal8Bit(argv[2]);
  const QImage scene = Scene();
  const QImage sharp = scene.copy(0, 0, kW, kH);
  std::vector<WString> files;
  for (auto [name, img] : {std::pair{"near.png", BlurredHalf(sharp, false)}, std::pair{"far.png", BlurredHalf(sharp, true)},
                           std::pair{"left.png", scene.copy(0, 0, kW, kH)}, std::pair{"right.png", scene.copy(160, 0, kW, kH)},
                           std::pair{"dark.png", Scaled(sharp, 0.35)}, std::pair{"bright.png", Scaled(sharp, 1.4)},
                           std::pair{"near-turned.png", BlurredHalf(Drifted(scene), false)}}) {
    const QString f = glimora_shot::WriteFixture(folder, name, img);
    if (f.isEmpty()) return 6;
    files.push_back(QtToW(f));
  }
  // A short video of the scene with noise of up to 32 on each sample of each frame.
  const QString video = QDir(folder).filePath("noisy.mp4");
  {
    HStrelnetVideo v = Strelnet_OpenVideo(kW, kH, 10, 0, 100, video.toLocal8Bit().constData(), 0);
    if (!v) return 6;
    const QImage rgb = sharp.convertToFormat(QImage::Format_RGB888);
    const int stride = (kW * 3 + 3) / 4 * 4;
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * kH);
    for (int k = 0; k < 6; ++k) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x) {
          const int n = static_cast<int>(((static_cast<uint32_t>(x + y * 977 + k * 7919) * 2654435761u) >> 26) & 63) - 32;
          frame[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = static_cast<uint8_t>(std::clamp(rgb.constScanLine(y)[x] + n, 0, 255));
        }
      Strelnet_WriteVideo(v, frame.data(), static_cast<unsigned>(k * 100));
    }
    Strelnet_CloseVideo(v);
  }
  CScopeApp app;
  RegisterImageViews(app);
  filters::RegisterFilterArea();
  compose::RegisterSheetCommands(app);
  app.hooks.edfStartWorker = EdfStartWorker;
  app.hooks.edfStopWorker = EdfStopWorker;
  StartupOptions options;
  if (!app.Start(options)) return 3;
  OpenCommandLineFiles(files);
  return glimora_shot::RunWalk(app, 280000, [&] { Walk(app, picture, video, scene, sharp); });
}
