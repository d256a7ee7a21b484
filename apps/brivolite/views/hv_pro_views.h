// The two processing tabs. The focus-stacking view shows the latest fused image with the live frame in a small
// inset that can be dragged to any corner; the stitching view shows the part of the growing canvas that fits
// the tab with the live frame at its place, framed in the colour of its registration grade under a sharpness
// bar, and once stitching ends the cropped stitched image, measured and saved like any image.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "hv_aux_rect.h"
#include "hv_view.h"
#include "hv_widget.h"

class QHBoxLayout;
class CHvProcessor;

// The live frame in a corner of the focus-stacking canvas.
class HvAdditionWidget : public QWidget {
  Q_OBJECT
 public:
  HvAdditionWidget(QWidget* parent, ePOS pos);
  void present(void* pixels, int width, int height);
  ePOS position() const { return pos; }
  const QImage& image() const { return img; }

 signals:
  void regionWillChange(QRect rect);
  void regionDidChange(ePOS position);

 protected:
  void enterEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ePOS pos;
  QImage img;
  QSize imgSize{-1, -1};
};

class HvEdfWidget : public HvPresentWidget {
  Q_OBJECT
 public:
  HvEdfWidget(QWidget* parent, ePOS pos);
  void setAdditionPos(const ePOS& pos);
  void presentAddtionWidget(void* pixels, int width, int height);
  void setProcessing(const bool& on);
  HvAdditionWidget* inset() const { return addition; }
  QRect highlightRect() const { return highlight; }

 public slots:
  void onAdditionRegionWillChange(QRect rect);
  void onAdditionRegionDidChange(ePOS position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* layout_;
  QRect highlight;
  HvAdditionWidget* addition;
};

class HvEdfView : public HvProView {
  Q_OBJECT
 public:
  HvEdfView(QWidget* parent, ePOS pos);
  ~HvEdfView() override;

  void setInitSize(int width, int height) override;
  void resetMManager() override;
  HvMeasureManager* getMManager() override;
  QPointF getCenter2Image() const override;
  QString getCanvResInfo() const override;
  bool saveEnabled() const override;
  void setProcessing(const bool& on) override;
  double getScale() const override;
  void present(void* pixels, int width, int height) override;
  void setScale(const double& s) override;
  QSize getWidgetSize() const override;
  QSize getCanvasSize() const override;
  bool saveWithFilePath(const QString& path, const bool& withLayer, QString* why = nullptr) override;
  void setOffsetY(const int& y) override;
  void setOffsetX(const int& x) override;
  QPoint getOffsetPt() const override;
  QImage getCurImage() override;

  // A fused image, 8-bit RGB rows padded to 4 bytes: the image that is measured and saved.
  void presentResult(void* pixels, int width, int height);
  HvEdfWidget* canvas() const { return canv; }

 private:
  HvEdfWidget* canv;
};

class HvStitchWidget : public HvWidget {
  Q_OBJECT
 public:
  explicit HvStitchWidget(QWidget* parent = nullptr);

  void setScale(const double& s);
  void setInitSize(int width, int height);
  void setXOffset(int x);
  void setYOffset(int y);
  void setTrack(const bool& on);
  // A live frame, 8-bit RGB rows padded to 4 bytes.
  void present(void* pixels, int width, int height);
  // One stitching update with the processor's result arguments.
  void present(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX, int frameY, int quality,
               float sharpness, bool refresh, bool recentre);
  void updateRoiImage(bool force);
  void calcRoiRect(const int& x, const int& y, const int& w, const int& h);
  void endStitch();
  void installProcessor(CHvProcessor* p) { processor = p; }

  bool isActive() const { return active; }
  bool isTracking() const { return track; }
  QRect regionRect() const { return region; }
  const QImage& regionImage() const { return regionImg; }
  QColor frameColour() const { return colour; }
  float sharpnessValue() const { return sharpness; }

  // Written by the camera's stitching-event handler while the blender enlarges its canvas.
  bool expanding = false;

 signals:
  void canvasSizeChanged(double scale);
  void trackModeChanged(bool on);
  void changeVerScrollValue(int value);
  void changeHorScrollValue(int value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void takeCanvasSize(int width, int height);
  QPointF eventPoint(QMouseEvent* event) const;
  bool managerUsesDoubleClick(const QPointF& p);

  QImage live;
  QPoint framePos{0, 0};
  QSize frameSz{-1, -1};
  QImage regionImg;
  QRect region;
  bool track = false;
  bool regionDirty = false;
  bool active = false;
  QColor colour{0, 255, 0};
  float sharpness = 0;
  CHvProcessor* processor = nullptr;
  QFont font;
};

class HvStitchView : public HvProView {
  Q_OBJECT
 public:
  explicit HvStitchView(QWidget* parent = nullptr);
  ~HvStitchView() override;

  void setInitSize(int width, int height) override;
  void resetMManager() override;
  HvMeasureManager* getMManager() override;
  QPointF getCenter2Image() const override;
  QString getCanvResInfo() const override;
  bool saveEnabled() const override;
  void setProcessing(const bool& on) override;
  double getScale() const override;
  void present(void* pixels, int width, int height) override;
  void setScale(const double& s) override;
  QSize getWidgetSize() const override;
  QSize getCanvasSize() const override;
  QSize getFrameSize() const override;
  bool saveWithFilePath(const QString& path, const bool& withLayer, QString* why = nullptr) override;
  void setOffsetY(const int& y) override;
  void setOffsetX(const int& x) override;
  QPoint getOffsetPt() const override;
  QImage getCurImage() override;

  void installProcessor(CHvProcessor* p);
  void present(void* image, int canvasW, int canvasH, int frameW, int frameH, int frameX, int frameY, int quality,
               float sharpness, bool refresh, bool recentre);
  HvStitchWidget* canvas() const { return canv; }

 public slots:
  void onTrackModeChanged(bool track);
  void onCanvasSizeChanged(double scale);

 private:
  HvStitchWidget* canv;
};
