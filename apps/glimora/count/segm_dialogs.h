// The colour-cube (1302, "IDD_COUNT_COLORCUBE") and histogram (488, "IDD_COUNT_HISTORGRAM") tool windows of
// a new count: their previews change the view's image in place through the image-processing library, OK
// makes the count in a new window, closing puts the image back.
#pragma once

#include <QIcon>
#include <QPointer>

#include <array>
#include <vector>

#include "count/count_settings.h"
#include "count/segm_blocks.h"
#include "count/segm_library.h"
#include "widgets/dialog.h"

class CScopeView;
class CWinApp;
class CColorButton;

namespace count {

struct ViewCount;

void RegisterSegmDialogResources();

// The pick buttons' icons: a pipette with a plus (add) or a minus (remove).
QIcon PickIcon(bool add);

class CCountColorCubeDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountColorCubeDlg)
 public:
  // A new count (own handle), or reopened on the view's colour-cube count (its handle and settings).
  CCountColorCubeDlg(CScopeView& view, CWinApp& profile, const ViewCount* reopen = nullptr);
  ~CCountColorCubeDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { DestroyWindow(); }

  // A click on the view's client area while picking; the colour under the pointer.
  void PickAt(POINT client);
  void ShowPixelColor(uint32_t packed);
  void OnOptions();

  std::array<int, 3> tolerances{10, 10, 10};
  OutlineSettings outline;
  CountSettings settings;
  int neighbourhood = 1;
  SegmHandle handle;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnPickMode(UINT id);
  void OnTolerance(UINT id);
  void OnPreviewColor();
  void OnAverage();
  COLORREF previewColor() const;
  CColorButton* previewButton() const;
  void* segm() const { return handle ? handle.get() : shared_; }
  QPointer<CScopeView> view_;
  CWinApp& profile_;
  void* shared_ = nullptr;  // the view's handle when reopened
  COLORREF reopenPreview_ = 0;
  bool initialised_ = false, accepted_ = false;
};

class CCountHistogramDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountHistogramDlg)
 public:
  // A new count (own handle), or reopened on the view's histogram count (its handle, marks and settings).
  CCountHistogramDlg(CScopeView& view, bool rgb, CWinApp& profile, const ViewCount* reopen = nullptr);
  ~CCountHistogramDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { DestroyWindow(); }

  void GetMarks(HistogramMarks& out) const { out = marks_; }
  // New marks: stored when they differ, then OK enabled and the preview refreshed.
  void SetMarks(const HistogramMarks& m);
  // The low (true) or high edit's number taken as the shown channel's mark.
  void ApplyEditMark(bool low);
  void SelectChannel(int channel);
  void UpdatePreview();
  void OnOptions();
  int channel() const { return channel_; }
  const std::array<uint32_t, 4 * 256>& histogram() const { return table_; }

  OutlineSettings outline;
  CountSettings settings;
  SegmHandle handle;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnPreviewColor();
  COLORREF previewColor() const;
  CColorButton* previewButton() const;
  void* segm() const { return handle ? handle.get() : shared_; }
  QPointer<CScopeView> view_;
  CWinApp& profile_;
  void* shared_ = nullptr;  // the view's handle when reopened
  COLORREF reopenPreview_ = 0;
  bool rgb_;
  int channel_ = 2;
  HistogramMarks marks_;
  std::array<uint32_t, 4 * 256> table_{};
  bool accepted_ = false;
};

}  // namespace count
