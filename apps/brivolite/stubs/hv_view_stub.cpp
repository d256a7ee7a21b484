/*
 * Keeps the last frame as an RGB888 image, paints it centred and picks the zoom index that fits a
 * canvas into the view.
 */
#include <QPainter>

#include "hv_view.h"
#include "identity.h"

QString HvView::getCanvSizeInfo() const {
  const QSize s = getCanvasSize();
  if (s.width() > 0 && s.height() > 0) return QString::number(s.width()) + " x " + QString::number(s.height());
  return {};
}

void HvView::fitWindow() {
  const QSize s = getCanvasSize();
  int index = 0;
  // The last entry up to 100 that fits wins: a 2000 x 1000 canvas in a 1000 x 600 view fits at 50.
  // If none fits, index 0 stays.
  for (int i = 0; i < g_zoomcnt && g_zoom[i] <= 100; ++i) {
    if (s.width() <= 0 || s.height() <= 0) break;
    if (s.width() * g_zoom[i] / 100 <= width() && s.height() * g_zoom[i] / 100 <= height()) index = i;
  }
  scaleIndex = s.width() > 0 ? index : 7;
  fitted = true;
  emit scaleIndexChanged(scaleIndex);
}

void HvVideoView::present(void* pixels, int w, int h) {
  if (!pixels || w <= 0 || h <= 0) return;
  // Rows are padded to 4 bytes: w = 5 gives 15, rounded up to 16.
  const int stride = (w * 3 + 3) / 4 * 4;
  // QImage only wraps the caller's buffer; copy() lets the frame outlive it.
  image = QImage(static_cast<const uchar*>(pixels), w, h, stride, QImage::Format_RGB888).copy();
  update();
  emit canvChanged();
}

void HvVideoView::present(const QImage& frame) {
  image = frame.convertToFormat(QImage::Format_RGB888);
  update();
  emit canvChanged();
}

void HvVideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(171, 171, 171));
  if (image.isNull()) return;
  // boundedTo() keeps a small image from being enlarged.
  const QSize shown = image.size().scaled(size(), Qt::KeepAspectRatio).boundedTo(image.size());
  const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image);
}
