// The live stitching window: while the live video runs, the image library lays its frames on a large canvas.
// The view's image is a header without pixels that gives the canvas size (scroll range, zoom); the view reads
// only the part it shows, with a margin, scaled to the zoom, and draws the live frame at its place framed in
// the colour of the match state, scrolling to follow it. Stopping keeps the mosaic as the window's image.
#pragma once

#include <QImage>

#include <atomic>
#include <functional>

#include "capdeck/capdeck.h"
#include "compose/live_stitch_view_session.h"
#include "image/dib.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"

class CDC;
class CScopeApp;
class CVideoFrame;

namespace compose {

// What the window takes of the live video it feeds from.
struct LiveStitchSource {
  HCAPDECK capture = nullptr;
  int width = 0, height = 0;  // the live frame's
  int flag = 0;               // the library's mode: 1 for cameras of the camera library that ask for it
  double scale = 0;           // the live calibration (pixels per metre), 0 for none
  // The live frame as the live video shows it, upright (null when there is none).
  std::function<QImage()> picture;
};
LiveStitchSource LiveStitchSourceOf(CVideoFrame& frame);

class CStitchView : public CScopeView {
  GL_DECLARE_MESSAGE_MAP(CStitchView)
 public:
  CStitchView();
  ~CStitchView() override;

  // Starts the library and hooks the view into the live frames; false when the library cannot start.
  bool Start(LiveStitchSource source);
  // Ends the run: unhooks, stops the library once no frame is inside it; with keep the mosaic becomes the
  // view's image ("Settings"/"CaptureDPI" in both resolution fields), and without one the user is warned.
  void StopLive(bool keep);
  bool running() const { return session_.running(); }
  HCAPDECK capture() const { return source_.capture; }
  LiveViewFeed& feed() { return session_.feed(); }
  const StitchFollow& follow() const { return follow_; }
  // While running the canvas header is no image: no command, list or drawing of the image view reads it.
  bool HasImage() const override;

  // The drawing of a running view in client coordinates: the canvas part read for the display, the live
  // frame at its place, its outline and texts.
  void DrawLive(CDC& dc);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class CStitchFrame;
  static void FrameHook(void* ctx, void* pixels, int width, int height, int bitsPerChannel);
  LRESULT OnStatus(WPARAM, LPARAM);
  LRESULT OnError(WPARAM code, LPARAM);
  LRESULT OnFollow(WPARAM, LPARAM);
  LRESULT OnRepaint(WPARAM, LPARAM);
  void OnStartPause() { feed().TogglePause(); }
  void OnUpdateStartPause(CCmdUI* ui);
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
  LiveStitchSource source_;
  StitchFollow follow_{1, 1};
  HWND self_ = nullptr;  // posted to from the capture thread
  bool hooked_ = false;
  std::atomic<bool> repaintQueued_{false};
  int scrollMode_ = 1;
  bool autoCrop_ = true;
  bool refresh_ = true;
  RECT visible_{}, read_{};
  StitchZoom readZoom_{0, 0};
  PackedDib displayDib_;  // the read part at the zoom
  QImage display_;        // the same, upright, as drawn
};

class CStitchFrame : public CScopeFrame {
 public:
  CStitchFrame();
  ~CStitchFrame() override;
  CStitchView* StitchView() const { return static_cast<CStitchView*>(View()); }
  // 1162 while stitching runs, afterwards 1134 as an image window.
  UINT ActivationMessage() const override;
  // Feeding pauses while the close is asked about.
  bool QueryClose() override;
};

// Makes the live stitching window over the live video and registers it with the main window; null while live
// focus stacking runs, without a main window or when the library cannot start.
CStitchFrame* StartLiveStitching(CScopeApp& app, LiveStitchSource source);
// Stops the registered live stitching, keeping the mosaic; false when none runs.
bool StopLiveStitching(CScopeApp& app);
// The live frame's command 30244, the window's menu and the stop when the live video closes.
void RegisterLiveStitch(CScopeApp& app);

}  // namespace compose
