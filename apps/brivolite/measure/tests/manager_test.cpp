// The measure manager driven by mouse events and the main window's calls: drawing, selecting, moving,
// undo macros, names, the calibration line and the scale bar.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QImage>
#include <QSignalSpy>
#include <QUndoStack>

#include "measure_manager.h"
#include "shapes.h"
#include "test_support.h"

namespace {

// Each test drives a real manager through hand-built mouse events and then reads back its shape
// list, undo stack and posted messages. SetUp resets the static image size, the paint offset and
// the multi-select flag, because those outlive a single test. The host is declared before the
// manager, so it exists when the manager is built and is destroyed after it. Drawing helpers build
// on press and release, and the tests read results through at() and posted().
class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    HvShape::m_fW = 1920;
    HvShape::m_fH = 1080;
    HvShape::m_offset = QPointF();
    g_iMulti = 0;
    // Keeps the message kind and its second argument, and drops the third. Cursor messages are
    // left out so that the list holds what happened to shapes and modes.
    QObject::connect(&m, &HvMeasureManager::postMeasureMsg, [this](int k, int a, int) {
      if (k != eMsgCursor) msgs.append({k, a});
    });
  }
  // The button goes in both as the cause of the event and as the button held down, as in a real
  // press. The position is given twice, in the event and as the separate point, and both must
  // agree.
  void press(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonPress, p, b, b, Qt::NoModifier);
    m.mousePress(&e, p);
  }
  // The held-buttons argument is NoButton because the left button is already up when a release is
  // delivered.
  void release(QPointF p) {
    QMouseEvent e(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    m.mouseRelease(&e, p);
  }
  void click(QPointF p) {
    press(p);
    release(p);
  }
  // Places the points the way a user does: a press, a move to the next point, a press there ...
  void draw(int mode, const QList<QPointF>& pts) {
    m.setMeasureMode(mode);
    for (int i = 0; i < pts.size(); ++i) {
      // The move comes before the press for the second and later points, so n points make n clicks
      // and n - 1 moves.
      if (i > 0) m.mouseMove(pts[i]);
      click(pts[i]);
    }
  }
  // Searches everything recorded so far, whatever the order or number of repeats. A test that
  // needs to know which action posted a message must clear msgs before that action.
  bool posted(int kind, int a) const { return msgs.contains({kind, a}); }
  // The pointer is borrowed from the manager, and i must be below the list size, so tests check
  // the size first where a shape could be missing.
  HvShape* at(int i) const { return m.getShapeListRef().at(i); }

  TestHost host;
  HvMeasureManager m;
  QList<QPair<int, int>> msgs;
};

}  // namespace

TEST_F(Manager, EveryDrawingModeMakesItsShapeFromMouseEvents) {
  struct ModeCase {
    int mode, type, points;
    QString name;
  };
  // The row order matters because one manager draws them all and numbers run on per prefix. The
  // horizontal, vertical and free lines share L and become L1, L2 and L3; swapping two of these
  // rows would break their names.
  const QList<ModeCase> modes = {
      {eModeRect, eRect, 2, "R1"},
      {eModeEllipse, eEllipse, 2, "E1"},
      {eModeHLine, eHLine, 2, "L1"},
      {eModeVLine, eVLine, 2, "L2"},
      {eModeLine, eArbLine, 2, "L3"},
      {eModeArrow, eArrow, 2, "Ao1"},
      {eModeAngle, eAngle, 3, "A1"},
      {eMode4PtAngle, e4PtAngle, 4, "A2"},
      {eModeParallel, eParallel, 4, "P1"},
      {eModeTwoParallels, eTwoParallels, 8, "P2"},
      {eModeCircle, eCircle, 2, "C1"},
      {eMode2PtCircle, e2PtCircle, 2, "C2"},
      {eMode3PtCircle, e3PtCircle, 3, "C3"},
      {eModeAnnulus, eAnnulus, 3, "An1"},
      {eModeTwoCircles, eTwoCircles, 4, "Tc1"},
      {eMode3PtTwoCircles, e3PtTwoCircles, 6, "Tc2"},
      {eModeArc, eArc, 3, "Ar1"},
      {eModeVertical, eVertical, 3, "V1"},
      {eMode4PtVertical, e4PtVertical, 4, "V2"},
  };
  // Eight points serve the largest shape and smaller ones take the first few. The triples used for
  // circles are not on one line: from (100,100) the steps (100,20) and (50,100) have the cross
  // product 10000 - 1000 = 9000, so a circle through them exists.
  const QList<QPointF> pattern = {{100, 100}, {200, 120}, {150, 200}, {300, 260},
                                  {320, 300}, {420, 310}, {330, 400}, {430, 420}};
  int count = 0;
  for (const ModeCase& c : modes) {
    // The cases start at the same point, on top of the shapes drawn earlier. With a drawing mode
    // set, that press must begin a new shape and not select an old one.
    draw(c.mode, pattern.mid(0, c.points));
    ++count;
    // This must stop the test on failure: last() needs a non-empty list, and one missing shape
    // would put the later counts and names out of step.
    ASSERT_EQ(m.getShapeListRef().size(), count) << c.mode;
    HvShape* s = m.getShapeListRef().last();
    EXPECT_EQ(s->type(), c.type);
    EXPECT_EQ(s->ptCount(), c.points) << c.mode;
    EXPECT_EQ(s->name(), c.name);
    EXPECT_EQ(m.curShape(), s);
    EXPECT_TRUE(s->focused());
    // State 0 means that no drawing is in progress. Otherwise the first click of the next row
    // would count as a further point of this shape.
    EXPECT_EQ(m.drawState(), 0) << c.mode;
  }
  // One undo step per shape: its addition.
  EXPECT_EQ(m.undoStack()->count(), count);
}

