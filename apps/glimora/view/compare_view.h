// The compare window (frame resource 184): two or four image views' pictures side by side (two in a row, four
// in two rows) at one zoom, scrolled together. Each entry keeps the compare view's scaled picture; a live
// compare rebuilds them as the video runs.
#pragma once

#include <QAbstractScrollArea>

#include "view/thumbnail_entry.h"
#include "widgets/mdi.h"
#include "shell/helpers.h"

class QTimer;
class RenderTarget;

class CCompareView : public QtWnd<QAbstractScrollArea> {
  GL_DECLARE_MESSAGE_MAP(CCompareView)
 public:
  explicit CCompareView(QWidget* parent = nullptr);
  ~CCompareView() override;

  // The entries (shared), the image size of every entry and whether any shows live video.
  void SetEntries(ThumbnailList entries, int width, int height, bool live);
  const ThumbnailList& Entries() const { return entries_; }
  // Whether an entry still shows live video (the pictures are then made again ten times a second).
  bool ShowsLive() const { return live_; }
  // After the live video went: the window stops following it and shows the last pictures.
  void Refresh();
  // Columns × rows of the cells: 2 × 1 for two entries, 2 × 2 for four.
  QSize Cells() const;
  // The size of one cell of the client area.
  QSize CellSize() const;
  ZoomRatio Zoom() const { return zoom_; }
  void SetZoom(ZoomRatio z);
  // -1 fits the cell width, -2 the height, -3 both, -4 both only when that zoom is above 100 % (else 1:1).
  void FitZoom(int code);
  // The picture of entry i scaled to the zoom (made once per zoom; again for live entries).
  const void* CompareImage(size_t i);
  void DrawDirect2D(RenderTarget& rt, const QRect& clip);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void OnZoom(UINT id);
  void OnZoomBox();
  void OnUpdateZoomBox(CCmdUI* ui);
  void layoutScroll();
  void dropCompareImages();

  ThumbnailList entries_;
  int width_ = 0, height_ = 0;
  bool live_ = false;
  QTimer* liveTimer_ = nullptr;
  ZoomRatio zoom_{1, 1};
  ZoomRatio madeAt_{0, 0};
};

class CCompareFrame : public CMDIChildWnd {
 public:
  explicit CCompareFrame(QWidget* parent = nullptr);
  CCompareView* View() const { return view_; }

 private:
  CCompareView* view_;
};

// Every open compare window refreshed (the live frame went).
void RefreshCompareWindows();
