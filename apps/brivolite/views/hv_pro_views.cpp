/*
 * Shows focus stacking and stitching while they run and holds their results for measuring and
 * saving. Each view is a thin shell that forwards to its canvas and keeps the processing and saved
 * flags. The stacking canvas shows the result with a small live inset that can be dragged from
 * corner to corner. The stitching canvas needs an installed processor: a frame's position makes it
 * active and selects the visible region of the blender's canvas, the live picture is drawn over
 * that region, and endStitch copies the cropped result into an ordinary image. Scale and offset
 * tie the region, the live frame and the measurement shapes together.
 */
#include "hv_pro_views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>
#include <QUndoStack>

#include <cstring>
#include <mutex>

#include "hv_processor.h"
#include "hv_widgets.h"
#include "hvshape.h"
#include "map_loader.h"
#include "measure_manager.h"

namespace {
const QColor kGrey(171, 171, 171);

// Bytes in a row of 3-byte pixels, rounded up to a multiple of 4: width 5 gives 15, then 18 / 4 *
// 4 = 16.
int paddedRow(int width) { return (width * 3 + 3) / 4 * 4; }

// Copies h rows of 8-bit RGB, padded to 4 bytes, into an image of that size.
void copyRows(QImage& image, const void* pixels, int w, int h) {
  const int row = paddedRow(w);
  const auto* src = static_cast<const uchar*>(pixels);
  // With equal row lengths one copy does for the whole picture. Otherwise each row is copied
  // without its padding, since the image's rows lie at other distances than the source's.
  if (image.bytesPerLine() == row) {
    std::memcpy(image.bits(), src, static_cast<size_t>(row) * h);
    return;
  }
  for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), src + static_cast<size_t>(y) * row, size_t(w) * 3);
}

QString resolutionText(HvMeasureManager* m) {
  const double r = m->resolution();
  return tr_key("ids_res") + ": " + (r > 0 ? QString::number(r, 'f', 2) : QString("NA")) + " " +
         tr_key("IDD_CALIBRATE.pm");
}
}  // namespace

// ---- focus-stacking inset ----

HvAdditionWidget::HvAdditionWidget(QWidget* parent, ePOS p) : QWidget(parent), pos(p) {}

void HvAdditionWidget::present(void* pixels, int w, int h) {
  if (!pixels || w <= 0 || h <= 0) return;
  // The image is made anew only when the size changes; the pixels are copied, so the caller's
  // buffer is not needed after the call.
  if (QSize(w, h) != imgSize) {
    img = QImage(w, h, QImage::Format_RGB888);
    img.fill(kGrey);
    imgSize = QSize(w, h);
  }
  copyRows(img, pixels, w, h);
  repaint();
}

void HvAdditionWidget::enterEvent(QEvent*) { setCursor(Qt::OpenHandCursor); }

void HvAdditionWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setCursor(Qt::ClosedHandCursor);
}

void HvAdditionWidget::mouseReleaseEvent(QMouseEvent*) {
  setCursor(Qt::OpenHandCursor);
  // pos is the corner given at construction or the outcome of the latest move. A drag that ended
  // away from every corner announces nothing, and the inset keeps its place.
  if (pos != ePosNone) emit regionDidChange(pos);
}

// The inset itself does not follow the pointer: a move only looks up which corner place, of the
// inset's own size, holds the pointer, and offers it for highlighting. In a parent too small to
// keep the places apart, the first match in the list wins.
void HvAdditionWidget::mouseMoveEvent(QMouseEvent* event) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const QPoint p = mapToParent(QPoint(qRound(event->localPos().x()), qRound(event->localPos().y())));
  // Last pixel indices, because a QRect built from two points includes both. In a parent 1000 wide
  // an inset of 300 gives 999 - 299 = 700, so the right-hand places span 700 to 999.
  const int iw = width() - 1, ih = height() - 1, PW = parent->width() - 1, PH = parent->height() - 1;
  const struct {
    QRect r;
    ePOS at;
  } corners[] = {{QRect(QPoint(0, PH - ih), QPoint(iw, PH)), ePosBottomLeft},
                 {QRect(QPoint(0, 0), QPoint(iw, ih)), ePosTopLeft},
                 {QRect(QPoint(PW - iw, 0), QPoint(PW, ih)), ePosTopRight},
                 {QRect(QPoint(PW - iw, PH - ih), QPoint(PW, PH)), ePosBottomRight}};
  for (const auto& c : corners) {
    if (c.r.contains(p)) {
      pos = c.at;
      emit regionWillChange(c.r);
      return;
    }
  }
  pos = ePosNone;
}

void HvAdditionWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!img.isNull()) p.drawImage(rect(), img);
}

// ---- focus-stacking canvas ----

HvEdfWidget::HvEdfWidget(QWidget* parent, ePOS p)
    : HvPresentWidget(false, parent), layout_(new QHBoxLayout), highlight(), addition(new HvAdditionWidget(nullptr, p)) {
  // Without margins the inset sits flush in its corner, exactly where mouseMoveEvent computes the
  // places to highlight.
  layout_->setContentsMargins(0, 0, 0, 0);
  setLayout(layout_);
  addition->setFixedWidth(300);
  // The inset was created without a parent; adding it to the installed layout makes this canvas
  // its parent, which its mouseMoveEvent relies on.
  layout_->addWidget(addition);
  setAdditionPos(p);
  connect(addition, &HvAdditionWidget::regionWillChange, this, &HvEdfWidget::onAdditionRegionWillChange);
  connect(addition, &HvAdditionWidget::regionDidChange, this, &HvEdfWidget::onAdditionRegionDidChange);
}

void HvEdfWidget::setAdditionPos(const ePOS& p) {
  // Bottom left also serves for every position that is not one of the other three corners.
  Qt::Alignment a = Qt::AlignLeft | Qt::AlignBottom;
  if (p == ePosTopLeft) a = Qt::AlignLeft | Qt::AlignTop;
  if (p == ePosTopRight) a = Qt::AlignRight | Qt::AlignTop;
  if (p == ePosBottomRight) a = Qt::AlignRight | Qt::AlignBottom;
  layout_->setAlignment(addition, a);
}

void HvEdfWidget::presentAddtionWidget(void* pixels, int w, int h) {
  if (!pixels || w <= 0 || h <= 0) return;
  // The width is fixed, so the height follows the picture's shape: 1200 x 800 at width 300 gives
  // 800 * 300 / 1200 = 200.
  addition->setFixedHeight(h * addition->width() / w);
  addition->present(pixels, w, h);
}

void HvEdfWidget::setProcessing(const bool& on) {
  addition->setVisible(on);
  // Cleared on switching on and off alike, so a step made before the switch cannot be undone after
  // it.
  manager->undoStack()->clear();
}

void HvEdfWidget::onAdditionRegionWillChange(QRect rect) {
  highlight = rect;
  repaint();
}

void HvEdfWidget::onAdditionRegionDidChange(ePOS p) {
  highlight = QRect();
  repaint();
  setAdditionPos(p);
}

void HvEdfWidget::paintEvent(QPaintEvent* event) {
  HvPresentWidget::paintEvent(event);
  // An empty QRect is not valid, so the tint shows only between the first corner hit of a drag and
  // its release.
  if (!highlight.isValid()) return;
  QPainter p(this);
  p.fillRect(highlight, QColor(102, 102, 102, 120));
}

// ---- focus-stacking view ----

HvEdfView::HvEdfView(QWidget* parent, ePOS pos) : HvProView(parent), canv(new HvEdfWidget(this, pos)) {
  wireCanvas(canv);
}
HvEdfView::~HvEdfView() = default;

