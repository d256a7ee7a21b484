// The real program under Xvfb with the surface plot: opens a 1000 x 800 picture of coloured hills, chooses
// "Surface Pl&ot..." from the image window's menu, opens the option pages and pictures the plot as lines, quads
// and triangles, then with the axes shown and the light on, drags it round and resets it.
//
//   glimora-surface-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<what>" before ".png".
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <string>

#include "capture/capture_module.h"
#include "report/report_menu.h"
#include "report/surface_plot.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "capture/shot/picture_walk.h"
#include "shell/shot/walk_run.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;
using glimora_shot::MenuAction;


// Three hills and a ridge, coloured from blue in the valleys to yellow on the tops.
QImage Picture() {
  QImage img(1000, 800, QImage::Format_RGB888);
  for (int y = 0; y < img.height(); ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      auto hill = [x, y](double cx, double cy, double r) { return std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r)); };
      const double h = std::min(1.0, 0.1 + 0.8 * hill(300, 300, 160) + 0.6 * hill(700, 500, 220) + 0.5 * hill(500, 650, 90) +
                                         0.2 * std::exp(-std::pow((x - y * 0.8 - 300) / 40.0, 2)));
      row[3 * x] = static_cast<uchar>(40 + 215 * h);
      row[3 * x + 1] = static_cast<uchar>(30 + 200 * h);
      row[3 * x + 2] = static_cast<uchar>(200 - 170 * h);
    }
  }
  return img;
}

CScopeView* ActiveView(CMainFrame* f) {
  CMDIChildWnd* c = f->MDIGetActive();
  return c ? dynamic_cast<CScopeView*>(c->GetActiveView()) : nullptr;
}

using glimora_shot::ShotName;

// A click on a check box's or radio's mark (its middle may lie past its text).
void Tick(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2)); }

// The share of the plot's pixels that are not the white background.
double Drawn(const QImage& shot) {
  if (shot.isNull()) return 0;
  size_t n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != qRgb(255, 255, 255)) ++n;
  return double(n) / (double(shot.width()) * shot.height());
}

void Picture(surface::C3DSurface& plot, const QString& picture, const char* what, double least) {
  plot.update();
  QTest::qWait(300);
  const QImage shot = plot.grabFramebuffer();
  shot.save(ShotName(picture, what));
  Check(Drawn(shot) > least, QString("%1 drawn (%2 of the plot)").arg(what).arg(Drawn(shot), 0, 'f', 3));
  // The same frame in bands drawn by threads in contexts of their own and put together by depth.
  plot.SetBands(4);
  QTest::qWait(300);
  const QImage banded = plot.grabFramebuffer();
  const int bands = plot.Bands();
  plot.SetBands(0);
  banded.save(ShotName(picture, (std::string(what) + "-bands").c_str()));
  size_t differ = 0;
  if (banded.size() == shot.size())
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) differ += banded.pixel(x, y) != shot.pixel(x, y);
  Check(bands == 4 && banded.size() == shot.size() && differ == 0,
        QString("%1 in %2 bands as in one context (%3 pixels differ)").arg(what).arg(bands).arg(differ));
}

