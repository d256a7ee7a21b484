/*
 * Turns mouse input, nudges and edited rows into changes to a list of measurement shapes, and
 * posts a message for the view after them. Public setters push an undo command when a value
 * differs, while the underscored methods change a shape or the list directly. Drawing and dragging
 * write to the shapes live: the first click pushes the new shape, and releasing a drag pushes the
 * final points as one undo step. A shape can be in the list, held by commands, or both, and is
 * deleted once neither needs it. The calibration shape stays outside the list and the undo stack.
 */
#include "measure_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>
#include <cmath>

#include "measure_commands.h"
#include "measure_host.h"
#include "shape_factory.h"
#include "shapes.h"
#include "vocabulary.h"

namespace {
// Cursor kinds posted with message 2: 1 with a picture number, 2 with a Qt cursor shape.
constexpr int kCursorPicture = 1, kCursorQt = 2;
constexpr int kPicArrow = 3, kPicMove = 4, kPicLabel = 5;
}  // namespace

HvMeasureManager::HvMeasureManager() : m_pUndoStack(new QUndoStack(this)) {}

HvMeasureManager::~HvMeasureManager() {
  // While this is set releaseShapes returns at once, so clearing the stack neither deletes shapes
  // nor changes m_held during the loop below.
  m_dying = true;
  // Commands first: they release what they hold; the list's shapes are then deleted here.
  m_pUndoStack->clear();
  // Held shapes outside the list, such as removed ones kept for undo, are deleted here, and listed
  // ones by the loop after it. The two groups don't overlap, so each shape is deleted once.
  for (auto it = m_held.begin(); it != m_held.end(); ++it)
    if (!m_shapes.contains(it.key())) delete it.key();
  m_held.clear();
  for (int i = static_cast<int>(m_shapes.size()) - 1; i >= 0; --i) delete m_shapes[i];
  delete m_pCalibShape;
}

// Counts holders per shape: one held twice has a count of 2 and needs two releases.
void HvMeasureManager::holdShapes(const QList<HvShape*>& shapes) {
  for (HvShape* s : shapes) ++m_held[s];
}

// Drops one hold per shape. At zero the shape is deleted unless the list still has it, and
// m_pCurShape is cleared first so that it can't dangle.
void HvMeasureManager::releaseShapes(const QList<HvShape*>& shapes) {
  if (m_dying) return;
  for (HvShape* s : shapes) {
    auto it = m_held.find(s);
    if (it == m_held.end()) continue;
    if (--it.value() > 0) continue;
    m_held.erase(it);
    // A shape the list still has belongs to the list.
    if (!m_shapes.contains(s)) {
      if (m_pCurShape == s) m_pCurShape = nullptr;
      delete s;
    }
  }
}

// QUndoStack::push runs the command's redo at once and deletes commands that had been undone, so
// the change is already made when this returns.
void HvMeasureManager::push(HvCommand* c) { m_pUndoStack->push(c); }

// Number of clicks that complete a shape. A result of 0 never matches the click count, which is at
// least 2 when it is compared.
int HvMeasureManager::pointsOfMode(int mode) {
  switch (mode) {
    case eModeRect:
    case eModeEllipse:
    case eModeHLine:
    case eModeVLine:
    case eModeLine:
    case eModeArrow:
    case eModeCircle:
    case eMode2PtCircle:
    case eModeText:
      return 2;
    case eModePoint:
      return 1;
    case eModeAngle:
    case eMode3PtCircle:
    case eModeAnnulus:
    case eModeArc:
    case eModeVertical:
      return 3;
    case eMode4PtAngle:
    case eModeParallel:
    case eModeTwoCircles:
    case eMode4PtVertical:
      return 4;
    case eMode3PtTwoCircles:
      return 6;
    case eModeTwoParallels:
      return 8;
    default:
      return 0;  // polygon and curve end otherwise
  }
}