TEST_F(Manager, RectangleToolUndoAndRedoKeepTheName) {
  m.setMeasureMode(eModeRect);
  // No releases are sent here, which shows that the two presses alone place the corners.
  press({10, 10});
  m.mouseMove({50, 40});
  press({50, 40});
  ASSERT_EQ(m.getShapeListRef().size(), 1);
  HvShape* r = at(0);
  EXPECT_EQ(r->pts(), (QList<QPointF>{{10, 10}, {50, 40}}));
  EXPECT_EQ(r->name(), "R1");
  EXPECT_TRUE(posted(eMsgAdded, 0));
  m.undoStack()->undo();
  EXPECT_TRUE(m.getShapeListRef().isEmpty());
  m.undoStack()->redo();
  // Redo must bring back the same object, not an equal copy. The shape therefore stays alive while
  // its addition is undone, and r can still be used.
  EXPECT_EQ(at(0), r);
  EXPECT_EQ(r->name(), "R1");
}

// A right press acts in two stages. With an angle at two of its three points it discards the
// drawing and keeps the tool; with nothing in progress it leaves the tool for select mode.
TEST_F(Manager, RightClickCancelsOrFinishes) {
  m.setMeasureMode(eModeAngle);
  click({10, 10});
  m.mouseMove({20, 10});
  click({20, 10});
  press({30, 30}, Qt::RightButton);
  EXPECT_TRUE(m.getShapeListRef().isEmpty());
  EXPECT_EQ(m.measureMode(), eModeAngle);
  // Cleared so that the select-mode message found below can come from the second right press
  // alone.
  msgs.clear();
  press({30, 30}, Qt::RightButton);
  EXPECT_EQ(m.measureMode(), eModeSelect);
  EXPECT_TRUE(posted(eMsgSelectMode, -1));

  // Polygon: the point that followed the mouse goes, the clicked ones stay.
  m.setMeasureMode(eModePolygon);
  for (int i = 0; i < 5; ++i) {
    if (i) m.mouseMove(QPointF(10 + 10 * i, 10 * (i % 2)));
    click(QPointF(10 + 10 * i, 10 * (i % 2)));
  }
  // This move adds a sixth point that trails the mouse. The right press drops it, which leaves 6 -
  // 1 = 5.
  m.mouseMove({200, 200});
  press({200, 200}, Qt::RightButton);
  EXPECT_EQ(at(0)->ptCount(), 5);
  m.setMeasureMode(eModePolygon);
  for (int i = 0; i < 5; ++i) {
    if (i) m.mouseMove(QPointF(10 + 10 * i, 300));
    click(QPointF(10 + 10 * i, 300));
  }
  // No move follows the fifth click this time, so there is no trailing point. Finishing still
  // takes the last point away, and 5 - 1 = 4 remain.
  press({200, 200}, Qt::RightButton);
  EXPECT_EQ(at(1)->ptCount(), 4);
}

