/*
 * Keeps one frame and its measurement shapes, maps widget positions to image pixels, paints both
 * and saves them. A new frame size goes through setInitSize, which resets the centre and offset
 * and rewrites static sizes that all canvases share. Painting and mouse mapping use the same
 * centre, offset and scale, so a change to one transform must be mirrored in the other. Mouse
 * input goes either to a region overlay, on a live canvas only, or to the measure manager, which
 * answers with messages that repaint or change the cursor.
 */
#include "hv_widget.h"

#include <QAction>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QUndoStack>

#include <cstring>

#include "exiv2_manager.h"
#include "fits.h"
#include "image_save.h"
#include "hvshape.h"
#include "map_loader.h"
#include "measure_manager.h"

namespace {
const QColor kCanvasGrey(171, 171, 171);

// Text after the last dot, without the dot and in its original case: "a.b.png" gives "png", a path
// without a dot gives an empty string.
QString suffixOf(const QString& path) {
  const int dot = path.lastIndexOf('.');
  return dot < 0 ? QString() : path.mid(dot + 1);
}
}  // namespace

HvWidget::HvWidget(QWidget* parent) : QWidget(parent), manager(new HvMeasureManager) {
  // Without tracking, Qt sends move events only while a button is held, and hovering could not
  // focus a region or change the cursor.
  setMouseTracking(true);
  setAutoFillBackground(false);
  connect(manager, &HvMeasureManager::postMeasureMsg, this, &HvWidget::onRecvMeasureMsg);
  connect(manager, &HvMeasureManager::postProfileMsg, this, &HvWidget::onRecvProfileMsg);
  QAction* undo = manager->undoStack()->createUndoAction(this, QString());
  undo->setShortcut(QKeySequence("Ctrl+Z"));
  QAction* redo = manager->undoStack()->createRedoAction(this, QString());
  redo->setShortcut(QKeySequence("Ctrl+Shift+Z"));
  addAction(undo);
  addAction(redo);
}

// The manager is created without a parent, so Qt would not delete it with the widget.
HvWidget::~HvWidget() { delete manager; }

// Inverse of the transform in paintEvent. With a widget 801 wide, an image 1920 wide, scale 2 and
// no offset, x = 500 gives 959 + (500 - 400) / 2 = 1009. The offset counts in image pixels, not
// screen pixels.
QPointF HvWidget::mapToImageCoord(const QPointF& p) const {
  const QPoint cw((width() - 1) / 2, (height() - 1) / 2);
  double x = centre.x() + offset.x() + (p.x() - cw.x()) / scale;
  double y = centre.y() + offset.y() + (p.y() - cw.y()) / scale;
  // The upper bound is the width or height itself, one past the last pixel, so a result used as a
  // pixel index needs its own check, as getImageValue does.
  x = qMin(qMax(x, 0.0), HvShape::m_fW);
  y = qMin(qMax(y, 0.0), HvShape::m_fH);
  return QPointF(qRound(x), qRound(y));
}

void HvWidget::resetMManager() {
  // The shapes' image size is shared by every tab; the current tab makes it its own.
  if (qRound(HvShape::m_fW) != size_.width() || qRound(HvShape::m_fH) != size_.height()) {
    HvShape::m_fW = size_.width();
    HvShape::m_fH = size_.height();
  }
}

void HvWidget::onRecvMeasureMsg(int kind, int a, int b) {
  switch (kind) {
    case eMsgNone:
      break;
    case eMsgRepaint:
    case eMsgCurrent:
      update();
      emit postCustomMsg(kind, a);
      break;
    case eMsgCursor:
      if (a == 2) {
        setCursor(static_cast<Qt::CursorShape>(b));
      } else if (a == 1) {
        if (b == 3) setCursor(Qt::ArrowCursor);
        if (b == 4) setCursor(QCursor(QPixmap(":/images/dragMoveCursor.png"), 12, 10));
        if (b == 5) setCursor(QCursor(QPixmap(":/images/labelMoveCursor.png")));
      }
      break;
    default:
      emit postCustomMsg(kind, a);
      break;
  }
}

