// The line profile dialog: modeless, one for the program; the curves of the samples under the view's
// measurement line, zoomed, panned and exported from its tool bar (the picture to the clipboard, into a new
// image window or as PNG or BMP, tab-separated text, a workbook opened in the spreadsheet program).
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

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
  void SetBackColor(COLORREF c) { back_ = c; }
  COLORREF GetBackColor() const { return back_; }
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
  COLORREF back_ = RGB(255, 255, 255);
};

// The colour dialog of the graph's background: the colour chosen, or nothing when cancelled.
class CMFCColorDialogEx {
 public:
  static std::optional<COLORREF> Choose(COLORREF current, QWidget* parent);
  // Tests answer in its place (null: the real dialog).
  static void SetAnswerer(std::function<std::optional<COLORREF>(COLORREF current)> a);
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
  void OnCopy();
  void OnCapture();
  void OnBackground();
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