TEST_F(Manager, CurveTakesAPointPerMove) {
  m.setMeasureMode(eModeCurve);
  press({0, 0});
  // One press and five moves give six points, (0,0), (3,4) up to (15,20). Each step is a 3-4-5
  // triangle of length 5, so the curve measures 25. The release at the last point adds nothing.
  for (int i = 1; i <= 5; ++i) m.mouseMove(QPointF(i * 3, i * 4));
  release({15, 20});
  ASSERT_EQ(m.getShapeListRef().size(), 1);
  EXPECT_EQ(at(0)->ptCount(), 6);
  EXPECT_DOUBLE_EQ(at(0)->getLength(), 25);
}

TEST_F(Manager, TextShapeNeedsItsText) {
  // The host has no answer yet, so it is asked once and the finished drawing is thrown away
  // instead of being added without text.
  draw(eModeText, {{10, 10}, {100, 40}});
  EXPECT_EQ(host.textAsked, 1);
  EXPECT_TRUE(m.getShapeListRef().isEmpty());
  const QString answer = "note";
  // The host holds a pointer, so the string must live until the drawing below has asked for it.
  host.textAnswer = &answer;
  draw(eModeText, {{10, 10}, {100, 40}});
  ASSERT_EQ(m.getShapeListRef().size(), 1);
  EXPECT_EQ(at(0)->getText(), "note");
}

TEST_F(Manager, ControlClickKeepsTheSelectionAndDragMovesAllInOneStep) {
  draw(eModeLine, {{10, 10}, {100, 10}});
  draw(eModeLine, {{10, 100}, {100, 100}});
  m.setMeasureMode(eModeSelect);
  click({50, 10});
  EXPECT_EQ(m.curShape(), at(0));
  EXPECT_FALSE(at(1)->focused());
  // The global flag plays the part of the Control key, since the mouse events carry no modifier.
  // It is set back at once so that the later drag starts with a plain press.
  g_iMulti = 1;
  click({50, 100});
  g_iMulti = 0;
  EXPECT_TRUE(posted(eMsgJoined, 1));
  EXPECT_TRUE(at(0)->focused() && at(1)->focused());
  const int before = m.undoStack()->count();
  // A plain press on a shape that is already selected must keep the whole selection, or the drag
  // would move the second line alone. The drag is (10,20), so (10,10) goes to (20,30) and (10,100)
  // to (20,120).
  press({50, 100});
  m.mouseMove({60, 120});
  release({60, 120});
  EXPECT_EQ(at(0)->getPt(0), QPointF(20, 30));
  EXPECT_EQ(at(1)->getPt(0), QPointF(20, 120));
  EXPECT_EQ(m.undoStack()->count(), before + 1);
  // index() is the position after the last command done, so one less names the drag itself.
  EXPECT_EQ(m.undoStack()->text(m.undoStack()->index() - 1), "update pts");
  m.undoStack()->undo();
  EXPECT_EQ(at(0)->getPt(0), QPointF(10, 10));
  EXPECT_EQ(at(1)->getPt(0), QPointF(10, 100));
}

TEST_F(Manager, ArrowKeysMoveSelectedUnlockedShapes) {
  draw(eModeLine, {{10, 10}, {100, 10}});
  draw(eModeLine, {{10, 100}, {100, 100}});
  draw(eModeLine, {{10, 200}, {100, 200}});
  m.choseShape(0, 2);
  at(2)->setLock(true);
  const int before = m.undoStack()->count();
  // One key press moves both free lines by one pixel, from x 10 to 11, inside a single undo step.
  // The locked line stays where it is.
  m.move(eDirRight, 1);
  EXPECT_EQ(m.undoStack()->count(), before + 1);
  EXPECT_EQ(at(0)->getPt(0), QPointF(11, 10));
  EXPECT_EQ(at(1)->getPt(0), QPointF(11, 100));
  EXPECT_EQ(at(2)->getPt(0), QPointF(10, 200));
  // A move without a direction must not leave an empty step on the undo stack.
  m.move(eDirNone, 1);
  EXPECT_EQ(m.undoStack()->count(), before + 1);
}