void Walk(CScopeApp& app, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  CScopeView* view = ActiveView(main);
  Check(view && view->HasImage() && DibHeader(view->Image())->biBitCount == 24, "the 24-bit picture is open");
  QAction* action = MenuAction(main->menuBar(), surface::kCmdSurfacePlot);
  Check(action && action->isEnabled(), "Surface Plot in the menu");
  if (!action || !action->isEnabled()) return;
  bool shown = false;
  glimora_shot::WhenModal<CDialog>([&](CDialog& d) {
    auto* dlg = dynamic_cast<surface::C3DDlg*>(&d);
    Check(dlg, "the surface dialog opened");
    if (!dlg) return;
    shown = true;
    surface::C3DSurface& plot = dlg->plot();
    QTest::qWait(400);
    Check(plot.Drawing(), "the plot has a rendering context");
    Check(d.ControlAs<QLabel>(1683)->text() == "10" && d.ControlAs<QLabel>(1685)->text() == "-44", "the angles start at 10 and -44");
    QTest::mouseClick(d.ControlAs<QPushButton>(1680), Qt::LeftButton);
    QTest::qWait(200);
    Check(d.ControlAs<QPushButton>(1680)->text() == "<<", "the pages open");
    CDialog& render = dlg->renderPage();
    for (auto [id, name] : {std::pair{1649, "lines"}, std::pair{1650, "quads"}, std::pair{1651, "triangles"}}) {
      Tick(render.ControlAs<QRadioButton>(id));
      Check(int(plot.state().current.mode) == id - 1649 && render.IsDlgButtonChecked(id), QString("%1 chosen").arg(name));
      Picture(plot, picture, name, 0.05);
    }
    // Every pixel a cell: 800,000 cells, drawn in bands of their own on a software renderer.
    plot.state().current.dx = plot.state().current.dz = 1;
    plot.update();
    QTest::qWait(300);
    const int fine = plot.Bands();
    const QImage fineShot = plot.grabFramebuffer();
    plot.SetBands(1);
    QTest::qWait(300);
    const QImage fineOne = plot.grabFramebuffer();
    plot.SetBands(0);
    size_t fineDiffer = 0;
    if (fineShot.size() == fineOne.size())
      for (int y = 0; y < fineOne.height(); ++y)
        for (int x = 0; x < fineOne.width(); ++x) fineDiffer += fineShot.pixel(x, y) != fineOne.pixel(x, y);
    Check(fine == (plot.Software() ? surface::C3DSurface::LargeMeshBands() : 1) && fineShot.size() == fineOne.size() &&
              fineDiffer == 0,
          QString("step 1 drawn in %1 bands as in one context (%2 pixels differ)").arg(fine).arg(fineDiffer));
    plot.state().current.dx = plot.state().current.dz = 10;
    plot.update();
    QTest::qWait(300);
    Check(plot.Bands() == 1, "step 10 drawn in one context");
    Check(glimora_shot::SaveScreen(ShotName(picture, "dialog")), "the dialog pictured");
    Tick(render.ControlAs<QRadioButton>(1650));
    Tick(d.ControlAs<QCheckBox>(1682));
    CDialog& light = dlg->lightingPage();
    Tick(light.ControlAs<QCheckBox>(1660));
    Check(plot.state().current.lighting && plot.state().current.axes, "axes shown and light on");
    Picture(plot, picture, "lit-axes", 0.05);
    // The angle sliders: seen flat from the front, the three axes with their numbers.
    glimora_shot::DragSlider(d.ControlAs<QSlider>(1684), 0.5);
    glimora_shot::DragSlider(d.ControlAs<QSlider>(1686), 1.0);
    Check(std::abs(plot.state().current.turn) <= 2 && plot.state().current.tilt == -10 && d.ControlAs<QLabel>(1685)->text() == "-10" &&
              d.ControlAs<QLabel>(1683)->text() == QString::number(int(plot.state().current.turn)),
          QString("the sliders set the angles (%1, %2)").arg(plot.state().current.turn).arg(plot.state().current.tilt));
    Picture(plot, picture, "axes-front", 0.05);
    Check(app.GetProfileInt(u"3DDlg", u"Axis", 0) == 1 && app.GetProfileInt(u"3DDlg", u"EnableLight", 0) == 1,
          "Axis and EnableLight stored");
    // A drag with the left button turns and tilts within the limits, and the sliders follow.
    glimora_shot::DragWith(&plot, QPoint(200, 200), QPoint(100, 300));
    Check(plot.state().current.turn == 90 && plot.state().current.tilt == -90 && d.ControlAs<QSlider>(1684)->value() == 90,
          "a drag turns and tilts to the limits");
    Picture(plot, picture, "turned", 0.02);
    QTest::mouseClick(d.ControlAs<QPushButton>(1681), Qt::LeftButton);
    Check(!plot.state().current.lighting && !plot.state().current.axes && !light.IsDlgButtonChecked(1660) &&
              d.ControlAs<QLabel>(1683)->text() == "10" && d.ControlAs<QLabel>(1685)->text() == "-44",
          "Reset: angles 10 and -44, axes hidden, light off");
    Picture(plot, picture, "reset", 0.05);
    // Seen from straight above the plot shows the picture upright: the tall hill of the upper left stands in the
    // upper left, and the valley below it, at the same distance from the middle, stays low.
    glimora_shot::DragSlider(d.ControlAs<QSlider>(1684), 0.5);
    glimora_shot::DragSlider(d.ControlAs<QSlider>(1686), 0.0);
    Check(std::abs(plot.state().current.turn) <= 2 && plot.state().current.tilt == -90,
          QString("seen from above (%1, %2)").arg(plot.state().current.turn).arg(plot.state().current.tilt));
    Picture(plot, picture, "above", 0.05);
    const QImage above = plot.grabFramebuffer();
    QRect drawn;
    for (int y = 0; y < above.height(); ++y)
      for (int x = 0; x < above.width(); ++x)
        if (above.pixel(x, y) != qRgb(255, 255, 255)) drawn |= QRect(x, y, 1, 1);
    auto red = [&](double x, double y) {  // at a place of the 1000 x 800 picture
      const QPoint p(drawn.left() + int(x / 1000 * drawn.width()), drawn.top() + int(y / 800 * drawn.height()));
      return above.rect().contains(p) ? qRed(above.pixel(p)) : -1;
    };
    Check(!drawn.isEmpty() && std::abs(drawn.width() * 800 - drawn.height() * 1000) < 40 * drawn.height() &&
              red(300, 300) > 200 && red(300, 500) < 140,
          QString("from above the picture is upright (the hill's red %1, the valley's %2 in %3 x %4)")
              .arg(red(300, 300)).arg(red(300, 500)).arg(drawn.width()).arg(drawn.height()));
    QTest::mouseClick(d.ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
  });
  action->trigger();
  QTest::qWait(200);
  Check(shown, "the surface dialog was shown");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::PictureWalk w;
  w.name = "surface-walk";
  w.file = "hills.bmp";
  w.picture = [] { return Picture(); };
  w.areas = [](CScopeApp& app) {
    RegisterImageViews(app);
    RegisterCaptureArea(app);
    report::RegisterReportArea(app);
  };
  w.walk = [](CScopeApp& app, const QString& /*folder*/, const QString& picture) {
    Walk(app, picture);
  };
  return glimora_shot::RunPictureWalk(argc, argv, w);
}
