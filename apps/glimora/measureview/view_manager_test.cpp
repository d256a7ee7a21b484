/*
 * Tests the measurement manager inside real image views of a headless application. Mouse events go
 * to the viewport and menu commands to OnCmdMsg, and the results are read from the manager, the
 * display list, the saved bytes or the profile callback. The fixture starts the application with
 * an in-memory clipboard, and its open() returns a view only after both event queues have been
 * served. Tool type, clipboard and factories are global to the process, so setup and teardown
 * reset the ones that would carry over into another test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>

#include "image/dib_convert.h"
#include "measure/meaobj.h"
#include "measure/msm.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/shape.h"
#include "measureview/view_manager.h"
#include "platform/clipboard.h"
#include "platform/d2d.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/callbacks.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/filedlg.h"

namespace {

// Follows Qt's rules for mouse events: a release no longer lists its button as held, and a move
// names no button of its own. Moves are sent with the left button held.
void press(QWidget* w, QEvent::Type t, QPoint at) {
  const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(t, at, w->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class MeasureView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings stored by an earlier test would otherwise change how this application starts.
    ProfileStore::Instance().Clear();
    // No application is passed, so the main frame gets no layer pane.
    RegisterMeasureArea();
    SetCurrentMeaType(0);
    RegisterImageViews(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    app.MainFrame()->resize(1000, 800);
    app.MainFrame()->show();
    SetClipboard(&clipboard);
  }
  void TearDown() override {
    // The clipboard is a member of the fixture, so the global pointer must leave it before the
    // fixture is destroyed; null brings back the system clipboard.
    SetClipboard(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    app.ExitInstance();
    SetMeasureManagerFactory(nullptr);
    SetCurrentMeaType(0);
  }
  CScopeView* open(std::vector<uint8_t> measureData = {}, QImage img = {}) {
    // Without an image the view gets a plain one of 200 by 150 pixels.
    if (img.isNull()) {
      img = QImage(200, 150, QImage::Format_RGB888);
      img.fill(QColor(20, 30, 40));
    }
    NewImageArgs a;
    a.measureData = std::move(measureData);
    a.zoomNumerator = a.zoomDenominator = 1;
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(QImageToDib(img), std::move(a)));
    // Handling one queue can fill the other, so they are served in turn several times.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      MessageQueue::Instance().Pump();
    }
    return v;
  }
  // The cast holds only because SetUp installed the factory that makes each view's manager a
  // ViewMeasureManager.
  static CMeasureManager& managerOf(CScopeView* v) { return static_cast<ViewMeasureManager*>(v->Manager())->Manager(); }

  CScopeApp app;
  MemoryClipboard clipboard;
};

TEST_F(MeasureView, TheMouseDrawsAnObjectThatThePaintAndTheSavedImageCarry) {
  CScopeView* v = open();
  ASSERT_TRUE(v && v->Manager());
  CMeasureManager& m = managerOf(v);
  // Counts the pictures in one paint. The image itself may be among them, so the test compares
  // counts before and after drawing.
  auto pictures = [v] {
    DisplayList list;
    RenderTarget rt(&list);
    v->DrawDirect2D(rt, v->viewport()->rect());
    return std::count_if(list.ops.begin(), list.ops.end(), [](const DrawOp& o) { return o.kind == DrawKind::Image; });
  };
  const auto before = pictures();
  SetCurrentMeaType(6);
  // The points are chosen in the image and converted, so the test does not depend on where the
  // view places the image. The finished shape must give back the same image coordinates.
  const QPoint a = v->Geometry().ImageToClient(QPointF(20, 20)).toPoint();
  const QPoint b = v->Geometry().ImageToClient(QPointF(120, 90)).toPoint();
  press(v->viewport(), QEvent::MouseMove, a);
  press(v->viewport(), QEvent::MouseButtonPress, a);
  // The object is drawn with two separate clicks, not with one drag.
  press(v->viewport(), QEvent::MouseButtonRelease, a);
  press(v->viewport(), QEvent::MouseMove, b);
  press(v->viewport(), QEvent::MouseButtonPress, b);
  press(v->viewport(), QEvent::MouseButtonRelease, b);
  ASSERT_EQ(m.GetShapeCount(), 1);
  const Shape* s = m.currentLayer->objects[0].get();
  EXPECT_TRUE(s->complete);
  EXPECT_EQ(s->pt1, (POINT{20, 20}));
  EXPECT_EQ(s->pt2, (POINT{120, 90}));
  EXPECT_TRUE(v->modifiedMeasure);

  // The paint carries the objects as one picture over the image.
  EXPECT_EQ(pictures(), before + 1);

  // The view saves the manager's measurement image; a second view opened with it has the same objects.
  const std::vector<uint8_t> data = v->MeasureDataToSave();
  ASSERT_EQ(data, m.SaveImage());
  CScopeView* w = open(data);
  EXPECT_EQ(managerOf(w).GetShapeCount(), 1);
  // Loading and saving again must give the same bytes, which checks more than the object count
  // does.
  EXPECT_EQ(managerOf(w).SaveImage(), data);
}

TEST_F(MeasureView, TheViewsFileCommandsWriteAndReadMeasurementFiles) {
  CScopeView* v = open();
  CMeasureManager& m = managerOf(v);
  m.NewLayer(u"Saved");
  m.currentLayer->AddShape(new Point(POINT{7, 8}));
  QTemporaryDir dir;
  const WString file = QtToW(dir.filePath("v.msm"));
  ScopedFileDialogs dialogs;
  // The answer is queued before the command runs, so no real dialog opens and waits.
  dialogs.dialogs.saveAnswers.push_back(file);
  v->OnCmdMsg(vids::kCmdMeasureExport, CN_COMMAND, nullptr);
  QFile f(WToQt(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), m.SaveImage());

  CScopeView* w = open();
  // An open answer is a list of files, here with one entry.
  dialogs.dialogs.openAnswers.push_back({file});
  w->OnCmdMsg(vids::kCmdMeasureImport, CN_COMMAND, nullptr);
  ASSERT_EQ(managerOf(w).layers.size(), 1u);
  EXPECT_EQ(managerOf(w).layers[0]->Name(), u"Saved");
  EXPECT_EQ(managerOf(w).GetShapeCount(), 1);
}

TEST_F(MeasureView, AnImageWithoutObjectsCarriesItsResolutionAlone) {
  const std::vector<uint8_t> head = HeadOnlyMeasureData(2.5e6);
  ASSERT_EQ(head.size(), 56u);
  CMeasureManager m(nullptr, nullptr);
  ASSERT_TRUE(m.LoadData(head.data(), head.size()));
  // Exact comparison is right here: the value is stored as a double and not computed with.
  EXPECT_EQ(m.resolution, 2.5e6);
  EXPECT_TRUE(m.layers.empty());
}

TEST_F(MeasureView, TheMeasureMenuOffersUserTypesAndLayerCommands) {
  CScopeView* v = open();
  const auto update = [v](UINT id) {
    CCmdUI ui(id);
    EXPECT_TRUE(v->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui));
    return ui;
  };
  // No types: the first item says so, disabled; the others are hidden.
  SetMeaobjTypeList({});
  CCmdUI first = update(vids::kCmdMeaobjFirst);
  EXPECT_EQ(first.text.value_or(u""), Tr("ids_none"));
  // The fallback is the opposite of the expected value, so a state that the view never set also
  // fails the test.
  EXPECT_FALSE(first.enabled.value_or(true));
  EXPECT_TRUE(first.visible.value_or(false));
  EXPECT_FALSE(update(vids::kCmdMeaobjFirst + 1).visible.value_or(true));
  EXPECT_FALSE(update(vids::kCmdLayerShowHide).enabled.value_or(true));

  MeasurementTypes().clear();
  // The type list below keeps pointers to these elements; the reserved room keeps the vector from
  // moving them as it grows.
  MeasurementTypes().reserve(4);
  MeasurementTypes().push_back({"t1", u"Cell", {2}});
  MeasurementTypes().push_back({"t2", u"Gap & line", {5}});
  SetMeaobjTypeList({&MeasurementTypes()[0], &MeasurementTypes()[1]});
  v->OnCmdMsg(vids::kCmdMeaobjFirst + 1, CN_COMMAND, nullptr);
  EXPECT_EQ(CurrentMeaType(), 40);
  EXPECT_TRUE(managerOf(v).currentLayer);  // measuring makes a layer
  CCmdUI second = update(vids::kCmdMeaobjFirst + 1);
  // A single & in a menu text marks the shortcut letter, so the name's own & has to appear
  // doubled.
  EXPECT_EQ(second.text.value_or(u""), u"Gap && line");
  EXPECT_TRUE(second.enabled.value_or(false));
  EXPECT_EQ(second.checked.value_or(0), 1);
  EXPECT_EQ(update(vids::kCmdMeaobjFirst).checked.value_or(1), 0);
  EXPECT_TRUE(update(vids::kCmdLayerShowHide).enabled.value_or(false));

  // The select tool forgets the type.
  v->OnCmdMsg(kCmdSelectTool, CN_COMMAND, nullptr);
  EXPECT_EQ(CurrentMeaType(), 1);
  EXPECT_EQ(MeaobjTool().type, nullptr);
  // The list is emptied before the vector, because it points to the vector's elements.
  SetMeaobjTypeList({});
  MeasurementTypes().clear();
}

}  // namespace

// The profile follows the shape's segments pixel by pixel, each without its end point, on a ramp whose red is x
// and green y: a horizontal line from 40 to 320 gives the 280 pixels 40..319 once each; a closed polygon runs back
// to its first point; shapes that are not lines give no path.
TEST_F(MeasureView, TheProfileReadsEachPixelOfTheShapesSegmentsOnce) {
  QImage ramp(400, 200, QImage::Format_RGB888);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.setPixelColor(x, y, QColor(x % 256, y, x / 256));
  CScopeView* v = open({}, ramp);
  ASSERT_TRUE(v && v->Manager());
  v->Manager()->EnsureCurrentLayer();
  CMeasureManager& m = managerOf(v);
  ASSERT_TRUE(m.currentLayer);
  auto profile = [&](Shape* s, std::vector<COLORREF16>& samples) {
    m.AddShapeToCurrentLayer(s);
    // The shapes of earlier calls stay in the layer; clearing the selection makes the new shape
    // the only one the profile follows.
    m.view.ClearSelection();
    m.view.Select(s, false, false, false);
    return AppCallbacks().profileData(v, samples);
  };
  std::vector<COLORREF16> samples;
  auto* line = new Rect(3, POINT{40, 57});
  line->pt2 = POINT{320, 57};
  ASSERT_EQ(profile(line, samples), 255);
  ASSERT_EQ(samples.size(), 280u);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int x = 40 + static_cast<int>(i);
    // For example, i = 260 is x = 300, which reads as red 44, green 57, blue 1.
    ASSERT_EQ(samples[i], (COLORREF16{static_cast<uint16_t>(x % 256), 57, static_cast<uint16_t>(x / 256)})) << i;
  }

  auto* closed = new Poly(6, POINT{10, 10}, 0);
  closed->points = {POINT{10, 10}, POINT{20, 10}, POINT{20, 15}};
  ASSERT_EQ(profile(closed, samples), 255);
  // 10 along the top, 5 down, then back to (10,10) over the longer axis's 10 steps.
  ASSERT_EQ(samples.size(), 25u);
  EXPECT_EQ(samples[0], (COLORREF16{10, 10, 0}));
  EXPECT_EQ(samples[10], (COLORREF16{20, 10, 0}));
  EXPECT_EQ(samples[15], (COLORREF16{20, 15, 0}));
  // The last sample is nine of ten steps along the closing segment: x is 20 - 9 = 11, and y is 15
  // - 4.5 = 10.5, read as row 10. The end point (10,10) is left out, as it was already the first
  // sample.
  EXPECT_EQ(samples[24], (COLORREF16{11, 10, 0}));

  auto* rectangle = new Rect(0, POINT{5, 5});
  rectangle->pt2 = POINT{50, 50};
  // A plain rectangle has no path, and the callback reports that as -1.
  EXPECT_EQ(profile(rectangle, samples), -1);
}
