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
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "camera/devices.h"
#include "capture/capture_files.h"
#include "capture/capture_module.h"
#include "i18n/i18n.h"
#include "capture/live_state.h"
#include "capture/video_frame.h"
#include "shell/ids.h"
#include "widgets/msgbox.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "measure/scalebar.h"
#include "measure/shape.h"
#include "measure/layers.h"
#include "measure/meaobj.h"
#include "measure/services.h"
#include "view/export_options.h"
#include "view/view_ids.h"
#include "widgets/dialog.h"
#include "measureview/layer_dialogs.h"
#include "measureview/layer_pane.h"
#include "measureview/scalebar_dialogs.h"
#include "measureview/view_manager.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "capture/shot/picture_walk.h"
#include "shell/shot/walk_run.h"
#include "table/table_module.h"
#include "view/calibrate_dlg.h"
#include "view/grid_draw.h"
#include "view/measure_tools.h"
#include "widgets/tooltips.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"


namespace {

using glimora_shot::Check;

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

using glimora_shot::WaitFor;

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

// The tools chosen as a user chooses them, on a second picture that has no layer yet: each button of the
// measurement tool bar clicked with the mouse, then an object drawn with it; the scale bar's button and the
// select tool's; the Measure menu's Line pop-up pictured open.
void ToolbarWalk(CScopeApp& app, const QString& folder, const QString& picture) {
  CMainFrame* f = app.MainFrame();
  CScopeView* view = OpenFileInNewFrame(QtToW(QDir(folder).filePath("cells.png")));
  Check(view != nullptr, "second picture open");
  if (!view) return;
  view->ParentFrame()->SubWindow()->showMaximized();
  QTest::qWait(300);
  CMeasureManager& m = static_cast<ViewMeasureManager*>(view->Manager())->Manager();
  Check(m.layers.empty(), "no layer before the first object");
  auto* bar = f->findChild<CMFCToolBarEx*>(QString("toolbar%1").arg(vids::kToolbarMeasure));
  Check(bar != nullptr, "measurement tool bar");
  if (!bar) return;
  auto press = [&](UINT id) {
    f->UpdateCommandUI();
    QAction* a = bar->ButtonAction(id);
    QWidget* button = a ? bar->widgetForAction(a) : nullptr;
    if (!button || !a->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    f->UpdateCommandUI();
    return a->isChecked() || id == vids::kCmdScaleBar;
  };
  SetTextDialog([](HWND, WString& text) {
    text = u"Zelle";
    return true;
  });
  Mouse mouse(view);
  struct Tool {
    int type;
    std::vector<QPoint> clicks;
  };
  const Tool tools[] = {{5, {{30, 30}, {150, 60}}},           {6, {{40, 90}, {140, 150}}},
                        {7, {{170, 90}, {260, 150}}},         {13, {{300, 170}, {360, 170}}},
                        {3, {{40, 330}, {90, 260}, {160, 330}}}, {2, {{420, 40}}},
                        {9, {{330, 290}, {440, 330}}},        {20, {{200, 20}, {320, 25}}}};
  for (const Tool& t : tools) {
    const size_t before = m.currentLayer ? m.currentLayer->objects.size() : 0;
    const bool chosen = press(vids::kCmdMeaTypeBase + static_cast<UINT>(t.type)) && CurrentMeaType() == t.type;
    view->setFocus();
    for (QPoint c : t.clicks) {
      mouse.Move(c.x(), c.y());
      mouse.Click(c.x(), c.y());
    }
    const Shape* made = m.currentLayer && m.currentLayer->objects.size() == before + 1 ? m.currentLayer->objects.back().get() : nullptr;
    std::printf("measure-walk: tool %d chosen %d, made %s\n", t.type, chosen, made ? "one" : "none");
    Check(chosen && made && made->GetMeaType() == t.type && made->complete && m.currentIndex == 0,
          "tool chosen on the tool bar draws its object on layer 0");
  }
  WhenDialog([](CDialog& d) {
    d.SetDlgItemText(1039, u"80");
    d.OnOK();
  });
  const int before = m.GetShapeCount();
  Check(press(vids::kCmdScaleBar) && m.GetShapeCount() == before + 1 && CurrentMeaType() == 1 &&
            bar->ButtonAction(kCmdSelectTool)->isChecked(),
        "scale bar button places a scale bar and picks the select tool");
  Check(press(vids::kCmdMeaTypeBase + 30) && press(kCmdSelectTool) && CurrentMeaType() == 1, "select tool button");

  // The Measure menu with its Line pop-up, beside the tool bar.
  QMenu* measure = nullptr;
  for (QAction* a : f->menuBar()->actions())
    if (a->menu() && a->text() == "&Measure") measure = a->menu();
  if (measure) {
    measure->popup(view->mapToGlobal(QPoint(40, 20)));
    QTest::qWait(200);
    for (QAction* a : measure->actions())
      if (a->menu() && a->text() == "&Line") {
        measure->setActiveAction(a);
        a->menu()->popup(measure->mapToGlobal(measure->actionGeometry(a).topRight()));
        QTest::qWait(200);
        int named = 0;
        for (QAction* item : a->menu()->actions()) named += item->text() == QString::fromUtf16(MeaToolName(item->property("cmdId").toInt() - vids::kCmdMeaTypeBase).c_str());
        Check(named == 8, "the Line pop-up names its eight tools");
      }
    QString shot = picture;
    shot.replace(QStringLiteral(".png"), QStringLiteral("-tools.png"));
    Check(GrabScreen(shot), "tools picture saved");
    for (QAction* a : measure->actions())
      if (a->menu()) a->menu()->hide();
    measure->hide();
  } else {
    Check(false, "Measure menu");
  }
  SetTextDialog(nullptr);
  view->modifiedImage = view->modifiedMeasure = false;
}

// The ruler grid over the live video, from the live frame's menu command; "CaptureWithGrid" draws it into
// a capture at 1:1 only while the view shows it.
void GridWalk(CScopeApp& app, CVideoFrame& f, const QString& picture) {
  CLiveView* v = f.View();
  const COLORREF colour = app.gridColor;
  app.gridColor = RGB(250, 130, 10);
  const QRgb orange = qRgb(250, 130, 10);
  f.MDIActivate();
  app.MainFrame()->RouteCommand(vids::kCmdGridRuler);
  Check(v->gridMode == 1, "ruler grid chosen for the live view");
  v->repaint();
  const QRect pic = v->PictureRect();
  const int w = f.Controller().Geometry().FrameWidth(), h = f.Controller().Geometry().FrameHeight();
  const MeasureDrawState st = v->MeasureState();
  const GridLines shown = v->GridLinesFor(w, h, {st.zoomNumerator, st.zoomDenominator}, f.Controller().GridResolution(false));
  const QImage screen = v->grab().toImage();
  bool onScreen = !shown.x.empty() && !shown.y.empty();
  // On the grey ramp at the bottom of the test picture the (smoothed) orange line shows as red over blue.
  const int rampY = pic.top() + pic.height() * 9 / 10;
  auto orangeAt = [&](int x) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QRgb c = screen.pixel(x + dx, rampY);
      if (qRed(c) - qBlue(c) > 60) return true;
    }
    return false;
  };
  double last = 0;
  for (double x : shown.x) {
    const int at = pic.left() + static_cast<int>(x * pic.width() / w);
    onScreen = onScreen && orangeAt(at) && !orangeAt(pic.left() + static_cast<int>((x + last) / 2 * pic.width() / w));
    last = x;
  }
  std::printf("measure-walk: live grid %zu x %zu lines\n", shown.x.size(), shown.y.size());
  Check(onScreen, "grid drawn over the live video");
  QString shot = picture;
  shot.replace(QStringLiteral(".png"), QStringLiteral("-live-grid.png"));
  Check(GrabScreen(shot), "live grid picture saved");

