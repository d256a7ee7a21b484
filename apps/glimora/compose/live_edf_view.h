// The live focus-stacking window: its view shows the fused image of the live video's frames and the live
// picture as an inset in a corner of the window, which the user drags to another corner.
#pragma once

#include <vector>

#include "compose/live_edf_view_model.h"
#include "compose/live_edf_view_session.h"
#include "compose/live_view_common.h"

namespace compose {

class CEdfView : public CLiveModeView {
  GL_DECLARE_MESSAGE_MAP(CEdfView)
 public:
  explicit CEdfView(QWidget* parent);
  ~CEdfView() override;

  // Starts on the live frame's frames; false when the library or the capture refuses (nothing runs then).
  // The profile gives the "EDF" settings.
  bool StartLive(CWinApp& profile, const LiveFeedSource& source);
  void StopLive(bool keep) override;
  // The inset laid out in the client area now.
  EdfInset& Inset();

 protected:
  void DrawOver(RenderTarget& rt, const QRect& clip) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void stop(bool keep, bool destroying);
  static void FrameHook(void* context, void* pixels, int width, int height, int bitsPerChannel);
  LRESULT OnReady(WPARAM, LPARAM);
  LRESULT OnError(WPARAM code, LPARAM);
  LRESULT OnInsetSize(WPARAM, LPARAM);
  void applyDrag(EdfInset::Result r);

  EdfLiveSession session_;
  EdfInset inset_{kCornerBottomLeft, 25};
  int frameWidth_ = 0, frameHeight_ = 0;  // the fused image's size; frames of another size are not fed
  std::vector<uint8_t> preview_;
};

class CEdfFrame : public CLiveModeFrame {
 public:
  CEdfFrame();
  CEdfView* EdfView() const { return static_cast<CEdfView*>(View()); }
};

// The application's "ED&F..." on the live video: the live focus-stacking window (menu 556).
void RegisterLiveEdf(CScopeApp& app);

}  // namespace compose
