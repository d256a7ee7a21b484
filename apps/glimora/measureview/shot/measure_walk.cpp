// The real program under Xvfb with its measurement area: opens a picture, draws a rectangle, a circle, an
// angle, a line, two parallels and a scale bar with the mouse as a person would, selects the rectangle, pictures the
// window with the measurement list, then writes the view's measurements as a measurement file and reads it back into a new view;
// then draws a user-defined object chosen in the Measure menu and pictures that menu, the layer list's context
// menu, the show/hide dialog and the scale bar's length dialog beside the first picture.
//
//   glimora-measure-walk FOLDER PICTURE
//
// Quits with 0 when every check passed and the picture was saved.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "capture/capture_module.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "measure/scalebar.h"
#include "measure/shape.h"
#include "measure/layers.h"
#include "measure/meaobj.h"
#include "measure/services.h"
#include "view/view_ids.h"
#include "widgets/dialog.h"
#include "measureview/layer_dialogs.h"
#include "measureview/layer_pane.h"
#include "measureview/scalebar_dialogs.h"
#include "measureview/view_manager.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "table/table_module.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"

namespace {

bool g_ok = true;
void Check(bool c, const char* what) {
  std::printf("measure-walk: %s %s\n", what, c ? "ok" : "FAILED");
  g_ok = g_ok && c;
}

QImage Picture() {
  QImage img(480, 360, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 480, 360);
  g.setColorAt(0, QColor(40, 70, 120));
  g.setColorAt(1, QColor(10, 20, 40));
  p.fillRect(img.rect(), g);
  p.setBrush(QColor(200, 190, 160));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(300, 170), 70, 60);
  p.drawEllipse(QPoint(120, 250), 40, 40);
  return img;
}

CScopeView* FirstView(CMainFrame* f) {
  for (CMDIChildWnd* c : f->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView())) return v;
  return nullptr;
}

// Waits (the event loop running) until the condition holds or a minute has passed.
bool WaitFor(const std::function<bool()>& c) {
  QElapsedTimer t;
  t.start();
  while (!c() && t.elapsed() < 60000) QTest::qWait(20);
  return c();
}

// Once a modal dialog of ours is up (polled; a minute at most), hands it to `act`.
void WhenDialog(std::function<void(CDialog&)> act) {
  auto* timer = new QTimer(qApp);
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, act] {
    auto* d = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    if (!d && elapsed->elapsed() < 60000) return;
    timer->stop();
    timer->deleteLater();
    delete elapsed;
    if (d) act(*d);
  });
  timer->start(50);
}

bool GrabScreen(const QString& path) {
  QTest::qWait(200);
  const bool ok = glimora_shot::SaveScreen(path);
  std::printf("measure-walk: picture %s\n", path.toLocal8Bit().constData());
  return ok;
}

class Mouse {
 public:
  explicit Mouse(CScopeView* v) : v_(v) {}
  QPoint At(int x, int y) const { return v_->Geometry().ImageToClient(QPointF(x, y)).toPoint(); }
  void Move(int x, int y) { QTest::mouseMove(v_->viewport(), At(x, y)); }
  void Click(int x, int y) {
    Move(x, y);
    QTest::mousePress(v_->viewport(), Qt::LeftButton, Qt::NoModifier, At(x, y));
    QTest::mouseRelease(v_->viewport(), Qt::LeftButton, Qt::NoModifier, At(x, y));
  }

 private:
  CScopeView* v_;
};

