// The capture library's side of a live source, and the only owner of its handle: dropping the object stops
// the source and ends its threads, so a source is never given up without its stop. Every call the live frame
// makes of the capture library goes through here; the camera dialogs and the grab helpers take Handle().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "camera/camera_types.h"
#include "capdeck/capdeck.h"
#include "platform/message.h"
#include "platform/wstr.h"

class LiveSource {
 public:
  // Opens the source of the entry (a video file by its path) on the frame and view windows; null when the
  // library refuses.
  static std::unique_ptr<LiveSource> Open(HWND frame, HWND view, const DeviceEntry& entry);
  ~LiveSource();
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  HCAPDECK Handle() const { return h_; }
  // Starts it with the saved regions (none: null); the library's code.
  int Start(const std::vector<CapdeckRect>& regions);

  // ---- state ----
  int State() const;
  int PutState(int state);
  bool Previewing() const;
  bool Capturing() const;
  bool HasSource() const;
  bool Broadcasting() const;
  bool Running() const { return Previewing() || Capturing(); }
  // The camera library's camera of a native source, or the network library's of a network one.
  void* Interface() const;

  // ---- sizes ----
  // The best entry of the capability list (stills: wider or taller than the best so far; video: of the
  // largest area); none without a list.
  std::optional<std::pair<int, int>> BestSize(bool still) const;
  std::optional<std::pair<int, int>> VideoSize() const;
  std::optional<std::pair<int, int>> StillSize() const;
  void PutSize(int width, int height);
  bool GetRoi(int& x, int& y, int& w, int& h) const;
  void PutRoi(int x, int y, int w, int h);
  int Flip() const;  // bit 0 horizontal, bit 1 vertical; negative when unknown
  int PutCodec(int codec);

  // ---- frames ----
  bool CanGrab(int format) const;
  // The preview as the library keeps it (header, bottom-up BGR rows); the bytes it needs with a null buffer.
  size_t CopyPreview(void* buffer, size_t size) const;
  bool RequestStill(int type);
  int PutTrigger(int mode, int state);
  int Notify(int code, int kind, intptr_t value);
  // Frames delivered and the rate, as the library writes them.
  void Property(char16_t frames[32], char16_t rate[32]) const;
  void PutKfb(int property, int value);

  // ---- a video file ----
  std::optional<uint64_t> Duration() const;
  uint64_t Position() const;
  void PutPosition(uint64_t position);

  // ---- recording ----
  int StartRecording(const WString& path, unsigned timeLimit, unsigned frameLimit);
  int StartQuickRecording(bool quick, int& showRename);
  void StopRecording();
  uint32_t RecordStart() const;
  unsigned TimeLimit() const;
  unsigned FrameLimit() const;
  unsigned FrameCount() const;
  unsigned FileSizeKiB() const;
  WString RecordPath() const;

  // ---- overlays drawn by the library ----
  void SetScale(double previewLength, const WString& previewLabel, uint32_t stillLength, const WString& stillLabel,
                const void* calibration);
  void SetTick(double spacing);
  bool WatermarkCan() const;
  uint64_t MoveWatermark(int dx, int dy);
  int RotateWatermark(int da);
  void WatermarkMoveDialog(HWND owner);
  void WatermarkRotateDialog(HWND owner);
  uint64_t MoveMarker(int dx, int dy);

 private:
  explicit LiveSource(HCAPDECK h) : h_(h) {}
  HCAPDECK h_;
};