  // What a grab takes of the grid, on a flat grey frame without measurements.
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 2);
  QImage grey(w, h, QImage::Format_RGB888);
  grey.fill(QColor(128, 128, 128));
  const struct {
    int key, mode;
    bool still, drawn;
  } cases[] = {{1, 1, false, true}, {0, 1, false, false}, {1, 0, false, false}, {1, 1, true, true}};
  for (const auto& c : cases) {
    app.WriteProfileInt(u"Settings", u"CaptureWithGrid", c.key);
    v->SetGridMode(c.mode);
    PackedDib dib = QImageToDib(grey);
    std::vector<uint8_t> data;
    f.PrepareCaptureOutput(dib, data, c.still);
    const QImage out = DibToQImage(dib.get());
    v->SetGridMode(1);
    const GridLines at = v->GridLinesFor(w, h, {1, 1}, f.Controller().GridResolution(c.still));
    bool drawn = !at.x.empty();
    for (double x : at.x) drawn = drawn && out.pixel(static_cast<int>(x), h / 2) == orange;
    const QPoint between(static_cast<int>(at.x.empty() ? 2 : at.x.front()) / 2, static_cast<int>(at.y.empty() ? 2 : at.y.front()) / 2);
    const bool clean = out.pixel(between) == grey.pixel(0, 0);
    std::printf("measure-walk: grid key %d mode %d still %d: drawn %d\n", c.key, c.mode, c.still, drawn);
    Check(drawn == c.drawn && clean && out.size() == grey.size(), "grid in the capture by key and mode");
  }
  // The capture command itself: the image window's picture holds the grid.
  app.WriteProfileInt(u"Settings", u"CaptureWithGrid", 1);
  CScopeView* before = ActiveScopeView();
  f.SendMessage(WM_COMMAND, ids::kCmdCaptureImage);
  CScopeView* captured = nullptr;
  Check(WaitFor([&] { return (captured = ActiveScopeView()) != nullptr && captured != before && captured->HasImage(); }),
        "capture with grid opened");
  if (captured) {
    const QImage img = DibToQImage(captured->Image());
    const GridLines at = v->GridLinesFor(img.width(), img.height(), {1, 1}, f.Controller().GridResolution(false));
    bool drawn = !at.y.empty();
    for (double y : at.y) drawn = drawn && img.pixel(img.width() / 3, static_cast<int>(y)) == orange;
    Check(drawn, "captured image holds the grid");
    captured->modifiedImage = captured->modifiedMeasure = false;
  }
  app.WriteProfileInt(u"Settings", u"CaptureWithGrid", 0);
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 1);
  f.MDIActivate();
  app.MainFrame()->RouteCommand(vids::kCmdGridNone);
  Check(v->gridMode == 0, "grid taken off the live view");
  app.gridColor = colour;
}