bool HvWidget::saveImage(const QString& path, const bool& withLayer, QString* why) {
  // This branch writes the frame alone: shapes, undo history and the canvas image stay as they
  // are, whatever withLayer says.
  if (suffixOf(path) == "fits") return writeFitsImage(path, img, {}, why);
  // A layer too large for the file, or one that did not read back, fails the save; burnt pixels replace the
  // shapes only once the file is written.
  QImage burnt;
  const LayerSaveResult r = HvExiv2Manager::sharedInstance().saveImage(
      img, path, manager->resolution(), manager->getShapeListRef(), withLayer, 100, withLayer ? nullptr : &burnt);
  if (!r.ok()) {
    if (why) *why = r.why;
    return false;
  }
  if (withLayer) {
    // The shapes stay on the canvas, but steps taken before the save can no longer be undone.
    manager->undoStack()->clear();
    return true;
  }
  if (!burnt.isNull()) img = burnt;
  manager->reSetMMager();
  update();
  return true;
}

HvPresentWidget::HvPresentWidget(bool isLive, QWidget* parent) : HvWidget(parent), live(isLive) {
  // Both region pointers stay null on a canvas that is not live, hence the live checks before they
  // are used.
  if (!live) return;
  wbRect = new HvAuxRect(tr_key("ids_whitebalance"), Qt::red, eAuxRectWB, this);
  aeRect = new HvAuxRect(tr_key("ids_autoe"), Qt::green, eAuxRectExp, this);
  connect(wbRect, &HvAuxRect::sizeChanged, this, &HvPresentWidget::auxRectChanged);
  connect(aeRect, &HvAuxRect::sizeChanged, this, &HvPresentWidget::auxRectChanged);
}

HvPresentWidget::~HvPresentWidget() {
  focused = nullptr;
  delete wbRect;
  delete aeRect;
}

HvAuxRect* HvPresentWidget::auxRect(eAuxRectType type) const {
  return type == eAuxRectWB ? wbRect : type == eAuxRectExp ? aeRect : nullptr;
}

void HvPresentWidget::setScale(const double& s) {
  // A change of 1e-6 or less is dropped without a repaint, so 1.0000005 leaves a scale of 1.0 as
  // it is.
  if (qAbs(s - scale) <= 1e-6) return;
  scale = s;
  if (live) HvAuxRect::m_fScale = s;
  update();
}

void HvPresentWidget::setInitSize(int width, int height) {
  img = QImage(width, height, QImage::Format_RGB888);
  img.fill(kCanvasGrey);
  size_ = QSize(width, height);
  // Integer division puts the centre of an even size on the lower middle pixel: 1920 gives 959.
  centre = QPoint((width - 1) / 2, (height - 1) / 2);
  offset = QPoint(0, 0);
  HvShape::m_fW = width;
  HvShape::m_fH = height;
  if (live) {
    HvAuxRect::m_iMaxW = width;
    HvAuxRect::m_iMaxH = height;
  }
}

void HvPresentWidget::setXOffset(int x) {
  offset.setX(x);
  update();
}

void HvPresentWidget::setYOffset(int y) {
  offset.setY(y);
  update();
}

void HvPresentWidget::present(const QImage& image) {
  if (image.size() != size_) setInitSize(image.width(), image.height());
  // A deep copy, so the caller may reuse or free its pixels afterwards.
  img = image.copy();
  ++presentCount;
  update();
}

void HvPresentWidget::present(void* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  // The format is checked too, because the QImage overload can leave an image of the same size in
  // another pixel layout.
  if (width != size_.width() || height != size_.height() || img.format() != QImage::Format_RGB888)
    setInitSize(width, height);
  // Source rows are padded to a multiple of 4 bytes: 322 pixels take 966 bytes, rounded up to 968.
  // The buffer must hold row * height bytes.
  const int row = (width * 3 + 3) / 4 * 4;
  // Same size: one copy into the image's own rows, no allocation.
  if (img.bytesPerLine() == row) {
    std::memcpy(img.bits(), pixels, static_cast<size_t>(row) * height);
  } else {
    for (int y = 0; y < height; ++y)
      std::memcpy(img.scanLine(y), static_cast<const uchar*>(pixels) + y * row, width * 3);
  }
  ++presentCount;
  update();
}

void HvPresentWidget::setAuxRect(eAuxRectType type, const QRect& rect) {
  if (!live) return;
  if (HvAuxRect* r = auxRect(type)) r->m_rect = rect;
  update();
}

void HvPresentWidget::hideAuxRect(eAuxRectType type, const bool& hide) {
  if (!live) return;
  if (HvAuxRect* r = auxRect(type)) r->m_bHidden = hide;
  update();
}