// The Measure menu's user-defined type drawn with the mouse, then pictures of the menus and dialogs.
void Extras(CScopeApp& app, const QDir& out, CScopeView* view, CMeasureManager& m) {
  CMainFrame* f = app.MainFrame();
  Mouse mouse(view);
  MeasurementTypes().reserve(std::max<size_t>(MeasurementTypes().size() + 2, 256));
  MeasurementTypes().push_back({"walk-box", u"Box & spot", {6, 2}});
  MeasurementTypes().push_back({"walk-gap", u"Gap", {5}});
  SetMeaobjTypeList({&MeasurementTypes()[MeasurementTypes().size() - 2], &MeasurementTypes().back()});
  view->OnCmdMsg(vids::kCmdMeaobjFirst, CN_COMMAND, nullptr);
  Check(CurrentMeaType() == 40, "user-defined type chosen");
  const size_t before = m.currentLayer ? m.currentLayer->objects.size() : 0;
  mouse.Click(250, 200);
  mouse.Move(330, 260);
  mouse.Click(330, 260);
  mouse.Click(20, 150);  // its label clear of the line's
  CLayer* l = m.currentLayer;
  const bool made = l && l->objects.size() == before + 2 && !l->combined.empty() && l->combined.back()->complete &&
                    l->combined.back()->members.size() == 2;
  Check(made, "user-defined object drawn: a rectangle and a point in one combined object");

  // The Measure menu with its Custom pop-up open.
  QMenu* measure = nullptr;
  if (QMenuBar* bar = f->menuBar())
    for (QAction* a : bar->actions())
      if (a->menu() && a->text() == "&Measure") measure = a->menu();
  Check(measure != nullptr, "Measure menu");
  if (measure) {
    measure->popup(view->mapToGlobal(QPoint(40, 20)));
    QTest::qWait(200);
    for (QAction* a : measure->actions())
      if (a->menu() && a->text() == "&Custom") {
        measure->setActiveAction(a);
        a->menu()->popup(measure->mapToGlobal(measure->actionGeometry(a).topRight()));
      }
    Check(GrabScreen(out.filePath("glimora-measure-menu.png")), "menu picture saved");
    for (QAction* a : measure->actions())
      if (a->menu()) a->menu()->hide();
    measure->hide();
  }

  SetCurrentMeaType(1);
  // The layer list's context menu on the first layer.
  if (CLayerPane* pane = LayerPane()) {
    QTreeWidget* list = pane->List();
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QTimer::singleShot(300, [&] {
      Check(pane->contextMenu_ && pane->contextMenu_->actions().size() == 5, "context menu of five commands");
      Check(GrabScreen(out.filePath("glimora-measure-layer-menu.png")), "context menu picture saved");
      if (pane->contextMenu_) pane->contextMenu_->close();
    });
    emit list->customContextMenuRequested(row.center());
  }

  // The show/hide dialog: the second layer hidden.
  WhenDialog([&](CDialog& d) {
    Check(GrabScreen(out.filePath("glimora-measure-layers.png")), "show/hide picture saved");
    if (auto* manage = dynamic_cast<CLayerManageDlg*>(&d)) manage->Toggle(1);
    d.OnOK();
  });
  view->OnCmdMsg(vids::kCmdLayerShowHide, CN_COMMAND, nullptr);
  Check(m.layers.size() == 2 && m.layers[1]->visible == 0, "second layer hidden through the dialog");

  // The scale bar's length dialog in micrometres.
  m.resolution = 2e6;
  for (size_t i = 0; i < LengthUnits().size(); ++i)
    if (LengthUnits()[i].ratio == 1e6) Settings().currentUnit = static_cast<int>(i);
  InstallScalebarDialogs();
  WhenDialog([&](CDialog& d) {
    d.SetDlgItemText(1039, u"50");
    Check(GrabScreen(out.filePath("glimora-measure-scalebar-length.png")), "length dialog picture saved");
    d.OnOK();
  });
  Scalebar* bar = AddScalebar(m, POINT{240, 330});
  Check(bar && std::abs(bar->length - 50e-6) < 1e-12, "scale bar of 50 micrometres");
}