// The live view's calibration window: the zoom question (no opens nothing), the line's end moved with the
// mouse, and the window closed by full screen and by a new source.
void CalibrationWalk(CScopeApp& app, CVideoFrame& f, const DeviceEntry& source, const QString& picture) {
  CLiveView* v = f.View();
  f.MDIActivate();
  QTest::qWait(100);
  // The live frame's View menu offers the grids and the calibration, enabled while the source runs.
  QMenu* view = nullptr;
  if (QMenuBar* bar = app.MainFrame()->menuBar())
    for (QAction* a : bar->actions())
      if (a->menu() && a->text() == "&View") view = a->menu();
  if (view) {
    view->popup(v->mapToGlobal(QPoint(20, 10)));
    QTest::qWait(200);
    int offered = 0;
    for (QAction* a : view->actions())
      if ((a->text() == "Ruler &Grid" || a->text() == "&No Grid" || a->text() == "&Calibrate...") && a->isEnabled()) ++offered;
    Check(offered == 3, "live View menu offers the grids and the calibration");
    QString shot = picture;
    shot.replace(QStringLiteral(".png"), QStringLiteral("-live-menu.png"));
    Check(GrabScreen(shot), "live menu picture saved");
    view->hide();
  } else {
    Check(false, "live View menu");
  }
  ScopedMessageBoxes boxes;
  const MeasureDrawState st = v->MeasureState();
  const int percent = MulDiv(st.zoomNumerator, 100, st.zoomDenominator);
  // A video that is not the camera's full size, or binned, is refused with a message.
  const LiveVideoState kept = f.Controller().Geometry();
  const struct {
    int width, binning;
    const char* key;
  } refused[] = {{kept.capWidth / 2, 1, "ids_videocalibratemax1"}, {kept.capWidth, 2, "ids_calibratebin"}};
  for (const auto& r : refused) {
    f.Controller().Geometry().width = r.width;
    f.Controller().Geometry().binning = r.binning;
    boxes.boxes.shown.clear();
    app.MainFrame()->RouteCommand(vids::kCmdCalibrate);
    const bool told = boxes.boxes.shown.size() == 1 && (boxes.boxes.shown[0].type & MB_ICONINFORMATION) && i18n_has(r.key);
    if (told) std::printf("measure-walk: refused \"%s\"\n", WToUtf8(boxes.boxes.shown[0].text).c_str());
    Check(told && !v->CalibrationWindow(), "calibration refused with a message");
  }
  f.Controller().Geometry() = kept;
  boxes.boxes.shown.clear();
  boxes.boxes.answers = {IDNO};
  app.MainFrame()->RouteCommand(vids::kCmdCalibrate);
  const bool asked = boxes.boxes.shown.size() == 1 && (boxes.boxes.shown[0].type & MB_YESNO) && i18n_has("ids_videozoomint") &&
                     boxes.boxes.shown[0].text == i18n_format(CaptureKeyText("ids_videozoomint"), {Format(u"%d", percent)});
  if (!boxes.boxes.shown.empty()) std::printf("measure-walk: asked \"%s\"\n", WToUtf8(boxes.boxes.shown[0].text).c_str());
  Check(percent < 100 && asked && !v->CalibrationWindow(), "calibrating the fitted video asks first; no opens nothing");
  boxes.boxes.answers = {IDYES};
  app.MainFrame()->RouteCommand(vids::kCmdCalibrate);
  const int w = f.Controller().Geometry().FrameWidth(), h = f.Controller().Geometry().FrameHeight();
  Check(v->CalibrationWindow() && v->calibrationLine[0] == QPointF(w * 0.1, h * 0.5) && v->calibrationLine[1] == QPointF(w * 0.9, h * 0.5),
        "calibration window opens with the line across the middle");
  if (!v->CalibrationWindow()) return;
  // The left end dragged up by a fifth of the height.
  const double k = static_cast<double>(st.zoomNumerator) / st.zoomDenominator;
  const QPoint from(st.origin.x + static_cast<int>(w * 0.1 * k), st.origin.y + static_cast<int>(h * 0.5 * k));
  const QPoint to = from - QPoint(0, static_cast<int>(h / 5 * k));
  QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(v, to);
  QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, to);
  const QPointF end = v->calibrationLine[0];
  const double moved = h * 0.5 - end.y();
  std::printf("measure-walk: calibration end %.1f,%.1f, %.2f px\n", end.x(), end.y(), v->CalibrationWindow()->PixelLength());
  Check(std::abs(moved - h / 5.0) <= 2 / k + 1 && std::abs(end.x() - w * 0.1) <= 2 / k &&
            std::abs(v->CalibrationWindow()->PixelLength() - std::hypot(v->calibrationLine[1].x() - end.x(), v->calibrationLine[1].y() - end.y())) < 1e-6,
        "the line's end follows the mouse and the window its length");
  // Beside the video, with a length, for the picture.
  CCalibrateDlg* dlg = v->CalibrationWindow();
  dlg->SetDlgItemText(calib::kLength, u"500");
  dlg->move(app.MainFrame()->mapToGlobal(QPoint(app.MainFrame()->width() - dlg->width() - 40, 140)));
  QTest::qWait(100);
  v->repaint();
  QString shot = picture;
  shot.replace(QStringLiteral(".png"), QStringLiteral("-live-calibrate.png"));
  Check(GrabScreen(shot), "live calibration picture saved");
  // An entry made here calibrates the live video (the window tells the live frame); deleted again.
  dlg->SetDlgItemText(calib::kName, u"Live walk");
  const double perMetre = dlg->PixelLength() / 500e-6;
  Check(dlg->AddEntry() && std::abs(f.Controller().Geometry().resolution - perMetre) < 1e-6 * perMetre, "a calibration made on the live video is the live resolution");
  dlg->DeleteCurrentEntry();
  Check(f.Controller().Geometry().resolution == 0, "deleting it leaves the live video uncalibrated");
  v->OnFullScreen();
  Check(v->IsFullScreen() && !v->CalibrationWindow(), "full screen closes the calibration window");
  v->OnFullScreen();
  f.MDIActivate();
  boxes.boxes.answers = {IDYES};
  app.MainFrame()->RouteCommand(vids::kCmdCalibrate);
  Check(v->CalibrationWindow() != nullptr, "calibration window opens again");
  const uint64_t shown = v->FramesShown();
  PostMessage(f.m_hWnd, 1149, 0, 0, MakePayload(source));
  Check(WaitFor([&] { return !v->CalibrationWindow() && v->FramesShown() > shown + 2; }), "a new source closes the calibration window");
}