void HvEdfView::setInitSize(int w, int h) { canv->setInitSize(w, h); }
void HvEdfView::resetMManager() { canv->resetMManager(); }
HvMeasureManager* HvEdfView::getMManager() { return canv->getMManager(); }
QPointF HvEdfView::getCenter2Image() const { return canv->centerToImageCrood(); }
QString HvEdfView::getCanvResInfo() const { return resolutionText(canv->getMManager()); }
// Saving is offered until one save has succeeded, and after that whenever there is a step to undo.
bool HvEdfView::saveEnabled() const { return canv->getMManager()->undoStack()->canUndo() || !saved; }
void HvEdfView::setProcessing(const bool& on) {
  processing = on;
  canv->setProcessing(on);
}
double HvEdfView::getScale() const { return canv->getScale(); }
// Feeds the inset only; the stacked picture reaches the canvas itself through presentResult.
void HvEdfView::present(void* pixels, int w, int h) { canv->presentAddtionWidget(pixels, w, h); }
void HvEdfView::setScale(const double& s) { canv->setScale(s); }
QSize HvEdfView::getWidgetSize() const { return canv->size(); }
QSize HvEdfView::getCanvasSize() const { return canv->frameSize(); }
bool HvEdfView::saveWithFilePath(const QString& path, const bool& withLayer, QString* why) {
  if (!canv->saveImage(path, withLayer, why)) return false;
  saved = true;
  return true;
}
void HvEdfView::setOffsetY(const int& y) { canv->setYOffset(y); }
void HvEdfView::setOffsetX(const int& x) { canv->setXOffset(x); }
QPoint HvEdfView::getOffsetPt() const { return canv->getOffsetPt(); }
QImage HvEdfView::getCurImage() { return canv->image().copy(); }
void HvEdfView::presentResult(void* pixels, int w, int h) { canv->present(pixels, w, h); }

// ---- stitching canvas ----

HvStitchWidget::HvStitchWidget(QWidget* parent) : HvWidget(parent), region(), font(QApplication::font()) {
  font.setPixelSize(32);
}

// While stitching is active, a new scale, offset or widget size only marks the region as stale;
// the next positioned frame fetches it again from the blender. Otherwise the finished image can
// simply be repainted.
void HvStitchWidget::setScale(const double& s) {
  if (qAbs(s - scale) <= 1e-6) return;
  scale = s;
  if (active)
    regionDirty = true;
  else
    update();
}

void HvStitchWidget::setXOffset(int x) {
  offset.setX(x);
  if (active)
    regionDirty = true;
  else
    update();
}

void HvStitchWidget::setYOffset(int y) {
  offset.setY(y);
  if (active)
    regionDirty = true;
  else
    update();
}

void HvStitchWidget::resizeEvent(QResizeEvent* event) {
  if (active) regionDirty = true;
  HvWidget::resizeEvent(event);
}

void HvStitchWidget::setTrack(const bool& on) {
  track = on;
  if (active) regionDirty = true;
  emit trackModeChanged(on);
}

// Records the size and the centre pixel, and passes the size to the statics all shapes share. The
// offset is left alone, so callers set it themselves when the place should change.
void HvStitchWidget::takeCanvasSize(int w, int h) {
  size_ = QSize(w, h);
  centre = QPoint((w - 1) / 2, (h - 1) / 2);
  HvShape::m_fW = w;
  HvShape::m_fH = h;
}

void HvStitchWidget::setInitSize(int w, int h) {
  takeCanvasSize(w, h);
  // The offset counts from the canvas centre. For a canvas 4000 wide and a frame at x 100 of width
  // 1000 it is 100 + 500 - 2000 = -1400, which centres the view on the frame.
  offset = active ? QPoint(framePos.x() + frameSz.width() / 2 - w / 2, framePos.y() + frameSz.height() / 2 - h / 2)
                  : QPoint(0, 0);
}