// Maps a drawing mode to the shape type it creates. The -1 for other modes doubles as the test for
// "this mode draws nothing".
int HvMeasureManager::typeOfMode(int mode) {
  switch (mode) {
    case eModeRect:
      return eRect;
    case eModeEllipse:
      return eEllipse;
    case eModePolygon:
      return ePolygon;
    case eModeCurve:
      return eCurve;
    case eModeHLine:
      return eHLine;
    case eModeVLine:
      return eVLine;
    case eModeLine:
      return eArbLine;
    case eModeArrow:
      return eArrow;
    case eModePoint:
      return ePoint;
    case eModeAngle:
      return eAngle;
    case eMode4PtAngle:
      return e4PtAngle;
    case eModeParallel:
      return eParallel;
    case eModeTwoParallels:
      return eTwoParallels;
    case eModeCircle:
      return eCircle;
    case eMode2PtCircle:
      return e2PtCircle;
    case eMode3PtCircle:
      return e3PtCircle;
    case eModeAnnulus:
      return eAnnulus;
    case eModeTwoCircles:
      return eTwoCircles;
    case eMode3PtTwoCircles:
      return e3PtTwoCircles;
    case eModeArc:
      return eArc;
    case eModeText:
      return eText;
    case eModeVertical:
      return eVertical;
    case eMode4PtVertical:
      return e4PtVertical;
    default:
      return -1;
  }
}

// Makes one shape, or none, both current and focused. It posts nothing; its callers post
// eMsgCurrent afterwards.
void HvMeasureManager::focusOnly(HvShape* s) {
  clearFocus();
  m_pCurShape = s;
  if (s) s->setFocus(true);
}

// The calibration shape wins over listed ones, and among those the earliest in the list wins. A
// hit on a label counts as a hit on its shape.
HvShape* HvMeasureManager::shapeAt(const QPointF& p) {
  if (m_pCalibShape && m_pCalibShape->isMoved(p)) return m_pCalibShape;
  for (HvShape* s : m_shapes)
    if (s->isMoved(p) || s->isLabelMoved(p)) return s;
  return nullptr;
}

void HvMeasureManager::mousePress(QMouseEvent* event, const QPointF& p) {
  // A missing event is treated as a left press.
  const Qt::MouseButton button = event ? event->button() : Qt::LeftButton;
  if (button == Qt::LeftButton && m_mode == eModeSelect) {
    // Handles of the current shape come before the hit test, so a handle can be grabbed even where
    // another shape lies under it.
    if (m_pCurShape && m_pCurShape->isResized(p)) {
      m_bResizing = true;
      m_handleIndex = m_pCurShape->getResizeHandleIndex(p);
      // mouseMove writes straight into the shape, so the points are saved before the drag begins.
      m_pCurShape->backupPts();
    } else {
      HvShape* found = shapeAt(p);
      // Bit 0 of g_iMulti adds the hit shape to the focused ones instead of replacing them. The
      // calibration shape isn't in the list, so hitting it leaves the current shape as it is.
      if ((g_iMulti & 1) && found) {
        HvShape* cur = m_shapes.contains(found) ? found : m_pCurShape;
        m_pCurShape = cur;
        if (cur) cur->setFocus(true);
        post(eMsgRepaint);
        post(eMsgJoined, indexOf(cur));
      } else if (!found) {
        focusOnly(nullptr);
        post(eMsgCurrent);
      } else if (found != m_pCurShape) {
        focusOnly(found);
        post(eMsgCurrent);
      }
      if (found) {
        for (HvShape* s : m_shapes)
          if (s->isLabelMoved(p)) {
            m_bLabelMoving = true;
            m_oldLabelDiff = found->labelDiff();
            break;
          }
        // A body under the cursor starts a move of all movable shapes, which is why each of them
        // is backed up and not just the one that was hit.
        bool body = m_pCalibShape && m_pCalibShape->isMoved(p);
        for (HvShape* s : m_shapes) body = body || s->isMoved(p);
        if (body) {
          m_bMoving = true;
          for (HvShape* s : m_shapes)
            if (s->movable()) s->backupPts();
        }
      }
    }
    m_pressPt = m_lastPt = p;
    return;
  }
  if (button == Qt::LeftButton) {
    const int type = typeOfMode(m_mode);
    if (type < 0) return;
    // A point is complete with one click, so its position is set before the push and no drawing
    // state begins.
    if (m_mode == eModePoint) {
      HvShape* s = HvShapeFactory::createShape(type);
      _setPt(s, 0, p);
      push(new AddShapeCommand(this, s));
      return;
    }
    if (!m_drawState) {
      HvShape* s = HvShapeFactory::createShape(type);
      // The first click fixes point 0 and adds the shape right away. m_ptCount is now the index of
      // the next point, which mouseMove keeps at the cursor until the next click fixes it.
      s->setPt(0, p);
      m_ptCount = 1;
      m_drawState = 1;
      push(new AddShapeCommand(this, s));
      return;
    }
    // A curve collects its points in mouseMove and ends in mouseRelease.
    if (m_mode == eModeCurve) return;
    if (!m_pCurShape) return;
    _setPt(m_pCurShape, m_ptCount, p);
    ++m_ptCount;
    // A three-point angle takes clicks at indexes 0, 1 and 2; after the third m_ptCount is 3 and
    // drawing ends. A polygon has no fixed count and ends with a right click.
    if (m_mode != eModePolygon && m_ptCount == pointsOfMode(m_mode)) {
      if (m_mode == eModeText) {
        QString text;
        // The text is asked for once the box is drawn. Cancelling undoes the latest command, the
        // one that added the box.
        if (measureHost().askText(text))
          _setText(m_pCurShape, text);
        else
          m_pUndoStack->undo();
      }
      m_drawState = 0;
      m_ptCount = 0;
    }
    return;
  }
  if (button == Qt::RightButton) {
    // The polygon is finished by taking off its last point, the one that has been following the
    // cursor.
    if (m_mode == eModePolygon && m_drawState && m_pCurShape) {
      m_ptCount = 0;
      m_pCurShape->popBackPt();
      post(eMsgRepaint);
      m_drawState = 0;
    } else if (m_mode == eModeSelect) {
      focusOnly(nullptr);
      // The next branch handles a half-drawn shape of another kind: its add command is undone but
      // the mode stays. A right click with nothing in progress then returns to select mode.
      post(eMsgCurrent);
    } else if (typeOfMode(m_mode) >= 0 && m_mode != eModePoint && m_drawState && m_pCurShape) {
      m_pUndoStack->undo();
      m_drawState = 0;
      m_ptCount = 0;
    } else {
      m_ptCount = 0;
      m_drawState = 0;
      m_mode = eModeSelect;
      post(eMsgSelectMode);
    }
  }
}

