// The real program under Xvfb with the image commands: opens a picture, runs the commands of the image
// window's "Adjust" and "Image" menus as a user does (the menu item, a slider dragged or a value typed, OK),
// pictures each dialog over the previewed image, reads a range off the histogram with the mouse, then undoes
// and redoes from the Edit menu. Each confirmed command must add exactly one undo step and change the image;
// Undo must bring the image before it back and Redo the image after it.
//
//   glimora-imagecmd-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<dialog>" before ".png".
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "capture/capture_module.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/filter_sheet.h"
#include "imagecmd/imagecmd_module.h"
#include "imagecmd/profile_dialog.h"
#include "measureview/view_manager.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "capture/shot/picture_walk.h"
#include "shell/shot/walk_run.h"
#include "shell/undo.h"
#include "table/table_module.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using namespace icids;
using glimora_shot::DragSlider;
using glimora_shot::DragWith;
using glimora_shot::MenuAction;

void WhenDialog(std::function<void(CDialog&)> act) { glimora_shot::WhenModal<CDialog>(std::move(act)); }

using glimora_shot::Check;

// Coloured discs on a shaded ground: every tone and colour command has something to change.
QImage Picture() {
  QImage img(480, 340, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 480, 340);
  g.setColorAt(0, QColor(90, 140, 190));
  g.setColorAt(1, QColor(30, 40, 60));
  p.fillRect(img.rect(), g);
  const QColor discs[] = {QColor(230, 120, 60), QColor(120, 200, 90), QColor(240, 230, 120), QColor(180, 60, 150)};
  p.setPen(QPen(QColor(20, 20, 20), 2));
  for (int i = 0; i < 10; ++i) {
    p.setBrush(discs[i % 4]);
    p.drawEllipse(QPoint(50 + (i * 89) % 400, 60 + (i * 53) % 240), 26 + (i * 5) % 20, 22 + (i * 7) % 18);
  }
  return img;
}

CScopeView* ActiveView(CMainFrame* f) {
  CMDIChildWnd* c = f->MDIGetActive();
  return c ? dynamic_cast<CScopeView*>(c->GetActiveView()) : nullptr;
}

std::vector<uint8_t> Pixels(const CScopeView* v) {
  const auto* p = static_cast<const uint8_t*>(v->Image());
  return std::vector<uint8_t>(p, p + DibContentSize(v->Image()));
}

size_t States(const CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }

using glimora_shot::ShotName;

// A command from the menu; `work` answers its dialog (none: the command has no dialog). Then one undo step
// more and a changed image, or (changes false) neither.
void Run(CMainFrame* main, const QString& picture, UINT command, const char* name, std::function<void(CDialog&)> work,
         bool changes = true) {
  CScopeView* view = ActiveView(main);
  QAction* action = MenuAction(main->menuBar(), command);
  Check(view && action && action->isEnabled(), QString("%1 in the menu").arg(name));
  if (!view || !action || !action->isEnabled()) return;
  const size_t before = States(view);
  const std::vector<uint8_t> pixels = Pixels(view);
  bool shown = false;
  if (work)
    WhenDialog([&](CDialog& d) {
      shown = true;
      QTest::qWait(200);
      work(d);
      QTest::qWait(250);
      d.move(main->geometry().right() - d.width() - 30, main->geometry().top() + 90);
      QTest::qWait(200);
      Check(glimora_shot::SaveScreen(ShotName(picture, name)), QString("%1 pictured").arg(name));
      QPushButton* ok = d.ControlAs<QPushButton>(IDOK);
      if (!ok) ok = d.ControlAs<QPushButton>(1401);  // the curve dialog's own OK
      if (ok) QTest::mouseClick(ok, Qt::LeftButton);
    });
  action->trigger();
  QTest::qWait(150);
  if (work) Check(shown, QString("%1 dialog shown").arg(name));
  Check(States(view) == before + (changes ? 1 : 0), QString("%1 %2").arg(name, changes ? "one undo step" : "no undo step"));
  Check((Pixels(view) != pixels) == changes, QString("%1 %2").arg(name, changes ? "changed the image" : "left the image"));
}

std::function<void(CDialog&)> Slide(int slider, double to) {
  return [=](CDialog& d) {
    auto* s = d.ControlAs<QSlider>(slider);
    Check(s != nullptr, QString("slider %1").arg(slider));
    if (s) DragSlider(s, to);
  };
}

std::function<void(CDialog&)> Type(int edit, const char16_t* text) {
  return [=](CDialog& d) {
    if (QWidget* e = d.Control(edit)) {
      e->setFocus();
      QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(e, WToQt(text));
    }
  };
}

