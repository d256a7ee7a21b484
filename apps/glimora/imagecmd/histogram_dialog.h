// The histogram dialog: the level counts of the image for one channel, the count and share of the level
// under the mouse, or of the range dragged across. It only reads the image.
#pragma once

#include <QWidget>

#include "imagecmd/histogram_model.h"
#include "widgets/dialog.h"

namespace imagecmd {

class CHisDlg;

// The bars of the chosen channel; the mouse reads levels and ranges.
class CHisGraph : public QWidget {
 public:
  explicit CHisGraph(CHisDlg* dlg);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  int inner() const { return width() - 2; }
  CHisDlg* dlg_;
  int pressX_ = -1, dragX_ = -1;
};

// The gradient of the chosen channel under the graph.
class CRefGraph : public QWidget {
 public:
  explicit CRefGraph(CHisDlg* dlg);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CHisDlg* dlg_;
};

class CHisDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CHisDlg)
 public:
  CHisDlg(const void* image, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;

  const LevelCounts& counts() const { return counts_; }
  HistogramPointer& pointer() { return pointer_; }
  int Channel() const { return channel_; }
  int32_t Total() const { return total_; }
  // The pointer's readouts into the three value fields.
  void ShowReadouts();

 private:
  void channelChanged();
  const void* image_;
  LevelCounts counts_;
  int32_t total_ = 0;
  int channel_ = 0;
  HistogramPointer pointer_{counts_, 0};
};

// Runs the dialog over the image (not changed).
void ShowHistogramDialog(const void* image, QWidget* parent);

void RegisterHistogramTemplate();

}  // namespace imagecmd