void HvStitchWidget::present(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX, int frameY,
                             int quality, float sharp, bool refresh, bool recentre) {
  // The image pointer serves only as a sign that there is a frame; the stitched pixels come from
  // the blender in updateRoiImage and the live ones through the other present.
  if (!image || !processor) return;
  active = true;
  framePos = QPoint(frameX, frameY);
  frameSz = QSize(frameW, frameH);
  if (QSize(canvasW, canvasH) != size_ || recentre) {
    takeCanvasSize(canvasW, canvasH);
    offset = QPoint(frameX + frameW / 2 - canvasW / 2, frameY + frameH / 2 - canvasH / 2);
    emit canvasSizeChanged(scale);
  }
  // Green only for a frame that registered well; one that failed this time (grade 4) is not shown as good.
  switch (quality) {
    case 1:
      colour = QColor(0, 255, 0);
      break;
    case 2:
      colour = QColor(255, 255, 0);
      break;
    case 4:
      colour = QColor(255, 128, 0);
      break;
    default:
      colour = QColor(255, 0, 0);
      break;
  }
  // Values up to about 0.01 count as no sharpness, and paintEvent then leaves out the bar.
  sharpness = (sharp - 0.01f) > 1e-6f ? sharp : 0.0f;
  if ((frameW || frameH) && (frameX || frameY)) updateRoiImage(refresh);
  update();
}

void HvStitchWidget::updateRoiImage(bool force) {
  // Fetching is skipped while the region on screen still holds; in track mode it may move with
  // each frame, so it is always fetched.
  if (!force && !regionDirty && !track) return;
  regionDirty = false;
  calcRoiRect(framePos.x(), framePos.y(), frameSz.width(), frameSz.height());
  // The image is made at screen size, so paintEvent draws it unscaled: a region 2000 wide at scale
  // 0.25 becomes 500 pixels.
  const int w = int((region.width()) * scale), h = int((region.height()) * scale);
  regionImg = QImage(qMax(w, 1), qMax(h, 1), QImage::Format_RGB888);
  if (w <= 0 || h <= 0) return;
  // Refused while the blender enlarges its canvas: the new image then stays as created.
  processor->blender().getData(regionImg.bits(), size_t(regionImg.sizeInBytes()), w, h, region.left(), region.top(),
                               region.width(), region.height());
}

// Works out which part of the canvas is visible, centred on the frame in track mode and on the
// offset otherwise. A widget 800 wide at scale 0.5 sees 1600 canvas pixels. On a canvas 4000 wide,
// centre 3800 would start at 3000 and is held at 4000 - 1600 = 2400, so the region is 2400 to
// 3999. An axis shorter than the view is shown whole from 0.
void HvStitchWidget::calcRoiRect(const int& fx, const int& fy, const int& fw, const int& fh) {
  const int W = size_.width(), H = size_.height();
  const int vw = int(width() / scale), vh = int(height() / scale);
  const QPoint c = track ? QPoint(fx + fw / 2, fy + fh / 2) : QPoint(W / 2 + offset.x(), H / 2 + offset.y());
  int x = c.x() - vw / 2, y = c.y() - vh / 2;
  x = W >= vw ? qBound(0, x, W - vw) : 0;
  y = H >= vh ? qBound(0, y, H - vh) : 0;
  region = QRect(QPoint(x, y), QPoint(x + qMin(vw, W) - 1, y + qMin(vh, H) - 1));
  if (!track) return;
  // In track mode the offset follows the region after clamping, so shapes painted with it stay in
  // line and the view keeps its place when tracking ends. The region 2400 to 3999 gives 3199 -
  // 1999 = 1200, and the scroll bars receive a tenth of it, 120.
  offset = QPoint((region.left() + region.right()) / 2 - centre.x(), (region.top() + region.bottom()) / 2 - centre.y());
  emit changeHorScrollValue(offset.x() / 10);
  emit changeVerScrollValue(offset.y() / 10);
}

void HvStitchWidget::present(void* pixels, int w, int h) {
  // The live picture is placed relative to the region, so it is dropped until updateRoiImage has
  // computed one.
  if (!active || !pixels || w <= 0 || h <= 0 || region.right() < region.left() || region.bottom() < region.top())
    return;
  if (live.isNull() || live.size() != QSize(w, h)) live = QImage(w, h, QImage::Format_RGB888);
  copyRows(live, pixels, w, h);
  update();
}

void HvStitchWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The widget's middle is the common origin of all layers: the stitched region, the live frame
  // over it, and the shapes on top.
  const QPoint c((width() - 1) / 2, (height() - 1) / 2);
  p.save();
  p.fillRect(event->rect(), kGrey);
  p.restore();
  if (active) {
    if (!regionImg.isNull()) {
      p.save();
      p.drawImage(c - QPoint((regionImg.width() - 1) / 2, (regionImg.height() - 1) / 2), regionImg);
      p.restore();
    }
    if (!live.isNull() && region.isValid()) {
      p.save();
      p.translate(c);
      p.scale(scale, scale);
      // After scaling, the origin stands for the region's centre, and the shift leads from there
      // to the frame's centre. With a frame centre at 2500 and a region centre at 2000 the live
      // picture lies 500 canvas pixels to the right.
      p.translate(framePos.x() + frameSz.width() / 2 - (region.left() + region.right()) / 2,
                  framePos.y() + frameSz.height() / 2 - (region.top() + region.bottom()) / 2);
      const int w = live.width(), h = live.height(), a = (w - 1) / 2, b = (h - 1) / 2;
      p.drawImage(QPoint(-a, -b), live);
      p.setPen(QPen(QBrush(colour), 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      p.setBrush(Qt::NoBrush);
      // Moved out by half the pen's width of 6, so that the border surrounds the picture without
      // covering it.
      p.drawRect(QRect(QPoint(-a - 3, -b - 3), QPoint(w - 1 - a + 3, h - 1 - b + 3)));
      if (sharpness > 1.1920929e-7f) {
        const QColor grey(98, 98, 98);
        p.setPen(QPen(QBrush(grey), 4));
        p.drawRect(QRect(QPoint(-a - 2, -b - 35), QPoint(w - 1 - a + 2, -b - 12)));
        p.setBrush(grey);
        // The filled part grows with the sharpness, where 1 fills the outline: a frame 1000 wide
        // at 0.5 gives int(1004 * 0.5) = 502.
        p.drawRect(QRect(-a - 2, -b - 35, int(float(w + 4) * sharpness), 24));
      }
      if (expanding) {
        p.setPen(QColor("red"));
        QFont f = font;
        // Divided by the scale because the painter is zoomed; the text keeps its size on screen.
        f.setPointSizeF(20.0 / scale);
        p.setFont(f);
        const int line = QFontMetrics(f).height();
        const int bottom = h - 1 - b - 10;
        p.drawText(QRectF(-a + 10, bottom - line, w - 20, line), tr_key("ids_stitchexpand"), QTextOption());
      }
      p.restore();
    }
  } else {
    p.save();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-offset);
    if (!img.isNull()) p.drawImage(-centre, img);
    p.restore();
  }
  p.save();
  p.translate(c);
  p.scale(scale, scale);
  p.translate(-offset);
  // This static is shared by all shapes, whichever canvas they belong to, so it is set on each
  // paint before the manager draws. The clip keeps shapes from being drawn outside the canvas.
  HvShape::m_offset = QPointF(-centre.x(), -centre.y());
  p.setClipRect(QRect(-centre, QPoint(size_.width() - 1, size_.height() - 1) - centre));
  manager->paint(p);
  p.restore();
}

