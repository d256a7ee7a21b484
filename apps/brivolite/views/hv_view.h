// View tabs: the base every tab's page derives from (two slim scroll bars round a canvas, zoom steps,
// fit-to-window, saving), the live video view, the image view and the processing result view. The main
// window talks to a tab only through HvView's virtual operations.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "camera_host.h"
#include "hv_aux_rect.h"
#include "view_host.h"

class QHBoxLayout;
class QScrollBar;
class HvMeasureManager;
class HvPresentWidget;

enum eViewType : int { eViewVideo = 0, eViewImage = 1, eViewProcess = 2 };

class HvView : public QWidget {
  Q_OBJECT
 public:
  explicit HvView(QWidget* parent = nullptr);

  virtual void setInitSize(int, int) {}
  virtual void resetMManager() {}
  virtual HvMeasureManager* getMManager() { return nullptr; }
  virtual QPointF getCenter2Image() const { return {}; }
  virtual double getWidth2Image() const;
  virtual QString getCanvSizeInfo() const;
  virtual QString getCanvResInfo() const { return {}; }
  virtual bool saveEnabled() const { return false; }
  virtual bool quickSaveEnabled() const { return false; }
  virtual void setProcessing(const bool& on) { processing = on; }
  virtual double getScale() const { return 1.0; }
  virtual void present(void* data, int width, int height) = 0;
  virtual eViewType type() const = 0;
  virtual QImage getCurImage() { return {}; }
  virtual bool supportMeasure() const { return true; }
  virtual void closeView(bool /*save*/) {}
  virtual QString getSavePath();
  virtual void setScale(const double&) {}
  virtual QSize getWidgetSize() const { return {-1, -1}; }
  virtual QSize getCanvasSize() const { return {-1, -1}; }
  virtual QSize getFrameSize() const { return getCanvasSize(); }
  // False with the reason in *why when the file was not written.
  virtual bool saveWithFilePath(const QString&, const bool&, QString* = nullptr) { return false; }
  virtual void setOffsetY(const int&) {}
  virtual void setOffsetX(const int&) {}
  virtual QPoint getOffsetPt() const { return {}; }

  void fitWindow();
  void updateScale(const int& percent);
  void updateScrollBar(const double& scale);
  int getScaleIndex() const;
  // Saves what the view shows: the full path (quick) or the file name (dialog); empty when nothing was saved.
  QString saveImage(bool quick, bool withLayer);

  QScrollBar* verticalBar() const { return vBar; }
  QScrollBar* horizontalBar() const { return hBar; }
  void setHost(ViewHost* h) { host = h; }

  // The platform's save dialog; tests answer it. Its file types, each "name (patterns)".
  static std::function<QString(QWidget* parent, const QString& folder)> saveDialog;
  static QStringList saveFilters();
  // The unsupported-format question: 16 keep the name, 32 choose again, 64 cancel; tests answer it.
  static std::function<unsigned(QWidget* parent)> formatQuestion;

  bool fitted = false;
  bool processing = false;

 signals:
  void customMeasureMsg(int kind, int value);
  void profileMsg(int* data, int count, bool update);
  void close(int viewType);
  void scaleIndexChanged(int index);
  void canvChanged();
  void canUndoChanged(bool canUndo);

 public slots:
  void onVerScrollBarChanged(int value) { setOffsetY(value * 10); }
  void onHorScrollBarChanged(int value) { setOffsetX(value * 10); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The canvas goes first in the row, left of the vertical bar.
  void insertCanvas(QWidget* canvas);
  void wireCanvas(HvPresentWidget* canvas);

  bool withLayer() const { return host ? host->measureWithLayer() : true; }

  QHBoxLayout* canvasRow;
  QScrollBar* vBar;
  QScrollBar* hBar;
  ViewHost* host = nullptr;
};

// The live camera view; the camera's frames reach it as its frame sink.
class HvVideoView : public HvView, public FrameSink {
  Q_OBJECT
 public:
  explicit HvVideoView(QWidget* parent = nullptr);

  void setInitSize(int width, int height) override;
  void resetMManager() override;
  HvMeasureManager* getMManager() override;
  QPointF getCenter2Image() const override;
  bool quickSaveEnabled() const override { return true; }
  double getScale() const override;
  void present(void* data, int width, int height) override;
  void present(const QImage& image);
  eViewType type() const override { return eViewVideo; }
  void closeView(bool) override { emit close(type()); }
  void setScale(const double& s) override;
  QSize getWidgetSize() const override;
  QSize getCanvasSize() const override;
  void setOffsetY(const int& y) override;
  void setOffsetX(const int& x) override;
  QPoint getOffsetPt() const override;
  void showFrame(void* pixels, int width, int height) override { present(pixels, width, height); }
  void fitFrame() override { fitWindow(); }
  void setAuxRect(eAuxRectType type, const QRect& rect);
  void hideAuxRect(eAuxRectType type, const bool& hide);

  HvPresentWidget* canvas() const { return canv; }

 signals:
  void auxRectChanged(QRect rect, eAuxRectType type);

 private:
  HvPresentWidget* canv;
};

// An image opened from a file, captured or triggered.
class HvImageView : public HvView {
  Q_OBJECT
 public:
  explicit HvImageView(bool newImage, QWidget* parent = nullptr);

  void setInitSize(int width, int height) override;
  void resetMManager() override;
  HvMeasureManager* getMManager() override;
  QPointF getCenter2Image() const override;
  QString getCanvResInfo() const override;
  bool saveEnabled() const override;
  double getScale() const override;
  void present(void*, int, int) override {}
  void present(const QImage& image);
  eViewType type() const override { return eViewImage; }
  QImage getCurImage() override;
  bool supportMeasure() const override;
  void closeView(bool save) override;
  QString getSavePath() override;
  void setScale(const double& s) override;
  QSize getWidgetSize() const override;
  QSize getCanvasSize() const override;
  bool saveWithFilePath(const QString& path, const bool& withLayer, QString* why = nullptr) override;
  void setOffsetY(const int& y) override;
  void setOffsetX(const int& x) override;
  QPoint getOffsetPt() const override;

  HvPresentWidget* canvas() const { return canv; }

  bool unsaved;
  QString filePath;

 private:
  HvPresentWidget* canv;
};

// A stitching or focus-stacking result; the canvas comes with the subclass.
class HvProView : public HvView {
  Q_OBJECT
 public:
  using HvView::HvView;
  bool saveEnabled() const override { return !saved; }
  void setProcessing(const bool& on) override { processing = on; }
  void present(void*, int, int) override {}
  eViewType type() const override { return eViewProcess; }
  void closeView(bool save) override;

  bool saved = false;
};