TEST_F(Manager, DeleteRestoresIndexesOnUndo) {
  for (int i = 0; i < 5; ++i) draw(eModePoint, {QPointF(10 + 30 * i, 10)});
  // The copy of the list keeps the old order and the pointers. They stay usable after the deletion
  // because undo puts the same objects back.
  const QList<HvShape*> all = m.getShapeListRef();
  m.clearFocus();
  all[1]->setFocus(true);
  all[3]->setFocus(true);
  m.rmShape();
  EXPECT_EQ(m.getShapeListRef(), (QList<HvShape*>{all[0], all[2], all[4]}));
  // Shapes 1 and 3 must return to their old places between the others, not to the end of the list.
  // Both were selected before, but afterwards the last one restored is current and has the focus
  // alone.
  m.undoStack()->undo();
  EXPECT_EQ(m.getShapeListRef(), all);
  EXPECT_EQ(m.curShape(), all[3]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i]->focused(), i == 3);

  m.clearFocus();
  const int before = m.undoStack()->index();
  m.rmShape();  // nothing selected: still a step
  EXPECT_EQ(m.undoStack()->index(), before + 1);
  EXPECT_EQ(m.getShapeListRef().size(), 5);
}

TEST_F(Manager, DefaultNamesCountTheSamePrefix) {
  draw(eModeLine, {{10, 10}, {100, 10}});
  draw(eModeHLine, {{10, 50}, {100, 50}});
  EXPECT_EQ(at(1)->name(), "L2");
  m.choseShape(0, false);
  m.rmShape();
  // One shape with the prefix L is left, the old L2, so the new number is 1 + 1 = 2.
  draw(eModeLine, {{10, 90}, {100, 90}});
  EXPECT_EQ(at(1)->name(), "L2");  // names are not unique after deletions
}

TEST_F(Manager, UndoneAdditionIsDroppedByTheNextDrawing) {
  draw(eModeLine, {{10, 10}, {100, 10}});
  m.undoStack()->undo();
  // Adding a command to a QUndoStack discards those that were undone, so the count is 1 and not 2,
  // and redo finds nothing.
  draw(eModeLine, {{10, 50}, {100, 50}});
  EXPECT_EQ(m.undoStack()->count(), 1);
  EXPECT_EQ(m.getShapeListRef().size(), 1);
  m.undoStack()->redo();  // nothing to redo
  EXPECT_EQ(m.getShapeListRef().size(), 1);
}

TEST_F(Manager, RowEditIsOneMacroAndUndoRestoresTheColour) {
  draw(eModeRect, {{10, 10}, {40, 30}});
  tagShapeItem row;
  // The row is filled from the shape first, so that the colour is the one value that differs when
  // it is written back.
  at(0)->getInfo(0, &row);
  row.lineColor = QColor("green");
  // The count before the edit is also the index of the next command, which is why it names the
  // macro in the checks below.
  const int before = m.undoStack()->count();
  m.updateShapeWithInfo(row);
  EXPECT_EQ(at(0)->color(), QColor("green"));
  EXPECT_EQ(m.undoStack()->count(), before + 1);
  EXPECT_EQ(m.undoStack()->text(before), "update info");
  EXPECT_EQ(m.undoStack()->command(before)->childCount(), 2);  // the colour and the points
  m.undoStack()->undo();
  EXPECT_EQ(at(0)->color(), QColor("blue"));
  EXPECT_EQ(at(0)->pts(), (QList<QPointF>{{10, 10}, {40, 30}}));

  // Calibrated rows carry units: the points go back to pixels.
  host.res = 2e6;
  host.unitValue = eUnitUm;
  // Read again after the calibration is set, because the earlier row was in pixels. At 2e6 pixels
  // per metre, 50 micrometres are 50e-6 * 2e6 = 100 pixels.
  at(0)->getInfo(0, &row);
  row.start = QPointF(50, 50);  // micrometres: 100 pixels
  m.updateShapeWithInfo(row);
  // The unchanged centre does not move the edited point away again.
  EXPECT_EQ(at(0)->getPt(0), QPointF(100, 100));
  at(0)->getInfo(0, &row);
  // Changing the centre moves the whole shape: 5 micrometres are 10 pixels, so x goes from 100 to
  // 110 and y stays.
  row.center += QPointF(5, 0);  // 10 pixels
  m.updateShapeWithInfo(row);
  EXPECT_EQ(at(0)->getPt(0), QPointF(110, 100));
}

