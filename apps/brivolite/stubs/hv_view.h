// View tabs: the base every tab's page derives from, and small stand-ins of the live, image and processing
// views until the canvas-based views are built. The main window and the tab widget use only HvView.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class HvMeasureManager;

enum eViewType : int { eViewVideo = 0, eViewImage = 1, eViewProcess = 2 };

class HvView : public QWidget {
  Q_OBJECT
 public:
  explicit HvView(QWidget* parent = nullptr) : QWidget(parent) {}

  virtual void setInitSize(int, int) {}
  virtual void resetMManager() {}
  virtual HvMeasureManager* getMManager() { return nullptr; }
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
  virtual QSize getCanvasSize() const { return {-1, -1}; }
  virtual void fitWindow();
  virtual void updateScale(int /*percent*/) {}
  virtual int getScaleIndex() const { return scaleIndex; }

  bool fitted = false;
  bool processing = false;

 signals:
  void close(int viewType);
  void scaleIndexChanged(int index);
  void canvChanged();
  void canUndoChanged(bool canUndo);

 protected:
  int scaleIndex = 7;  // 100 %
};

// Stand-in for the live view: keeps and paints the last frame.
class HvVideoView : public HvView {
  Q_OBJECT
 public:
  using HvView::HvView;
  void present(void* data, int width, int height) override;
  void present(const QImage& image);
  eViewType type() const override { return eViewVideo; }
  bool quickSaveEnabled() const override { return true; }
  QSize getCanvasSize() const override { return image.isNull() ? QSize(-1, -1) : image.size(); }
  void closeView(bool) override { emit close(type()); }

 protected:
  void paintEvent(QPaintEvent*) override;
  QImage image;
};

// Stand-in for the image view: paints its image fitted into the tab.
class HvImageView : public HvVideoView {
  Q_OBJECT
 public:
  explicit HvImageView(bool newImage, QWidget* parent = nullptr) : HvVideoView(parent), unsaved(newImage) {}
  void present(void*, int, int) override {}
  using HvVideoView::present;
  eViewType type() const override { return eViewImage; }
  bool quickSaveEnabled() const override { return false; }
  bool saveEnabled() const override { return unsaved; }
  QImage getCurImage() override { return image; }
  void closeView(bool) override {}

  bool unsaved;
  QString filePath;
};