void HvMeasureManager::mouseMove(const QPointF& p) {
  setMeasureCursor(p);
  // This also applies while drawing: without a movable current shape nothing follows the cursor.
  if (!m_pCurShape || !m_pCurShape->movable()) return;
  // Set only on movement, so a plain click on a shape leaves no undo step behind at release.
  m_bDragged = m_bMoving || m_bResizing;
  m_bLabelDragged = m_bLabelMoving;
  if (m_mode != eModeSelect) {
    if (!m_drawState || typeOfMode(m_mode) < 0 || m_mode == eModePoint) return;
    _setPt(m_pCurShape, m_ptCount, p);
    // For a curve each move advances the index, so the next one writes a new point instead of
    // replacing this one.
    if (m_mode == eModeCurve) ++m_ptCount;
    return;
  }
  if (m_bLabelMoving) {
    m_pCurShape->setLabelDiff(m_pCurShape->labelDiff() + (p - m_lastPt));
    m_lastPt = p;
    m_pCurShape->adjustLabel();
    post(eMsgRepaint);
  } else if (m_bMoving) {
    // The difference is taken from the previous event, as m_pressPt moves along: pressing at x 10
    // and moving to 13 and then 15 shifts by 3 and then 2, 5 in all.
    const QPointF d = p - m_pressPt;
    m_pressPt = p;
    if (m_pCalibShape && m_pCalibShape->movable()) {
      m_pCalibShape->moveDiff(d);
      post(eMsgRepaint);
    }
    for (HvShape* s : m_shapes)
      if (s->movable()) {
        s->moveDiff(d);
        post(eMsgRepaint);
      }
  } else if (m_bResizing) {
    // Shapes spanned by two corners have eight handles and go through _resize. For the types in
    // the default case the handle index is the index of the point itself.
    switch (m_pCurShape->type()) {
      case eRect:
      case eEllipse:
      case eText:
        _resize(m_pCurShape, m_handleIndex, p);
        break;
      case ePoint:
      case eCurve:
      case eCrossHLine:
      case eCrossVLine:
        break;
      default:
        _setPt(m_pCurShape, m_handleIndex, p);
        break;
    }
  }
}