TEST_F(Manager, ResizeByHandleAndLabelDragAreUndoable) {
  draw(eModeRect, {{500, 500}, {540, 530}});
  m.setMeasureMode(eModeSelect);
  RecordingDevice dev;
  {
    QPainter p(&dev);
    m.paint(p);  // builds the handles
  }
  // The press lands on the corner itself, so the handle is taken and point 1 alone follows the
  // mouse. Without the paint above there would be no handle to find.
  press({540, 530});
  m.mouseMove({560, 550});
  release({560, 550});
  EXPECT_EQ(at(0)->getPt(1), QPointF(560, 550));
  m.undoStack()->undo();
  EXPECT_EQ(at(0)->getPt(1), QPointF(540, 530));

  // Taken after the undo, because the label follows the rectangle and its place during the resize
  // would be out of date.
  const QPointF label = at(0)->getLabelUpdateRect().center();
  press(label);
  m.mouseMove(label + QPointF(5, -7));
  release(label + QPointF(5, -7));
  EXPECT_EQ(at(0)->labelDiff(), QPointF(5, -7));
  m.undoStack()->undo();
  EXPECT_EQ(at(0)->labelDiff(), QPointF(0, 0));
}

TEST_F(Manager, CalibrationLineAndScaleBar) {
  host.view = true;
  host.widthToImage = 1000;
  host.center = {500, 400};
  // The line spans six tenths of the view width around its centre: 1000 * 0.6 = 600, so it runs
  // from 500 - 300 = 200 to 500 + 300 = 800.
  m.enableCalibration(true);
  HvShape* cal = m.calibrationShape();
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->pts(), (QList<QPointF>{{200, 400}, {800, 400}}));
  EXPECT_EQ(m.curShape(), cal);
  // The spy is connected before the paint because painting is what reports the length. The small
  // image does not matter, as the value comes from the line's points.
  QSignalSpy spy(&m, &HvMeasureManager::calibrationLengthChanged);
  QImage img(100, 100, QImage::Format_RGB32);
  {
    QPainter p(&img);
    m.paint(p);
  }
  ASSERT_EQ(spy.count(), 1);
  EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 600);
  // A double click on it opens no dialog; it is never in the list.
  int edits = 0;
  host.rowEditor = [&](tagShapeItem&) { return ++edits, false; };
  QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(500, 400), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  m.mouseDoubleClick(&e, {500, 400});
  EXPECT_EQ(edits, 0);
  EXPECT_TRUE(m.getShapeListRef().isEmpty());
  m.enableCalibration(false);
  EXPECT_EQ(m.calibrationShape(), nullptr);

  host.res = 2e6;
  // At 2e6 pixels per metre, 100 micrometres are 200 pixels. The bar is placed at the middle of
  // the 1920 by 1080 image, not at the view centre used for the calibration line.
  m.setScaleBar(100, eUnitUm);
  ASSERT_EQ(m.getShapeListRef().size(), 1);
  auto* bar = static_cast<HvScaleBar*>(at(0));
  EXPECT_DOUBLE_EQ(bar->m_length, 200);
  EXPECT_EQ(bar->getPt(0), QPointF(960, 540));
  EXPECT_EQ(bar->name(), "S1");
}

TEST_F(Manager, DoubleClickAppliesTheDialogRow) {
  draw(eModeLine, {{10, 10}, {100, 10}});
  m.setMeasureMode(eModeSelect);
  host.rowEditor = [](tagShapeItem& row) {
    row.name = "edge";
    return true;
  };
  QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(50, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  m.mouseDoubleClick(&e, {50, 10});
  EXPECT_EQ(at(0)->name(), "edge");
}

TEST_F(Manager, CopiesAndRows) {
  draw(eModeCircle, {{100, 100}, {103, 104}});
  QList<HvShape*> copies;
  // Fills the list with separate copies that belong to the caller, hence the qDeleteAll below. The
  // circle's radius is the 3-4-5 distance 5, so its diameter is 10.
  m.getShapeList(copies);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_NE(copies[0], at(0));
  EXPECT_DOUBLE_EQ(copies[0]->getDiameter(), 10);
  qDeleteAll(copies);
  QList<tagShapeItem> rows;
  m.getShapeItemList(rows);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_DOUBLE_EQ(rows[0].diameter, 10);
}
