// The line profile dialog: modeless, one for the program; the curves of the samples under the view's
// measurement line, zoomed, panned and exported from its tool bar (picture as PNG or BMP, tab-separated
// text, a workbook opened in the spreadsheet program).
#pragma once

#include <QWidget>

#include "image/dib.h"
#include "imagecmd/profile_model.h"
#include "widgets/dialog.h"

class CScopeView;

namespace imagecmd {

class CGraphImpl final : public QWidget {
 public:
  CGraphImpl();
  ProfileGraphModel model;
  QRect plot() const;
  // The graph as drawn, as a 24-bit packed DIB (null when it cannot be made).
  PackedDib RenderToDib();
  std::function<void()> viewChanged;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void draw(QPainter& p, const QRect& r);
  void layout();
  QPoint anchor_;
  ProfileGraphModel::Window saved_{};
  bool dragging_ = false;
};

// The channel choice of the text export: red, green, blue, brightness.
class CChannelDlg final : public CDialog {
 public:
  explicit CChannelDlg(QWidget* parent = nullptr);
  std::array<bool, 4> columns{true, true, true, true};
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CProfileDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CProfileDlg)
 public:
  CProfileDlg();
  BOOL OnInitDialog() override;
  void OnCancel() override;
  CGraphImpl* graph() const;
  // The view's samples into the graph (nothing without a view).
  void Refresh();
  CScopeView* view = nullptr;
  bool tipPending = true;
  void UpdateTools();
  void OnSaveAs();
  void OnExportText();
  void OnExportExcel();
  void OnZoom(UINT id);
  void OnBestFit();
};

// The process-wide dialog (null until the first command).
CProfileDlg* ProfileDialog();
// Command 30916 of a view: the dialog made on first use, shown, following this view.
void ShowProfileFor(CScopeView& view);
// After an edit of the view's image or shapes: the dialog follows when it shows this view.
void UpdateProfileFor(CScopeView& view);

void RegisterProfileTemplates();

}  // namespace imagecmd