// Ends the stitch and turns the blender's canvas into the image shown from now on. The modes and
// shapes are reset even without a processor. The processor is stopped before the lock is taken,
// and the lock then covers crop, canvas and mask until the last pixel is copied. Afterwards the
// pointer is dropped, not deleted, so a new stitch needs installProcessor again.
void HvStitchWidget::endStitch() {
  active = false;
  track = false;
  regionDirty = false;
  emit trackModeChanged(false);
  manager->rmAllObjects();
  manager->undoStack()->clear();
  if (!processor) return;
  processor->stopProcess();
  std::unique_lock<std::mutex> lock(processor->blender().mutex());
  int x = 0, y = 0, w = 0, h = 0;
  processor->getCropParams(x, y, w, h);
  const cv::Mat& canvas = processor->blender().canvas();
  // A crop is read only where the canvas holds it.
  const cv::Rect crop = cv::Rect(x, y, w, h) & cv::Rect(0, 0, canvas.cols, canvas.rows);
  x = crop.x, y = crop.y, w = crop.width, h = crop.height;
  // A crop wholly off the canvas leaves width and height 0, and the earlier image and size then
  // stay.
  if (w > 0 && h > 0) {
    takeCanvasSize(w, h);
    offset = QPoint(0, 0);
    // Where no frame was laid the result holds nothing: transparent, and the views' background colour in a
    // file without transparency; the canvas's checkerboard is only its display.
    img = QImage(w, h, QImage::Format_ARGB32);
    // QImage is null when its memory could not be had. The lock and the processor are let go
    // first, so neither is held while the message is shown.
    if (img.isNull()) {
      lock.unlock();
      processor = nullptr;
      HvMessageBox(this, tr_key("ids_stitchfail"), kMsgOk, kMsgOk).display();
      return;
    }
    // Emitted with the blender's mutex held; a directly connected slot must not lock it again, as
    // a std::mutex is not recursive.
    emit canvasSizeChanged(scale);
    const cv::Mat& mask = processor->blender().canvasMask();
    const QRgb empty = qRgba(kGrey.red(), kGrey.green(), kGrey.blue(), 0);
    for (int i = 0; i < h; ++i) {
      // The canvas has three bytes to a pixel and the mask one, hence the different steps to the
      // crop's left edge.
      const uchar* rgb = canvas.ptr<uchar>(y + i) + size_t(3) * x;
      const uchar* painted = mask.ptr<uchar>(y + i) + x;
      auto* out = reinterpret_cast<QRgb*>(img.scanLine(i));
      for (int j = 0; j < w; ++j) out[j] = painted[j] ? qRgb(rgb[3 * j], rgb[3 * j + 1], rgb[3 * j + 2]) : empty;
    }
  }
  lock.unlock();
  processor = nullptr;
  update();
}

QPointF HvStitchWidget::eventPoint(QMouseEvent* event) const {
  return mapToImageCoord(QPointF(qRound(event->localPos().x()), qRound(event->localPos().y())));
}

void HvStitchWidget::mousePressEvent(QMouseEvent* event) {
  // The manager gets the event in image coordinates first; the call to QWidget then passes over
  // any handler of HvWidget.
  manager->mousePress(event, eventPoint(event));
  QWidget::mousePressEvent(event);
}

void HvStitchWidget::mouseMoveEvent(QMouseEvent* event) {
  manager->mouseMove(eventPoint(event));
  QWidget::mouseMoveEvent(event);
}

void HvStitchWidget::mouseReleaseEvent(QMouseEvent* event) {
  manager->mouseRelease(event, eventPoint(event));
  QWidget::mouseReleaseEvent(event);
}

// The manager takes a double click on a shape (not the calibration line) in select mode, to edit it.
bool HvStitchWidget::managerUsesDoubleClick(const QPointF& p) {
  if (manager->measureMode() != eModeSelect) return false;
  // The calibration line is tested first, so a double click on it counts as unused even where
  // another shape lies beneath.
  if (HvShape* calib = manager->calibrationShape(); calib && calib->isMoved(p)) return false;
  for (HvShape* s : manager->getShapeListRef())
    if (s->isMoved(p) || s->isLabelMoved(p)) return true;
  return false;
}

void HvStitchWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF p = eventPoint(event);
  // Asked before the manager handles the click, since handling it may change the state the answer
  // depends on. A click no shape uses toggles track mode.
  const bool used = managerUsesDoubleClick(p);
  manager->mouseDoubleClick(event, p);
  if (used) return;
  track = !track;
  if (active) regionDirty = true;
  emit trackModeChanged(track);
}

// ---- stitching view ----

