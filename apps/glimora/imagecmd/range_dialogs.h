// The range and threshold dialogs: levels chosen on the image's histograms (two markers and the band
// between them, or one marker), each change previewed on the view through the dialog context's callbacks;
// and the commands that run them ("&Range...", "&Binary...") with one undo step each.
#pragma once

#include <QWidget>

#include "imagecmd/level_plot.h"
#include "imageops/contexts.h"
#include "widgets/dialog.h"

class CScopeView;

namespace imagecmd {

// The histograms (one for grey images, four for colour) under the markers.
class CLevelGraph : public QWidget {
 public:
  CLevelGraph(const int32_t (*histograms)[256], bool grey);
  LevelPlot plot() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  virtual void drawMarkers(QPainter& p) = 0;
  void marker(QPainter& p, int level);
  int zone() const;

 private:
  const int32_t (*histograms_)[256];
  int mode_;
};

class CRangeCtrl final : public CLevelGraph {
 public:
  explicit CRangeCtrl(RangeDialogContext& c);
  RangeLevels levels;
  std::function<void()> changed;  // a drag moved a level

 protected:
  void drawMarkers(QPainter& p) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class CThresholdCtrl final : public CLevelGraph {
 public:
  explicit CThresholdCtrl(ThresholdDialogContext& c);
  int level = 255;
  bool dragging = false;
  std::function<void()> changed;

 protected:
  void drawMarkers(QPainter& p) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent*) override { dragging = false; }
};

class CRangeDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CRangeDlg)
 public:
  CRangeDlg(RangeDialogContext& c, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  RangeDialogContext& context() { return c_; }
  CRangeCtrl* control() const;
  void OnReset();
  void OnBestFit();
  void OnInvert();

 private:
  void typed(int which);
  void preview();
  void showLevels();
  RangeDialogContext& c_;
  bool ready_ = false;
};

class CThresholdDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CThresholdDlg)
 public:
  CThresholdDlg(ThresholdDialogContext& c, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CThresholdCtrl* control() const;
  ThresholdDialogContext& contextRef() { return c_; }
  void OnBestFit();

 private:
  void typed();
  void show();
  ThresholdDialogContext& c_;
  bool ready_ = false;
};

// The commands' entry operations: 1 when the image changed and one undo step was recorded.
int AdjustRangeWithUndo(void** slot, CScopeView* view);
int BinarizeImageWithUndo(void** slot, CScopeView* view);

void RegisterRangeTemplates();

}  // namespace imagecmd
