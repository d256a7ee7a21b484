// The real program under Xvfb with the filters over the image-processing library: opens a noisy picture,
// runs each of the eight filter dialogs from the image window's "Process" menu, drags a slider with the mouse
// (its release previews on the view), pictures the dialog over the previewed image and ends it with OK; then
// one one-shot filter from the menu, a picture of the menu, and Undo from the Edit menu. Each confirmed
// filter must add exactly one undo step and change the image; Undo must bring the image before it back.
//
//   glimora-filters-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<filter>" before ".png".
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "capture/capture_module.h"
#include "filters/filters_ids.h"
#include "filters/filters_module.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "capture/shot/picture_walk.h"
#include "shell/shot/walk_run.h"
#include "shell/undo.h"
#include "table/table_module.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;

// Cells on a shaded ground with grain, so that every filter has something to do.
QImage Picture() {
  QImage img(560, 400, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 560, 400);
  g.setColorAt(0, QColor(150, 110, 170));
  g.setColorAt(1, QColor(40, 30, 70));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(QColor(90, 30, 60), 3));
  const QColor cells[] = {QColor(230, 190, 210), QColor(200, 120, 170), QColor(250, 230, 200)};
  for (int i = 0; i < 14; ++i) {
    p.setBrush(cells[i % 3]);
    p.drawEllipse(QPoint(50 + (i * 97) % 480, 60 + (i * 61) % 300), 22 + (i * 7) % 30, 18 + (i * 11) % 26);
  }
  p.end();
  uint32_t seed = 12345;
  for (int y = 0; y < img.height(); ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < img.width() * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = static_cast<uchar>(std::clamp(row[x] + static_cast<int>(seed >> 27) - 16, 0, 255));
    }
  }
  return img;
}

CScopeView* FirstView(CMainFrame* f) {
  for (CMDIChildWnd* c : f->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView())) return v;
  return nullptr;
}

using glimora_shot::MenuAction;

// Once a modal dialog of ours is up (polled; a minute at most), hands it to `act`.
void WhenDialog(std::function<void(CDialog&)> act) { glimora_shot::WhenModal<CDialog>(std::move(act)); }

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