void HvMeasureManager::mouseRelease(QMouseEvent* /*event*/, const QPointF& p) {
  if (m_mode == eModeCurve) {
    m_drawState = 0;
    m_ptCount = 0;
  } else if (m_mode == eModeSelect) {
    if (m_bMoving) {
      for (HvShape* s : m_shapes)
        if (s->movable()) s->setRegionDirty();
      if (m_pCalibShape && m_pCalibShape->movable()) m_pCalibShape->setRegionDirty();
    }
    if (m_pCurShape && m_bDragged) {
      if (m_pCalibShape) {
        for (int i = 0; i < m_pCalibShape->ptCount(); ++i) m_pCalibShape->setPt(i, m_pCalibShape->getPt(i));
        if (m_pCalibShape->movable()) m_pCalibShape->setRegionDirty();
        post(eMsgRepaint);
      }
      // The macro is opened by the first shape that needs it, so a drag without listed shapes
      // leaves no empty undo step, and moving several shapes is undone in one go.
      bool begun = false;
      auto step = [&](HvShape* s) {
        if (!begun) m_pUndoStack->beginMacro("update pts");
        begun = true;
        s->setRegionDirty();
        setPts(s, s->pts());
      };
      // The calibration shape can be current while it is resized, but it isn't in the list and
      // gets no command.
      if (m_bResizing && m_shapes.contains(m_pCurShape)) step(m_pCurShape);
      if (m_bMoving)
        for (HvShape* s : m_shapes)
          if (s->movable()) step(s);
      if (begun) m_pUndoStack->endMacro();
    }
    // The label already sits at its new place; the command records that offset for undo.
    if (m_pCurShape && m_bLabelDragged && m_shapes.contains(m_pCurShape))
      push(new SetLabelDiffCommand(this, m_pCurShape, m_pCurShape->labelDiff()));
    m_oldLabelDiff = QPointF();
    m_bMoving = m_bResizing = m_bLabelMoving = false;
    m_bDragged = m_bLabelDragged = false;
    m_handleIndex = -1;
  }
  setMeasureCursor(p);
  updateProfile();
}

void HvMeasureManager::mouseDoubleClick(QMouseEvent* /*event*/, const QPointF& p) {
  if (m_mode != eModeSelect) return;
  clearFocus();
  HvShape* s = shapeAt(p);
  // The calibration shape has no row in the list to edit.
  if (!s || s == m_pCalibShape) return;
  tagShapeItem row;
  s->getInfo(indexOf(s), &row);
  if (measureHost().editShapeItem(row)) updateShapeWithInfo(row);
}

void HvMeasureManager::paint(QPainter& painter) {
  if (m_pCalibShape) {
    // Painted first, so listed shapes lie on top of it. Its length is sent out with each paint,
    // which keeps a display current during a drag.
    m_pCalibShape->paintShape(painter);
    emit calibrationLengthChanged(m_pCalibShape->getLength());
  }
  for (HvShape* s : m_shapes) s->paintShape(painter);
}

void HvMeasureManager::setMeasureMode(int mode) {
  m_mode = mode;
  m_ptCount = 0;
  m_drawState = 0;
  if (mode == eModeSelect) post(eMsgSelectMode);
}

void HvMeasureManager::move(int direction, int step) {
  QPointF d;
  switch (direction) {
    case eDirLeft:
      d = QPointF(-step, 0);
      break;
    case eDirRight:
      d = QPointF(step, 0);
      break;
    case eDirUp:
      d = QPointF(0, -step);
      break;
    case eDirDown:
      d = QPointF(0, step);
      break;
    default:
      return;
  }
  // As in mouseRelease, all shapes of one nudge share a macro that is opened only if something is
  // movable.
  bool begun = false;
  for (HvShape* s : m_shapes) {
    if (!s->movable()) continue;
    if (!begun) m_pUndoStack->beginMacro("update pts");
    begun = true;
    // The backup has to come before moveDiff, while the old points are still there.
    s->backupPts();
    s->moveDiff(d);
    s->setRegionDirty();
    post(eMsgRepaint);
    setPts(s, s->pts());
  }
  if (begun) m_pUndoStack->endMacro();
}

void HvMeasureManager::rmShape() {
  QList<HvShape*> shapes;
  QList<int> indexes;
  // Indexes are gathered in ascending order, which _rmShape(QList<int>) needs because it removes
  // from the back.
  for (int i = 0; i < m_shapes.size(); ++i)
    if (m_shapes[i]->focused()) {
      shapes << m_shapes[i];
      indexes << i;
    }
  push(new RemoveShapeCommand(this, shapes, indexes));
}

void HvMeasureManager::rmAllShapes() {
  if (!m_shapes.isEmpty()) push(new RemoveAllShapesCommand(this, m_shapes));
}

void HvMeasureManager::reSetMMager() {
  rmAllShapes();
  // Clearing the stack after the removal means that it can't be undone.
  m_pUndoStack->clear();
}