QRgb HvPresentWidget::getImageValue(int x, int y) const {
  // Positions outside the image read as opaque black.
  if (img.isNull() || !img.valid(x, y)) return 0xff000000;
  return img.pixel(x, y);
}

HvAuxRect* HvPresentWidget::firstFocused(const QPointF& p) const {
  if (!live) return nullptr;
  // Where the regions overlap, white balance wins.
  if (wbRect->hasFocus(p)) return wbRect;
  if (aeRect->hasFocus(p)) return aeRect;
  return nullptr;
}

HvAuxRect* HvPresentWidget::getFocusedAuxRect(const QPointF& p) const { return firstFocused(p); }

void HvPresentWidget::updateCursor(ePOS pos) {
  switch (pos) {
    case ePosInside:
      setCursor(Qt::SizeAllCursor);
      break;
    case ePosTopLeft:
    case ePosBottomRight:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case ePosTop:
    case ePosBottom:
      setCursor(Qt::SizeVerCursor);
      break;
    case ePosTopRight:
    case ePosBottomLeft:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case ePosLeft:
    case ePosRight:
      setCursor(Qt::SizeHorCursor);
      break;
    default:
      setCursor(Qt::ArrowCursor);
      break;
  }
}

QPointF HvPresentWidget::eventPoint(QMouseEvent* event) const { return mapToImageCoord(QPointF(event->pos())); }

// While drawState is 1 the manager gets every press. Otherwise a press on a region that is not yet
// focused only focuses it, and a press with a focused region starts the drag; a hover beforehand
// already gives the focus.
void HvPresentWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF p = eventPoint(event);
  if (manager->drawState() == 1) {
    manager->mousePress(event, p);
  } else {
    if (live && event->button() == Qt::LeftButton) {
      if (focused) {
        focused->mousePress(p);
        dragging = true;
        update();
        manager->setMeasureMode(1);
        manager->setCurShape(nullptr);
      } else {
        focused = firstFocused(p);
      }
    }
    if (!focused) manager->mousePress(event, p);
  }
  QWidget::mousePressEvent(event);
}

void HvPresentWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = eventPoint(event);
  if (manager->drawState() == 1) {
    manager->mouseMove(p);
  } else {
    // During a drag the focus is not looked up again, so a pointer that outruns the region keeps
    // hold of it.
    if (dragging) {
      if (focused) {
        focused->mouseMove(p);
        update();
      } else {
        focused = firstFocused(p);
      }
    } else {
      focused = firstFocused(p);
      if (focused) updateCursor(focused->mouseHover(p));
    }
    if (!focused) manager->mouseMove(p);
  }
  QWidget::mouseMoveEvent(event);
}

void HvPresentWidget::mouseReleaseEvent(QMouseEvent* event) {
  dragging = false;
  manager->mouseRelease(event, eventPoint(event));
  update();
  QWidget::mouseReleaseEvent(event);
}

void HvPresentWidget::mouseDoubleClickEvent(QMouseEvent* event) { manager->mouseDoubleClick(event, eventPoint(event)); }

void HvPresentWidget::paintEvent(QPaintEvent* event) {
  ++paintCount;
  QPainter p(this);
  p.fillRect(event->rect(), kCanvasGrey);
  p.setRenderHint(QPainter::Antialiasing);
  // The image's centre pixel lands on the widget's centre when the offset is zero. The offset is
  // applied after the scale and so counts in image pixels: at scale 2 with x offset -100, pixel
  // 859 is drawn at (859 - 959 + 100) * 2 + 400 = 400.
  p.translate((width() - 1) / 2, (height() - 1) / 2);
  p.scale(scale, scale);
  p.translate(-offset.x(), -offset.y());
  if (!img.isNull()) p.drawImage(QRect(-centre.x(), -centre.y(), img.width(), img.height()), img);
  if (live) {
    wbRect->paint(p, centre);
    aeRect->paint(p, centre);
  }
  // Static and shared by all canvases, so it is set again before the manager paints this one's
  // shapes.
  HvShape::m_offset = QPointF(-centre.x(), -centre.y());
  // Keeps shapes from being drawn on the grey around the image. Both corners are inclusive, hence
  // the - 1.
  p.setClipRect(
      QRect(QPoint(-centre.x(), -centre.y()), QPoint(img.width() - 1 - centre.x(), img.height() - 1 - centre.y())));
  manager->paint(p);
}
