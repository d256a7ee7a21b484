// The live stitching window: while the live video runs, the image library lays its frames on a large canvas.
// The view's image is a header without pixels that gives the canvas size (scroll range, zoom); the view reads
// only the part it shows, with a margin, scaled to the zoom, and draws the live frame at its place framed in
// the colour of the match state, scrolling to follow it. Stopping keeps the mosaic as the window's image.
#pragma once

#include <QImage>

#include <functional>
#include <vector>

#include "compose/live_stitch_view_session.h"
#include "compose/live_view_common.h"
#include "image/dib.h"

namespace compose {

// What the window takes of the live video beyond its feed: the library's mode (1 for cameras of the camera
// library whose model asks for it) and, for tests, the live picture (null: the capture library's preview).
struct LiveStitchOptions {
  int flag = 0;
  std::function<QImage()> picture;
};
int LiveStitchFlag(const CVideoFrame& live);

class CStitchView : public CLiveModeView {
  GL_DECLARE_MESSAGE_MAP(CStitchView)
 public:
  explicit CStitchView(QWidget* parent);
  ~CStitchView() override;

  // Starts the library on the live frames and hooks the view into them; false when the library or the
  // capture refuses (nothing runs then). The profile gives the "Stitch" settings.
  bool StartLive(CWinApp& profile, const LiveFeedSource& source, LiveStitchOptions options = {});
  // Unhooks, stops the library once no frame is inside it; with keep the mosaic becomes the view's image
  // ("Settings"/"CaptureDPI" in both resolution fields), and without one the user is warned.
  void StopLive(bool keep) override;
  const StitchFollow& follow() const { return follow_; }

  // The drawing of a running view in client coordinates: the canvas part read for the display, the live
  // frame at its place, its outline and texts.
  void DrawLive(RenderTarget& rt);

 protected:
  bool DrawsImage() const override { return !Running(); }
  void DrawOver(RenderTarget& rt, const QRect& clip) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  static void FrameHook(void* ctx, void* pixels, int width, int height, int bitsPerChannel);
  LRESULT OnStatus(WPARAM, LPARAM);
  LRESULT OnError(WPARAM code, LPARAM);
  LRESULT OnFollow(WPARAM, LPARAM);
  void OnUpdateStatusIcon(CCmdUI* ui);
  void OnUpdateCanvasPane(CCmdUI* ui);
  void OnUpdateZoomPane(CCmdUI* ui);

  void stop(bool keep, bool destroying);
  void setCanvas(int width, int height);
  void followLiveFrame();
  // Reads the canvas again where needed; the display rectangle on the zoomed canvas.
  RECT updateDisplay();
  RECT visibleRect() const;
  StitchZoom zoom() const { return {Zoom().numerator, Zoom().denominator}; }
  POINT scroll() const;
  SIZE client() const;

  StitchLiveSession session_;
  LiveStitchOptions options_;
  StitchFollow follow_{1, 1};
  int scrollMode_ = 1;
  bool autoCrop_ = true;
  bool refresh_ = true;
  RECT visible_{}, read_{};
  StitchZoom readZoom_{0, 0};
  PackedDib displayDib_;  // the read part at the zoom
  QImage display_;        // the same, upright, as drawn
  std::vector<uint8_t> preview_;
};

class CStitchFrame : public CLiveModeFrame {
 public:
  CStitchFrame();
  CStitchView* StitchView() const { return static_cast<CStitchView*>(View()); }
};

// Makes the live stitching window (menu 557) over a live feed; null, with a warning, when it cannot start.
CStitchFrame* StartLiveStitching(CScopeApp& app, const LiveFeedSource& source, LiveStitchOptions options);
// The application's "S&titch..." on the live video: the live stitching window.
void RegisterLiveStitch(CScopeApp& app);

}  // namespace compose