// Empties everything without an undo step. Shapes that commands still hold are not deleted here
// but when their last hold is released.
void HvMeasureManager::rmAllObjects() {
  m_pCurShape = nullptr;
  delete m_pCalibShape;
  m_pCalibShape = nullptr;
  const QList<HvShape*> old = m_shapes;
  m_shapes.clear();
  for (HvShape* s : old)
    if (!m_held.contains(s)) delete s;
  post(eMsgRepaint);
}

// Replaces the whole list and takes over the given pointers; an empty list changes nothing. Old
// shapes that commands hold stay alive for undo.
void HvMeasureManager::addExifShapes(const QList<HvShape*>& shapes) {
  if (shapes.isEmpty()) return;
  for (HvShape* s : m_shapes)
    if (!m_held.contains(s)) delete s;
  // The layer keeps no names: read shapes are named as if drawn in their order.
  m_shapes.clear();
  for (HvShape* s : shapes) {
    // The name is assigned before the shape is appended, so it counts just the ones before it: two
    // unnamed shapes of one type get the numbers 1 and 2.
    if (s->name().isEmpty()) s->setName(assignDftName(s->type()));
    m_shapes.append(s);
  }
  for (int i = 0; i < m_shapes.size(); ++i) post(eMsgAdded, i);
  // The old current shape may have been deleted above, and a null also keeps setCurShape from
  // returning early.
  m_pCurShape = nullptr;
  setCurShape(m_shapes.last());
}

void HvMeasureManager::setCurShape(HvShape* s) {
  if (s) {
    if (s == m_pCurShape) return;
    focusOnly(s);
  } else {
    focusOnly(nullptr);
  }
  post(eMsgCurrent);
}

void HvMeasureManager::choseShape(const int& index, const bool& keep) {
  if (!keep) clearFocus();
  // An index outside the list falls back to the current shape.
  HvShape* s = index >= 0 && index < m_shapes.size() ? m_shapes[index] : m_pCurShape;
  m_pCurShape = s;
  if (s) s->setFocus(true);
  post(eMsgRepaint);
}

// Focuses an inclusive range in either direction: from 5 to 2 covers 2, 3, 4 and 5. A negative end
// only clears the focus. The current shape stays the same.
void HvMeasureManager::choseShape(const int& from, const int& to) {
  clearFocus();
  if (from >= 0 && to >= 0)
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) {
      HvShape* s = i < m_shapes.size() ? m_shapes[i] : m_pCurShape;
      if (s) s->setFocus(true);
    }
  post(eMsgRepaint);
}

void HvMeasureManager::clearFocus() {
  for (HvShape* s : m_shapes) s->setFocus(false);
  if (m_pCalibShape) m_pCalibShape->setFocus(false);
}

void HvMeasureManager::updateShapeWithInfo(const tagShapeItem& row) {
  if (row.index < 0 || row.index >= m_shapes.size()) return;
  HvShape* s = m_shapes[row.index];
  if (s != m_pCurShape) {
    focusOnly(s);
    post(eMsgCurrent);
  }
  // Groups the commands of the changed fields, so one undo takes back the edit of the row.
  m_pUndoStack->beginMacro("update info");
  setVisible(s, row.visible);
  setLock(s, row.lock);
  setName(s, row.name);
  s->setShowLabel(row.showLabel);
  setWidth(s, row.lineWidth);
  setColor(s, row.lineColor);
  setStyle(s, row.lineStyle);
  setText(s, row.text);
  // Row coordinates are shape coordinates times this ratio. At a ratio of 2 a centre of (10, 10)
  // reads (20, 20), and editing it to (24, 20) moves the shape by (2, 0).
  const double r = currentPixelRatio();
  s->backupPts();
  // Only a centre the user changed moves the shape; the unchanged one would undo an edit of its points.
  const QPointF oldCentre = s->getCenterPt() * r;
  const bool centreEdited =
      std::fabs(row.center.x() - oldCentre.x()) > 1e-9 || std::fabs(row.center.y() - oldCentre.y()) > 1e-9;
  // A null start or end means that the row carries no end points to apply.
  if (!row.start.isNull() && !row.end.isNull()) {
    _setPt(s, 0, row.start / r);
    _setPt(s, 1, row.end / r);
  }
  if (!row.center.isNull() && centreEdited) {
    // The shift is measured from the centre after the end points were set, so if both were edited
    // the shape takes its new ends and then moves to the requested centre.
    s->moveDiff(row.center / r - s->getCenterPt());
    post(eMsgRepaint);
  }
  setPts(s, s->pts());
  m_pUndoStack->endMacro();
}