void Walk(CScopeApp& app, const QString& folder, const QString& picture) {
  CMainFrame* f = app.MainFrame();
  CScopeView* view = nullptr;
  Check(WaitFor([&] { return (view = FirstView(f)) != nullptr && view->HasImage() && view->isVisible(); }), "picture open");
  if (!view) return;
  auto* hook = dynamic_cast<ViewMeasureManager*>(view->Manager());
  Check(hook != nullptr, "view has the measurement manager");
  if (!hook) return;
  CMeasureManager& m = hook->Manager();
  view->setFocus();
  Mouse mouse(view);

  SetCurrentMeaType(6);  // rectangle: press, move, press
  mouse.Click(40, 40);
  mouse.Move(200, 120);
  mouse.Click(200, 120);
  SetCurrentMeaType(13);  // circle from centre and edge point
  mouse.Click(300, 170);
  mouse.Move(370, 170);
  mouse.Click(370, 170);
  SetCurrentMeaType(3);  // three-point angle
  mouse.Click(60, 320);
  mouse.Move(120, 250);
  mouse.Click(120, 250);
  mouse.Move(200, 320);
  mouse.Click(200, 320);
  SetCurrentMeaType(5);  // line with arrows
  mouse.Click(250, 300);
  mouse.Move(440, 260);
  mouse.Click(440, 260);
  SetCurrentMeaType(10);  // two parallels and their distance: four presses
  mouse.Click(300, 60);
  mouse.Move(440, 40);
  mouse.Click(440, 40);
  mouse.Click(320, 110);
  mouse.Move(450, 95);
  mouse.Click(450, 95);
  // The scale bar's pixel dialog answered with 100 pixels.
  SetScalebarDialogs({nullptr, [](int32_t& px) {
                        px = 100;
                        return true;
                      }});
  view->Manager()->InsertScaleBar(POINT{400, 340});
  SetCurrentMeaType(1);  // the select tool: the rectangle's edge
  mouse.Click(120, 40);

  // A second layer from the layer pane, named through its dialog; the first made current again.
  if (CLayerPane* pane = LayerPane()) {
    WhenDialog([](CDialog& d) {
      d.SetDlgItemText(1412, u"Zellkerne");
      d.OnOK();
    });
    pane->RunCommand(kLayerNew);
    Check(m.layers.size() == 2 && m.layers[1]->Name() == u"Zellkerne", "layer added from the pane");
    pane->List()->setCurrentItem(pane->List()->topLevelItem(1));
    pane->RunCommand(kLayerCurrent);
    Check(m.currentIndex == 0 && pane->List()->topLevelItemCount() == 3, "first layer current again");
  } else {
    Check(false, "layer pane");
  }
  SetCurrentMeaType(1);
  mouse.Click(120, 40);

  const int count = m.GetShapeCount();
  std::printf("measure-walk: %d objects, %zu selected\n", count, m.view.selection.size());
  Check(count == 6, "six objects drawn");
  bool allComplete = m.currentLayer != nullptr;
  if (m.currentLayer)
    for (const auto& o : m.currentLayer->objects) allComplete = allComplete && o->complete;
  Check(allComplete, "every object finished");
  Check(m.view.selection.size() == 1 && m.view.selection[0] == m.currentLayer->At(0), "rectangle selected");

  // The burnt-in export carries the objects: the rectangle's top edge differs from the picture.
  const PackedDib plain = view->RenderForExport(false, 9, 400), burnt = view->RenderForExport(true, 9, 400);
  const QImage a = DibToQImage(plain.get()), b = DibToQImage(burnt.get());
  Check(!a.isNull() && a.size() == b.size() && a.pixel(120, 40) != b.pixel(120, 40), "export draws the objects");

  view->viewport()->repaint();
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(picture), "picture saved");

  // The measurement file: written, read back through a stream into a second view, identical.
  const std::vector<uint8_t> image = m.SaveImage();
  const QString file = QDir(folder).filePath("walk.msm");
  if (FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
  }
  CMeasureManager back(nullptr, nullptr);
  back.SetImageRect(m.imageRect);
  bool loaded = false;
  if (FILE* in = std::fopen(file.toLocal8Bit().constData(), "rb")) {
    loaded = back.LoadStream(in);
    std::fclose(in);
  }
  Check(loaded && back.GetShapeCount() == 6 && back.SaveImage() == image, "measurement file reads back identically");
  Extras(app, QFileInfo(picture).dir(), view, m);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 3) {
    std::fprintf(stderr, "usage: glimora-measure-walk FOLDER PICTURE\n");
    return 5;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]), picture = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(folder);
  const QString file = QDir(folder).filePath("cells.png");
  PackedDib d = QImageToDib(Picture());
  std::string why;
  if (!d || !SaveImageFile(QtToW(file), d.get(), nullptr, nullptr, 0, &why)) {
    std::fprintf(stderr, "measure-walk: fixture not written: %s\n", why.c_str());
    return 6;
  }
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterImageViews(app);
  RegisterCaptureArea(app);
  table::RegisterMeasureTable(app);
  RegisterMeasureArea(&app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  QTimer::singleShot(120000, [] {
    std::fprintf(stderr, "measure-walk: deadline passed\n");
    QCoreApplication::exit(4);
  });
  OpenCommandLineFiles({QtToW(file)});
  QTimer::singleShot(0, [&] {
    Walk(app, folder, picture);
    // Closed without the save question: the walk's changes are not to be kept.
    for (CMDIChildWnd* c : app.MainFrame()->Children())
      if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView())) v->modifiedImage = v->modifiedMeasure = false;
    app.MainFrame()->close();
  });
  const int r = QApplication::exec();
  app.ExitInstance();
  std::fflush(stdout);
  return r != 0 ? r : (g_ok ? 0 : 2);
}