// Takes the slider's handle with the mouse, drags it to `fraction` of its groove and lets it go.
void DragSlider(QSlider* s, double fraction) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = opt.sliderValue = s->value();
  const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
  const QPoint from = handle.center();
  const QPoint to(groove.left() + static_cast<int>(groove.width() * fraction), from.y());
  SendMouse(s, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int i = 1; i <= 8; ++i)
    SendMouse(s, QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
  SendMouse(s, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

std::vector<uint8_t> Pixels(const CScopeView* v) {
  const auto* bits = DibBits(v->Image());
  return std::vector<uint8_t>(bits, bits + static_cast<size_t>(DibStride(v->Image())) * DibHeader(v->Image())->biHeight);
}

size_t States(const CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }

using glimora_shot::ShotName;

struct DialogCase {
  UINT command;
  const char* name;
  int slider;
  double to;
};

void Walk(CScopeApp& app, const QString& picture) {
  using namespace fids;
  CMainFrame* main = app.MainFrame();
  CScopeView* view = FirstView(main);
  Check(view != nullptr, "the picture opened");
  if (!view) return;
  main->resize(1200, 820);
  QTest::qWait(300);
  const std::vector<DialogCase> cases = {
      {kCmdNlm, "nlm", kSlider1, 0.5},           {kCmdBilateral, "bilateral", kSlider2, 0.3},
      {kCmdClahe, "clahe", kSlider1, 0.2},       {kCmdUnsharp, "unsharp", kSlider3, 0.05},
      {kCmdLlc, "llc", kSlider1, 0.9},           {kCmdEdgePreserving, "smooth", kSlider1, 0.4},
      {kCmdDetailEnhance, "detail", kSlider2, 0.2}};
  for (const DialogCase& c : cases) {
    QMenu* popup = nullptr;
    QAction* action = MenuAction(main->menuBar(), c.command, &popup);
    Check(action && action->isEnabled(), QString("%1 in the menu").arg(c.name));
    if (!action) continue;
    const size_t before = States(view);
    const std::vector<uint8_t> pixels = Pixels(view);
    bool shown = false;
    WhenDialog([&](CDialog& d) {
      shown = true;
      QTest::qWait(400);  // the denoising dialogs preview from a timer
      auto* s = d.ControlAs<QSlider>(c.slider);
      Check(s != nullptr, QString("%1 slider").arg(c.name));
      if (s) DragSlider(s, c.to);
      QTest::qWait(300);
      d.move(main->geometry().right() - d.width() - 30, main->geometry().top() + 90);
      QTest::qWait(200);
      Check(glimora_shot::SaveScreen(ShotName(picture, c.name)), QString("%1 pictured").arg(c.name));
      if (auto* ok = d.ControlAs<QPushButton>(IDOK)) QTest::mouseClick(ok, Qt::LeftButton);
    });
    action->trigger();
    QTest::qWait(100);
    Check(shown, QString("%1 dialog shown").arg(c.name));
    Check(States(view) == before + 1, QString("%1 one undo step").arg(c.name));
    Check(Pixels(view) != pixels, QString("%1 changed the image").arg(c.name));
  }
  // BM3D on a grey copy.
  {
    QImage grey = Picture().convertToFormat(QImage::Format_Grayscale8);
    CScopeView* g = static_cast<CScopeView*>(app.NewImageFrame(QImageToDib(grey), NewImageArgs{}));
    QTest::qWait(300);
    Check(g && DibIsGrey8(g->Image()), "a grey picture opened");
    QAction* action = MenuAction(main->menuBar(), kCmdBm3d);
    if (g && action) {
      const size_t before = States(g);
      bool shown = false;
      WhenDialog([&](CDialog& d) {
        shown = true;
        if (auto* s = d.ControlAs<QSlider>(kSlider1)) DragSlider(s, 0.7);
        QTest::qWait(300);
        d.move(main->geometry().right() - d.width() - 30, main->geometry().top() + 90);
        QTest::qWait(200);
        Check(glimora_shot::SaveScreen(ShotName(picture, "bm3d")), "bm3d pictured");
        if (auto* ok = d.ControlAs<QPushButton>(IDOK)) QTest::mouseClick(ok, Qt::LeftButton);
      });
      action->trigger();
      QTest::qWait(100);
      Check(shown && States(g) == before + 1, "bm3d one undo step");
    }
    if (g) g->ParentFrame()->DestroyWindow();
    QTest::qWait(200);
  }
  // A one-shot filter, the menu it sits in, and Undo from the Edit menu.
  const size_t before = States(view);
  const std::vector<uint8_t> pixels = Pixels(view);
  QMenu* popup = nullptr;
  QAction* amsr = MenuAction(main->menuBar(), kCmdAmsr, &popup);
  Check(amsr != nullptr, "AMSR in the menu");
  if (amsr) amsr->trigger();
  QTest::qWait(200);
  Check(States(view) == before + 1, "AMSR one undo step");
  if (popup) {
    for (QAction* a : main->menuBar()->actions())
      if (a->menu() == popup) main->menuBar()->setActiveAction(a);
    QTest::qWait(400);
    Check(glimora_shot::SaveScreen(ShotName(picture, "menu")), "the menu pictured");
    popup->hide();
    main->menuBar()->setActiveAction(nullptr);
    QTest::qWait(100);
  }
  if (QAction* undo = MenuAction(main->menuBar(), ids::kCmdEditUndo)) {
    undo->trigger();
    QTest::qWait(200);
    Check(Pixels(view) == pixels, "Undo brings the image before AMSR back");
  } else {
    Check(false, "Undo in the menu");
  }
  Check(glimora_shot::SaveScreen(picture), "the window pictured");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::PictureWalk w;
  w.name = "filters-walk";
  w.file = "cells.png";
  w.picture = [] { return Picture(); };
  w.areas = [](CScopeApp& app) {
    RegisterImageViews(app);
    filters::RegisterFilterArea();
    RegisterCaptureArea(app);
    table::RegisterMeasureTable(app);
  };
  w.walk = [](CScopeApp& app, const QString& /*folder*/, const QString& picture) {
    Walk(app, picture);
  };
  return glimora_shot::RunPictureWalk(argc, argv, w);
}