void HvMeasureManager::hFlip() {
  for (HvShape* s : m_shapes) s->hFlip();
  if (m_pCalibShape) m_pCalibShape->hFlip();
  post(eMsgRepaint);
}

void HvMeasureManager::vFlip() {
  for (HvShape* s : m_shapes) s->vFlip();
  if (m_pCalibShape) m_pCalibShape->vFlip();
  post(eMsgRepaint);
}

void HvMeasureManager::rescale(double sx, double sy) {
  // Written as !(sx > 0) so that NaN is refused along with zero and negative factors.
  if (!(sx > 0) || !(sy > 0) || (sx == 1 && sy == 1)) return;
  for (HvShape* s : m_shapes) s->rescale(sx, sy);
  if (m_pCalibShape) m_pCalibShape->rescale(sx, sy);
  post(eMsgRepaint);
}

void HvMeasureManager::setScaleBar(float length, int unit) {
  auto* bar = new HvScaleBar();
  const double res = measureHost().resolution();
  // Without a resolution the length is in pixels.
  const double ratio = res > 0 ? px2UnitRatio(res, unit) : 1.0;
  // The ratio is units per pixel, so a length of 50 at 0.5 units per pixel gives a bar of 100
  // pixels.
  bar->m_length = static_cast<double>(length) / ratio;
  bar->setPt(0, QPointF(HvShape::m_fW / 2, HvShape::m_fH / 2));
  push(new AddShapeCommand(this, bar));
}

void HvMeasureManager::enableCalibration(bool on) {
  if (on) {
    // Calling this again with the shape present puts it back in the middle of the view.
    if (!m_pCalibShape) m_pCalibShape = new HvCalibrationShape();
    const MeasureHost& h = measureHost();
    // Half the length: a view 1000 image pixels wide gives 300 to each side, a line of 600.
    const double w = std::trunc(0.3 * h.viewWidthToImage());
    const QPointF c = h.viewCenterToImage();
    m_pCalibShape->setPt(0, QPointF(c.x() - w, c.y()));
    m_pCalibShape->setPt(1, QPointF(c.x() + w, c.y()));
    if (m_pCurShape != m_pCalibShape) {
      focusOnly(m_pCalibShape);
      post(eMsgCurrent);
    }
  } else {
    delete m_pCalibShape;
    // The pointer must be null before focusOnly, because clearFocus would otherwise call into the
    // deleted shape.
    m_pCalibShape = nullptr;
    focusOnly(nullptr);
    post(eMsgCurrent);
  }
}

void HvMeasureManager::updateProfile() {
  // The type range depends on the enum order from eHLine to eArrow. For other shapes, or none, two
  // null points are sent.
  if (m_pCurShape && m_pCurShape->type() >= eHLine && m_pCurShape->type() <= eArrow)
    emit postProfileMsg(m_pCurShape->getPt(0), m_pCurShape->getPt(1));
  else
    emit postProfileMsg(QPointF(), QPointF());
}

void HvMeasureManager::updateAll() { post(eMsgRepaint, 0); }

// Fills the list with clones that the caller has to delete; a shape that can't be cloned is left
// out.
void HvMeasureManager::getShapeList(QList<HvShape*>& out) const {
  out.clear();
  for (HvShape* s : m_shapes)
    if (HvShape* c = HvShapeFactory::cloneShape(s)) out << c;
}

void HvMeasureManager::getShapeItemList(QList<tagShapeItem>& out) const {
  out.clear();
  for (int i = 0; i < m_shapes.size(); ++i) {
    tagShapeItem row;
    m_shapes[i]->getInfo(i, &row);
    out << row;
  }
}