void Walk(CScopeApp& app, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  main->resize(1200, 820);
  QTest::qWait(300);
  CScopeView* view = ActiveView(main);
  Check(view != nullptr, "the picture opened");
  if (!view) return;
  const std::vector<uint8_t> original = Pixels(view);

  // The histogram: a range dragged across the graph reads out while the button is down (pictured so).
  Run(main, picture, kCmdHistogram, "histogram", [](CDialog& d) {
    QWidget* graph = d.Control(1088);
    if (!graph) return Check(false, "histogram graph");
    const QPoint from(graph->width() / 4, graph->height() / 2), to(graph->width() * 3 / 4, graph->height() / 2);
    auto send = [graph](QEvent::Type t, QPoint at, Qt::MouseButton button) {
      QMouseEvent e(t, at, graph->mapToGlobal(at), button, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(graph, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton);
    QApplication::processEvents();
    Check(d.GetDlgItemText(1021).find(u"...") != WString::npos, "histogram range read out");
    Check(!d.GetDlgItemText(1033).empty(), "histogram count read out");
  }, false);

  Run(main, picture, kCmdBrightnessContrast, "brightness", Slide(kBcBrightness, 0.75));
  Run(main, picture, kCmdGamma, "gamma", Slide(kGammaSlider, 0.3));
  Run(main, picture, kCmdColor, "color", Slide(kColorSlider[0], 0.8));
  Run(main, picture, kCmdHms, "hms", Slide(kHmsSlider[1], 0.65));
  Run(main, picture, kCmdRotateArbitrary, "rotate", Type(1547, u"12.5"));
  Run(main, picture, kCmdImageSize, "scale", Type(1006, u"400"));
  Run(main, picture, kCmdInvert, "invert", {});
  Run(main, picture, kCmdRange, "range", Type(1009, u"40"));
  // The curve: a point put on the middle of the diagonal with the mouse and dragged up.
  Run(main, picture, kCmdCurve, "curve", [](CDialog& d) {
    QWidget* curve = d.Control(1130);
    if (!curve) return Check(false, "curve control");
    DragWith(curve, QPoint(curve->width() / 2, curve->height() / 2), QPoint(curve->width() / 2, curve->height() / 4));
  });
  // The filter sheet: High Pass on the first page, pictured with its sample; then the kernel page, pictured,
  // and OK filters with its chosen kernel.
  {
    const size_t before = States(view);
    const std::vector<uint8_t> pixels = Pixels(view);
    bool shown = false;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
      auto* sheet = dynamic_cast<imagecmd::CFilterSheet*>(QApplication::activeModalWidget());
      if (!sheet) return;
      timer->stop();
      timer->deleteLater();
      shown = true;
      QTest::qWait(200);
      if (auto* r = sheet->enhance.ControlAs<QRadioButton>(1500)) r->click();
      QTest::qWait(250);
      sheet->move(main->geometry().right() - sheet->width() - 30, main->geometry().top() + 90);
      QTest::qWait(200);
      Check(glimora_shot::SaveScreen(ShotName(picture, "filter")), "filter sheet pictured");
      if (auto* tabs = sheet->findChild<QTabWidget*>()) tabs->setCurrentIndex(3);
      QTest::qWait(300);
      Check(sheet->GetActiveIndex() == 3, "kernel page shown");
      Check(glimora_shot::SaveScreen(ShotName(picture, "kernel")), "kernel page pictured");
      sheet->PressOk();
    });
    timer->start(50);
    QAction* filter = MenuAction(main->menuBar(), kCmdFilter);
    Check(filter && filter->isEnabled(), "filter in the menu");
    if (filter) filter->trigger();
    QTest::qWait(150);
    Check(shown, "filter sheet shown");
    Check(States(view) == before + 1, "filter one undo step");
    Check(Pixels(view) != pixels, "filter changed the image");
  }
  const std::vector<uint8_t> beforeLast = Pixels(view);
  Run(main, picture, kCmdColorQuantize, "quantize", [](CDialog& d) {
    auto* r = d.ControlAs<QRadioButton>(kQuant8);
    Check(r != nullptr, "quantize 8 bits offered");
    if (r) r->click();
  });
  const std::vector<uint8_t> afterLast = Pixels(view);

  // Undo and Redo from the Edit menu.
  if (QAction* undo = MenuAction(main->menuBar(), ids::kCmdEditUndo)) {
    undo->trigger();
    QTest::qWait(200);
    Check(Pixels(view) == beforeLast, "Undo brings the image before the last command back");
  } else {
    Check(false, "Undo in the menu");
  }
  if (QAction* redo = MenuAction(main->menuBar(), ids::kCmdEditRedo)) {
    redo->trigger();
    QTest::qWait(200);
    Check(Pixels(view) == afterLast, "Redo brings the last command's image back");
  } else {
    Check(false, "Redo in the menu");
  }
  Check(Pixels(view) != original, "the image is not the one opened");
  Run(main, picture, kCmdBinary, "binary", [](CDialog&) {});
  Check(DibHeader(view->Image())->biBitCount == 1, "binary made a black-and-white image");

  // A grey copy for the pseudo colour.
  QImage grey = Picture().convertToFormat(QImage::Format_Grayscale8);
  auto* g = static_cast<CScopeView*>(app.NewImageFrame(QImageToDib(grey), NewImageArgs{}));
  QTest::qWait(300);
  Check(g && DibIsGrey8(g->Image()), "a grey picture opened");
  Run(main, picture, kCmdPseudoColor, "pseudocolor", [](CDialog&) {});
  Run(main, picture, kCmdDivide, "divide", Type(1039, u"4"), false);
  Check(g && g->gridMode == 3 && g->gridLines.size() == 1 && g->gridLines[0].count == 4, "divide set the grid");

  // A line drawn with the mouse on the grey copy, then the line profile from the menu over it: its curves
  // are the line's pixels on the scale of the image's depth, and the dialog stays open beside the image.
  if (g) {
    main->RouteCommand(vids::kCmdMeaTypeBase + 5);
    g->setFocus();
    const QImage& shown = grey;
    for (QPoint at : {QPoint(shown.width() / 8, shown.height() / 2), QPoint(shown.width() * 7 / 8, shown.height() / 2)}) {
      const QPoint c = g->Geometry().ImageToClient(QPointF(at)).toPoint();
      QTest::mouseMove(g->viewport(), c);
      QTest::mousePress(g->viewport(), Qt::LeftButton, Qt::NoModifier, c);
      QTest::mouseRelease(g->viewport(), Qt::LeftButton, Qt::NoModifier, c);
    }
    QTest::qWait(200);
  }
  {
    QPointer<QTimer> answer = new QTimer(qApp);
    bool tip = false;
    QObject::connect(answer, &QTimer::timeout, answer, [&tip, t = answer.data()] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        tip = true;
        t->stop();
        t->deleteLater();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->accept();
      }
    });
    answer->start(50);
    QAction* profile = MenuAction(main->menuBar(), kCmdProfile);
    Check(profile && profile->isEnabled(), "profile in the menu");
    if (profile) profile->trigger();
    QTest::qWait(400);
    if (answer) answer->deleteLater();
    imagecmd::CProfileDlg* d = imagecmd::ProfileDialog();
    Check(d && d->isVisible(), "profile dialog shown");
    Check(!tip, "no tip over a drawn line");
    const int along = grey.width() * 3 / 4;
    Check(d && d->graph()->model.count >= along && d->graph()->model.count <= along + 2 && d->graph()->model.yMax == 255,
          "the profile shows the drawn line's pixels");
    std::printf("imagecmd-walk: profile of %d samples\n", d ? d->graph()->model.count : -1);
    if (d) {
      d->move(main->geometry().right() - d->width() - 30, main->geometry().top() + 90);
      QTest::qWait(300);
      Check(glimora_shot::SaveScreen(ShotName(picture, "profile")), "profile pictured");
      d->OnCancel();
    }
  }
  // The Adjust menu itself.
  QMenu* popup = nullptr;
  MenuAction(main->menuBar(), kCmdBrightnessContrast, &popup);
  if (popup) {
    for (QAction* a : main->menuBar()->actions())
      if (a->menu() == popup) main->menuBar()->setActiveAction(a);
    QTest::qWait(400);
    Check(glimora_shot::SaveScreen(ShotName(picture, "menu")), "the menu pictured");
    popup->hide();
    main->menuBar()->setActiveAction(nullptr);
    QTest::qWait(100);
  }
  Check(glimora_shot::SaveScreen(picture), "the window pictured");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::PictureWalk w;
  w.name = "imagecmd-walk";
  w.file = "discs.png";
  w.picture = [] { return Picture(); };
  w.areas = [](CScopeApp& app) {
    RegisterImageViews(app);
    imagecmd::RegisterImageCommands(app);
    RegisterCaptureArea(app);
    table::RegisterMeasureTable(app);
    RegisterMeasureArea(&app);
  };
  w.walk = [](CScopeApp& app, const QString& /*folder*/, const QString& picture) {
    Walk(app, picture);
  };
  return glimora_shot::RunPictureWalk(argc, argv, w);
}