HvStitchView::HvStitchView(QWidget* parent) : HvProView(parent), canv(new HvStitchWidget(this)) {
  insertCanvas(canv);
  connect(canv, &HvStitchWidget::canvasSizeChanged, this, &HvStitchView::onCanvasSizeChanged);
  connect(canv, &HvStitchWidget::trackModeChanged, this, &HvStitchView::onTrackModeChanged);
  connect(canv, &HvStitchWidget::changeVerScrollValue, vBar, &QScrollBar::setValue);
  connect(canv, &HvStitchWidget::changeHorScrollValue, hBar, &QScrollBar::setValue);
  connect(canv, &HvWidget::postCustomMsg, this, &HvView::customMeasureMsg);
  connect(canv, &HvWidget::postProMsg, this, &HvView::profileMsg);
  // Comes after the connections, so that the signal reaches onTrackModeChanged and the scroll bars
  // start out disabled.
  canv->setTrack(true);
  connect(canv->getMManager()->undoStack(), &QUndoStack::canUndoChanged, this, &HvView::canUndoChanged);
}
HvStitchView::~HvStitchView() = default;

void HvStitchView::setInitSize(int w, int h) { canv->setInitSize(w, h); }
void HvStitchView::resetMManager() { canv->resetMManager(); }
HvMeasureManager* HvStitchView::getMManager() { return canv->getMManager(); }
QPointF HvStitchView::getCenter2Image() const { return canv->centerToImageCrood(); }
QString HvStitchView::getCanvResInfo() const { return resolutionText(canv->getMManager()); }
bool HvStitchView::saveEnabled() const { return canv->getMManager()->undoStack()->canUndo() || !saved; }
void HvStitchView::setProcessing(const bool& on) {
  processing = on;
  // Switching on only sets the flag; the canvas becomes active with its first positioned frame.
  // Switching off ends the stitch and builds the result.
  if (!on) canv->endStitch();
}
double HvStitchView::getScale() const { return canv->getScale(); }
// Passes on the live picture alone. The longer overload below has to come first, as it activates
// the canvas and sets the frame's place.
void HvStitchView::present(void* pixels, int w, int h) { canv->present(pixels, w, h); }
void HvStitchView::setScale(const double& s) { canv->setScale(s); }
QSize HvStitchView::getWidgetSize() const { return canv->size(); }
QSize HvStitchView::getCanvasSize() const { return canv->frameSize(); }
QSize HvStitchView::getFrameSize() const {
  const QSize s = canv->frameSize();
  // A quarter of the canvas size in each direction while stitching runs: 4000 x 3000 is reported
  // as 1000 x 750.
  return processing ? QSize(qRound(s.width() * 0.25), qRound(s.height() * 0.25)) : s;
}
bool HvStitchView::saveWithFilePath(const QString& path, const bool& withLayer, QString* why) {
  if (!canv->saveImage(path, withLayer, why)) return false;
  saved = true;
  return true;
}
void HvStitchView::setOffsetY(const int& y) { canv->setYOffset(y); }
void HvStitchView::setOffsetX(const int& x) { canv->setXOffset(x); }
QPoint HvStitchView::getOffsetPt() const { return canv->getOffsetPt(); }
QImage HvStitchView::getCurImage() { return canv->image().copy(); }
void HvStitchView::installProcessor(CHvProcessor* p) { canv->installProcessor(p); }
void HvStitchView::present(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX, int frameY,
                           int quality, float sharpness, bool refresh, bool recentre) {
  canv->present(image, canvasW, canvasH, frameW, frameH, frameX, frameY, quality, sharpness, refresh, recentre);
}

void HvStitchView::onTrackModeChanged(bool on) {
  // In track mode the region follows the frame and the canvas moves the bars itself, so they are
  // closed to the user.
  vBar->setEnabled(!on);
  hBar->setEnabled(!on);
}

void HvStitchView::onCanvasSizeChanged(double s) {
  updateScrollBar(s);
  emit canvChanged();
}