// The capture library's synthetic camera live: a line drawn on the video with the mouse and pictured; a
// capture opens an image window holding it; what a capture carries by "CaptureWithMeasurement"; a size change
// deletes the line with a warning, except in the astronomy edition.
void LiveWalk(CScopeApp& app, const QString& picture) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  size_t i = 0;
  while (i < list.size() && WToUtf8(list[i].id).find("uvc") == std::string::npos) ++i;
  Check(i < list.size(), "synthetic camera listed");
  if (i == list.size()) return;
  app.MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(i));
  Check(WaitFor([&app] {
          CVideoFrame* live = LiveFrameOf(app.MainFrame());
          return live && live->View() && live->View()->FramesShown() >= 3;
        }),
        "live frames shown");
  CVideoFrame* f = LiveFrameOf(app.MainFrame());
  if (!f) return;
  f->MDIActivate();
  f->SubWindow()->showMaximized();
  QTest::qWait(300);
  CLiveView* v = f->View();
  auto* hook = dynamic_cast<ViewMeasureManager*>(v->Measurements());
  Check(hook != nullptr, "live view has the measurement manager");
  if (!hook) return;
  const int w = f->Controller().Geometry().FrameWidth(), h = f->Controller().Geometry().FrameHeight();
  const QRect pic = v->PictureRect();
  auto at = [&](int x, int y) { return QPoint(pic.left() + x * pic.width() / w, pic.top() + y * pic.height() / h); };
  auto click = [&](int x, int y) {
    QTest::mouseMove(v, at(x, y));
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, at(x, y));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at(x, y));
  };
  SetCurrentMeaType(5);  // line with arrows
  click(w / 5, h / 4);
  QTest::mouseMove(v, at(4 * w / 5, 3 * h / 4));
  click(4 * w / 5, 3 * h / 4);
  SetCurrentMeaType(0);
  CMeasureManager& m = hook->Manager();
  const Shape* line = m.currentLayer && !m.currentLayer->objects.empty() ? m.currentLayer->At(0) : nullptr;
  std::printf("measure-walk: live %dx%d, %d objects, line %ld,%ld-%ld,%ld\n", w, h, m.GetShapeCount(), line ? line->pt1.x : -1L,
              line ? line->pt1.y : -1L, line ? line->pt2.x : -1L, line ? line->pt2.y : -1L);
  // Within two screen pixels of the video shown smaller than it is.
  const int near = 2 * (w + pic.width() - 1) / std::max(1, pic.width());
  const bool placed = line && std::abs(line->pt1.x - w / 5) <= near && std::abs(line->pt1.y - h / 4) <= near &&
                      std::abs(line->pt2.x - 4 * w / 5) <= near && std::abs(line->pt2.y - 3 * h / 4) <= near;
  Check(m.GetShapeCount() == 1 && placed, "line drawn on the live video where the mouse went");
  if (!line) return;
  QString shot = picture;
  shot.replace(QStringLiteral(".png"), QStringLiteral("-live.png"));
  v->repaint();
  Check(GrabScreen(shot), "live picture saved");

  // The capture command: the image window holds the line, at the same place.
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 1);
  CScopeView* before = ActiveScopeView();
  f->SendMessage(WM_COMMAND, ids::kCmdCaptureImage);
  CScopeView* captured = nullptr;
  Check(WaitFor([&] { return (captured = ActiveScopeView()) != nullptr && captured != before && captured->HasImage(); }), "capture opened");
  auto* capturedHook = captured ? dynamic_cast<ViewMeasureManager*>(captured->Manager()) : nullptr;
  CMeasureManager* cm = capturedHook ? &capturedHook->Manager() : nullptr;
  const Shape* copy = cm && cm->GetShapeCount() == 1 && cm->currentLayer ? cm->currentLayer->At(0) : nullptr;
  if (!copy && cm && !cm->layers.empty() && !cm->layers[0]->objects.empty()) copy = cm->layers[0]->At(0);
  Check(copy && copy->pt1.x == line->pt1.x && copy->pt1.y == line->pt1.y && copy->pt2.x == line->pt2.x && copy->pt2.y == line->pt2.y,
        "captured image opens with the line");
  // Labels are drawn in the label font's size at any zoom: the line's label is as tall on the fitted video as
  // in the image window.
  if (copy && captured) {
    captured->viewport()->repaint();
    f->MDIActivate();
    QTest::qWait(100);
    v->repaint();
    const long live = line->labelRect.bottom - line->labelRect.top, still = copy->labelRect.bottom - copy->labelRect.top;
    std::printf("measure-walk: label height %ld on the video at %d/%d, %ld in the image window at %d/%d\n", live,
                v->MeasureState().zoomNumerator, v->MeasureState().zoomDenominator, still, captured->Zoom().numerator,
                captured->Zoom().denominator);
    Check(live > 0 && live == still, "label as tall on the live video as in an image window");
  }
  if (captured) captured->modifiedImage = captured->modifiedMeasure = false;

  // What a grab carries, on a flat grey frame: burnt in (0), attached (1), nothing (other values, a still,
  // the astronomy edition). The export options are not asked for here ("ShowDlg" 0).
  QImage grey(w, h, QImage::Format_RGB888);
  grey.fill(QColor(128, 128, 128));
  const QPoint mid((line->pt1.x + line->pt2.x) / 2, (line->pt1.y + line->pt2.y) / 2);
  auto burntAtLine = [&](const QImage& out) {
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) drawn = drawn || out.pixel(mid + QPoint(dx, dy)) != grey.pixel(0, 0);
    return drawn;
  };
  app.WriteProfileInt(u"ExportOptions", u"ShowDlg", 0);
  const struct {
    int mode;
    bool still, astronomy, burnt, attached;
  } cases[] = {{0, false, false, true, false}, {1, false, false, false, true}, {2, false, false, false, false},
               {1, true, false, false, false}, {0, false, true, false, false}, {1, false, true, false, false}};
  for (const auto& c : cases) {
    app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", c.mode);
    app.astronomy = c.astronomy;
    PackedDib dib = QImageToDib(grey);
    std::vector<uint8_t> data;
    f->PrepareCaptureOutput(dib, data, c.still);
    const QImage out = DibToQImage(dib.get());
    const bool drawn = burntAtLine(out);
    std::printf("measure-walk: capture mode %d still %d astronomy %d: burnt %d, %zu bytes attached\n", c.mode, c.still,
                c.astronomy, drawn, data.size());
    Check(drawn == c.burnt && !data.empty() == c.attached && out.size() == grey.size(), "capture output by mode");
  }
  app.astronomy = false;

  // Burn-in with the export options shown (the default): pictured, then cancelled the frame goes as it was;
  // confirmed, the line is drawn in.
  app.WriteProfileInt(u"ExportOptions", u"ShowDlg", 1);
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 0);
  for (const bool confirm : {false, true}) {
    bool asked = false;
    WhenDialog([&](CDialog& d) {
      asked = d.TemplateId() == export_options::kDlgExportOptions &&
              d.GetDlgItemText(export_options::kBaseSize) == Utf8ToW(std::to_string(h * 16 / 1024));
      if (!confirm) {
        QString options = picture;
        options.replace(QStringLiteral(".png"), QStringLiteral("-export-options.png"));
        Check(GrabScreen(options), "export options picture saved");
      }
      if (confirm) d.OnOK(); else d.OnCancel();
    });
    const PackedDib original = QImageToDib(grey);
    PackedDib dib = QImageToDib(grey);
    std::vector<uint8_t> data;
    f->PrepareCaptureOutput(dib, data, false);
    const auto* a = static_cast<const uint8_t*>(original.get());
    const auto* b = static_cast<const uint8_t*>(dib.get());
    const bool same = dib.contentSize() == original.contentSize() && std::equal(a, a + original.contentSize(), b);
    std::printf("measure-walk: export options %s: asked %d, frame unchanged %d\n", confirm ? "confirmed" : "cancelled", asked, same);
    Check(asked && (confirm ? burntAtLine(DibToQImage(dib.get())) : same) && data.empty(),
          confirm ? "export options confirmed: line burnt in" : "export options cancelled: frame unchanged");
  }
  // The same dialog in German, pictured beside it.
  const std::string languages = (QCoreApplication::applicationDirPath() + "/glimora-i18n").toStdString();
  if (i18n_load(languages.c_str(), "de") >= 0) {
    bool german = false;
    WhenDialog([&](CDialog& d) {
      german = d.windowTitle() == "Exportoptionen" && d.GetDlgItemText(export_options::kDefaults) == u"Standard";
      QString options = picture;
      options.replace(QStringLiteral(".png"), QStringLiteral("-export-options-de.png"));
      Check(GrabScreen(options), "German export options picture saved");
      d.OnCancel();
    });
    CExportOptionsDlg german1080(h, app, f);
    german1080.DoModal();
    Check(german, "export options in German");
    i18n_load(languages.c_str(), "en");
  }
  app.WriteProfileInt(u"Settings", u"CaptureWithMeasurement", 1);
  GridWalk(app, *f, picture);

  // A size change: kept in the astronomy edition, else deleted with a warning.
  ScopedMessageBoxes boxes;
  app.astronomy = true;
  v->SendMessage(1131, 0, 0);
  Check(m.GetShapeCount() == 1 && boxes.boxes.shown.empty(), "astronomy edition keeps the line over a size change");
  app.astronomy = false;
  v->SendMessage(1131, 0, 0);
  const bool warned = boxes.boxes.shown.size() == 1 && (boxes.boxes.shown[0].type & MB_ICONWARNING) &&
                      boxes.boxes.shown[0].text == CaptureKeyText("ids_livemeasuredropped") &&
                      i18n_has("ids_livemeasuredropped");
  if (!boxes.boxes.shown.empty()) std::printf("measure-walk: warning \"%s\"\n", WToUtf8(boxes.boxes.shown[0].text).c_str());
  Check(m.GetShapeCount() == 0 && m.layers.empty() && warned, "size change deletes the line with a warning");
  v->SendMessage(1131, 0, 0);
  Check(boxes.boxes.shown.size() == 1, "no warning without measurements");
  CalibrationWalk(app, *f, list[i], picture);
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::PictureWalk w;
  w.name = "measure-walk";
  w.file = "cells.png";
  w.deadline_ms = 120000;
  w.picture = [] { return Picture(); };
  w.areas = [](CScopeApp& app) {
    RegisterImageViews(app);
    RegisterCaptureArea(app);
    table::RegisterMeasureTable(app);
    RegisterMeasureArea(&app);
  };
  w.walk = [](CScopeApp& app, const QString& folder, const QString& picture) {
    Walk(app, folder, picture);
    ToolbarWalk(app, folder, picture);
    LiveWalk(app, picture);
  };
  return glimora_shot::RunPictureWalk(argc, argv, w);
}