// This and the setters below push only a real change, so applying an unchanged row adds no steps
// for these fields. setPts doesn't compare, since its callers here have already moved the points.
void HvMeasureManager::setVisible(HvShape* s, const bool& v) {
  if (s && s->visible() != v) push(new SetVisibleCommand(this, s, v));
}
void HvMeasureManager::setLock(HvShape* s, const bool& v) {
  if (s && s->locked() != v) push(new SetLockCommand(this, s, v));
}
void HvMeasureManager::setName(HvShape* s, const QString& v) {
  if (s && s->name() != v) push(new SetNameCommand(this, s, v));
}
void HvMeasureManager::setColor(HvShape* s, const QColor& v) {
  if (s && s->color() != v) push(new SetColorCommand(this, s, v));
}
void HvMeasureManager::setWidth(HvShape* s, const int& v) {
  if (s && s->width() != v) push(new SetWidthCommand(this, s, v));
}
void HvMeasureManager::setStyle(HvShape* s, const int& v) {
  if (s && s->style() != v) push(new SetStyleCommand(this, s, v));
}
void HvMeasureManager::setText(HvShape* s, const QString& v) {
  if (s && s->getText() != v) push(new SetTextCommand(this, s, v));
}
void HvMeasureManager::setPts(HvShape* s, const QList<QPointF>& v) {
  if (s) push(new SetPtsCommand(this, s, v));
}

// Inserts at a valid index and appends otherwise. A shape that already has a name keeps it when it
// is added again.
void HvMeasureManager::_addShape(HvShape* s, int index) {
  if (!s) return;
  if (s->name().isEmpty()) s->setName(assignDftName(s->type()));
  if (index >= 0 && index < m_shapes.size()) {
    m_shapes.insert(index, s);
  } else {
    m_shapes.append(s);
    index = static_cast<int>(m_shapes.size()) - 1;
  }
  // Forces setCurShape to focus and announce the shape even if it was current before.
  m_pCurShape = nullptr;
  setCurShape(s);
  post(eMsgAdded, index);
}

// Takes the shape out of the list without deleting it, then makes the last remaining shape
// current. The index is looked up first because it is gone after the removal.
void HvMeasureManager::_rmShape(HvShape* s) {
  if (!s) return;
  const int index = indexOf(s);
  m_shapes.removeAll(s);
  post(eMsgRemoved, index);
  if (m_pCurShape == s) m_pCurShape = nullptr;
  setCurShape(m_shapes.isEmpty() ? nullptr : m_shapes.last());
  post(eMsgRepaint);
}

void HvMeasureManager::_rmShape(QList<int> indexes) {
  if (indexes.isEmpty()) return;
  // Going from the back keeps the smaller indexes valid: for {1, 3}, removing 3 first leaves 1 in
  // place. The posted indexes suit a receiver that removes its rows one by one.
  for (int i = static_cast<int>(indexes.size()) - 1; i >= 0; --i) {
    const int index = indexes[i];
    if (index < 0 || index >= m_shapes.size()) continue;
    if (m_pCurShape == m_shapes[index]) m_pCurShape = nullptr;
    m_shapes.removeAt(index);
    post(eMsgRemoved, index);
  }
  setCurShape(m_shapes.isEmpty() ? nullptr : m_shapes.last());
  post(eMsgRepaint);
}

void HvMeasureManager::_addAllShapes(const QList<HvShape*>& shapes) { addExifShapes(shapes); }

void HvMeasureManager::_rmAllShapes() {
  m_shapes.clear();
  focusOnly(nullptr);
  post(eMsgCurrent);
  // Index -1 stands for the whole list instead of a single row.
  post(eMsgRemoved, -1);
  post(eMsgRepaint);
}

