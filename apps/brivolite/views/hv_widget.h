// The canvases inside a view tab. HvWidget owns the measure manager, maps widget positions to image pixels
// and saves the frame with its shapes; HvPresentWidget paints the frame at any scale and offset and, on the
// live view, carries the white-balance and auto-exposure regions.
//
// A live frame is copied into the canvas image and a repaint is requested; Qt paints when the display is
// ready and folds requests made in between, so a fast camera never waits for a paint.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include "fits.h"

#include "hv_aux_rect.h"

class HvMeasureManager;

class HvWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HvWidget(QWidget* parent = nullptr);
  ~HvWidget() override;

  double getScale() const { return scale; }
  QPoint getOffsetPt() const { return offset; }
  HvMeasureManager* getMManager() { return manager; }
  QSize frameSize() const { return size_; }
  QPoint imageCentre() const { return centre; }
  const QImage& image() const { return img; }

  QPointF centerToImageCrood() const { return QPointF(centre + offset); }
  QPointF mapToImageCoord(const QPointF& p) const;
  void resetMManager();
  // False with the reason in *why (empty when the image could not be encoded) when the file was not written.
  bool saveImage(const QString& path, const bool& withLayer, QString* why = nullptr);

 signals:
  void postCustomMsg(int kind, int value);
  void postProMsg(int* data, int count, bool update);

 public slots:
  void onRecvMeasureMsg(int kind, int a, int b);
  void onRecvProfileMsg(QPointF, QPointF) {}

 protected:
  double scale = 1.0;
  HvMeasureManager* manager;
  QImage img;
  QSize size_{-1, -1};
  QPoint offset;
  QPoint centre;
};

class HvPresentWidget : public HvWidget {
  Q_OBJECT
 public:
  HvPresentWidget(bool live, QWidget* parent = nullptr);
  ~HvPresentWidget() override;

  bool isLive() const { return live; }
  void setScale(const double& s);
  void setInitSize(int width, int height);
  void setXOffset(int x);
  void setYOffset(int y);
  void present(const QImage& image);
  void present(void* data, int width, int height);
  void setAuxRect(eAuxRectType type, const QRect& rect);
  void hideAuxRect(eAuxRectType type, const bool& hide);
  QRgb getImageValue(int x, int y) const;
  HvAuxRect* getFocusedAuxRect(const QPointF& p) const;
  void updateCursor(ePOS pos);
  HvAuxRect* auxRect(eAuxRectType type) const;
  // Frames painted and frames presented since construction: far fewer paints than frames on a fast stream.
  quint64 paintCount = 0;
  quint64 presentCount = 0;

 signals:
  void auxRectChanged(const QRect& rect, eAuxRectType type);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointF eventPoint(QMouseEvent* event) const;
  HvAuxRect* firstFocused(const QPointF& p) const;

  bool live;
  bool dragging = false;
  HvAuxRect* wbRect = nullptr;
  HvAuxRect* aeRect = nullptr;
  HvAuxRect* focused = nullptr;
};