// These direct counterparts of the setters change the shape and ask for a repaint without pushing
// a command, so calling one alone leaves nothing to undo.
void HvMeasureManager::_setVisible(HvShape* s, const bool& v) {
  if (!s) return;
  s->setVisible(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setLock(HvShape* s, const bool& v) {
  if (!s) return;
  s->setLock(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setName(HvShape* s, const QString& v) {
  if (!s) return;
  s->setName(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setColor(HvShape* s, const QColor& v) {
  if (!s) return;
  s->setColor(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setWidth(HvShape* s, const int& v) {
  if (!s) return;
  s->setWidth(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setLabelDiff(HvShape* s, const QPointF& v) {
  if (!s) return;
  s->setLabelDiff(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setStyle(HvShape* s, const int& v) {
  if (!s || s->style() == v) return;
  s->setStyle(v);
  post(eMsgRepaint);
}
void HvMeasureManager::_setText(HvShape* s, const QString& v) {
  if (!s || s->getText() == v) return;
  s->setText(v);
  post(eMsgRepaint);
}

void HvMeasureManager::_setPts(HvShape* s, const QList<QPointF>& v) {
  if (!s) return;
  // Points beyond the length of v keep their positions.
  for (int i = 0; i < v.size(); ++i) s->setPt(i, v[i]);
  if (s->movable()) s->setRegionDirty();
  post(eMsgRepaint);
}

void HvMeasureManager::_setPt(HvShape* s, int n, const QPointF& p) {
  if (!s) return;
  if (n >= 0 && n < s->ptCount()) {
    const QPointF q = s->getPt(n);
    // A point that hasn't moved triggers no repaint. An index past the current points skips this
    // test and goes straight to setPt.
    if (std::fabs(q.x() - p.x()) <= 1e-12 && std::fabs(q.y() - p.y()) <= 1e-12) return;
  }
  s->setPt(n, p);
  s->adjustLabel();
  post(eMsgRepaint);
}

// Handles 0 and 7 are the two defining corners, 2 and 5 the mixed ones, and the rest move one
// side. With a (0, 0), b (10, 10) and handle 5 dragged to (12, -3), a becomes (0, -3) and b (12,
// 10). The corners may pass each other; they aren't sorted.
void HvMeasureManager::_resize(HvShape* s, int h, const QPointF& p) {
  if (!s) return;
  QPointF a = s->getPt(0), b = s->getPt(1);
  switch (h) {
    case 0:
      a = p;
      break;
    case 1:
      a.setX(p.x());
      break;
    case 2:
      a.setX(p.x()), b.setY(p.y());
      break;
    case 3:
      a.setY(p.y());
      break;
    case 4:
      b.setY(p.y());
      break;
    case 5:
      a.setY(p.y()), b.setX(p.x());
      break;
    case 6:
      b.setX(p.x());
      break;
    case 7:
      b = p;
      break;
    default:
      return;
  }
  s->setPt(0, a);
  s->setPt(1, b);
  s->adjustLabel();
  post(eMsgRepaint);
}

// Counts by short name rather than by type, so types sharing a prefix share one numbering. The
// number is the count plus one, so it can occur again after a removal.
QString HvMeasureManager::assignDftName(int type) const {
  const QString prefix = typeToShortString(type);
  int n = 1;
  for (HvShape* s : m_shapes)
    if (typeToShortString(s->type()) == prefix) ++n;
  return QString("%1%2").arg(prefix).arg(n);
}

void HvMeasureManager::setMeasureCursor(const QPointF& p) {
  if (m_mode != eModeSelect) {
    post(eMsgCursor, kCursorQt, Qt::CrossCursor);
    return;
  }
  // The order of the tests mirrors mousePress: handles first, then labels, then bodies, so the
  // cursor announces what a press would grab.
  if (!m_bLabelMoving && !m_bMoving && ((m_pCurShape && m_pCurShape->isResized(p)) || m_bResizing)) {
    post(eMsgCursor, kCursorQt, m_pCurShape ? getCursor(m_pCurShape, p) : Qt::SizeAllCursor);
    return;
  }
  if (m_bResizing) {
    post(eMsgCursor, kCursorPicture, kPicArrow);
    return;
  }
  if (!m_bMoving) {
    bool label = m_bLabelMoving;
    for (HvShape* s : m_shapes) label = label || s->isLabelMoved(p);
    if (label) {
      post(eMsgCursor, kCursorPicture, kPicLabel);
      return;
    }
  }
  if (m_bLabelMoving) {
    post(eMsgCursor, kCursorPicture, kPicArrow);
    return;
  }
  bool body = m_bMoving || (m_pCalibShape && m_pCalibShape->isMoved(p));
  for (HvShape* s : m_shapes) body = body || s->isMoved(p);
  post(eMsgCursor, kCursorPicture, body ? kPicMove : kPicArrow);
}

int HvMeasureManager::getCursor(HvShape* s, const QPointF& p) const {
  const int t = s->type();
  if (t != eRect && t != eEllipse && t != eText) return Qt::SizeAllCursor;
  const QPointF p0 = s->getPt(0), p1 = s->getPt(1);
  // Positive when the corners lie top left and bottom right, in either order: (0, 0) and (10, 10)
  // give 100. For (10, 0) and (0, 10) it is -100, the box is mirrored, and the two diagonal
  // cursors swap.
  const double sign = (p0.y() - p1.y()) * (p0.x() - p1.x());
  const int fdiag = sign >= 0 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  const int bdiag = sign >= 0 ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
  switch (s->getResizeHandleIndex(p)) {
    case 0:
    case 7:
      return fdiag;
    case 2:
    case 5:
      return bdiag;
    case 1:
    case 6:
      return Qt::SizeHorCursor;
    case 3:
    case 4:
      return Qt::SizeVerCursor;
    default:
      return Qt::SizeAllCursor;
  }
}
