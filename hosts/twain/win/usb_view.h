// The windows of the camera device: the dialog "TWAIN" with the task panel of
// settings pages on the left and the live preview on the right (zoom,
// scrolling, panning, full screen) with the white-balance and exposure
// rectangles over it. Everything runs on the thread that owns the dialog.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "core/preview.h"
#include "core/task_panel.h"
#include "core/usb_device.h"
#include "win/page.h"
#include "win/window.h"

namespace brivo::twain::win {

class UsbView;

// The task panel: the headers and the pages below them.
class TaskPanel : public Window {
 public:
  explicit TaskPanel(UsbView& host) : host_(host) {}
  ~TaskPanel() override;
  TaskPanelModel& Model() { return model_; }
  void AddPage(const char16_t* title, const char* key, Page* page);
  Page* PageOf(const std::string& key) const;
  const std::vector<std::unique_ptr<Page>>& Pages() const { return pages_; }
  int32_t PageWidth() const { return pageWidth_; }
  void SetShown(const std::string& key, bool shown);
  void Layout();
  void UpdateScroll();
  bool ShownAndExpanded(const std::string& key) const;
  HFONT Font() const { return font_; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

 private:
  void Paint();
  void DoScroll(int32_t code, int32_t track, int32_t notches);
  UsbView& host_;
  TaskPanelModel model_;
  std::vector<std::unique_ptr<Page>> pages_;
  int32_t pageWidth_ = 0;
  HFONT font_ = nullptr;
};

class PreviewHook : public Subclass {
 public:
  static constexpr const wchar_t* kProperty = L"{5554140C-FFA2-4E7C-90FE-D8C2DE197C63}";
  explicit PreviewHook(UsbView& host) : host_(host) {}

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  UsbView& host_;
};

class UsbView : public DeviceView {
 public:
  explicit UsbView(CUSBDevice& device);
  ~UsbView() override;

  // DeviceView
  void CreateContents(void* dialog) override;
  intptr_t OnMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled) override;
  void PaintNow() override;
  void NotifyPages(uintptr_t code) override;
  void ShowPagesForModel(const PylvexModel& model) override;
  void AfterStart() override;
  void CloseUI() override;
  int ExitFullScreen() override;
  void OnCameraClosed() override;

  CUSBDevice& Device() const { return device_; }
  IPylvex* Camera() const { return device_.Camera(); }
  HWND DialogWindow() const { return dialog_; }
  HWND PreviewWindow() const { return preview_; }
  TaskPanel* Panel() const { return panel_.get(); }
  Zoom CurrentZoom() const { return fullScreen_ ? fsZoom_ : zoom_; }
  int32_t ImageWidth() const { return imageWidth_; }
  int32_t ImageHeight() const { return imageHeight_; }
  void SetZoom(int32_t a, int32_t b);
  void FitZoom();
  void ToggleFullScreen();
  void ReadRects();
  void UpdateScrollBars();

  // For the preview's procedure.
  LRESULT PreviewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* passOn);

 private:
  void Layout();
  void PaintPreview(HDC dc);
  void DrawOverlay(HDC dc, const FRect& r, HPEN pen, COLORREF colour, const std::u16string& label, int32_t ox,
                   int32_t oy, Zoom z);
  bool CanPan() const;
  void ScrollBar(int bar, int32_t code, int32_t track, int32_t amount, bool relative);
  void ClientWithBars(int32_t* w, int32_t* h) const;
  void Offsets(int32_t* ox, int32_t* oy) const;
  void OverlayVisibility(const std::string& key);
  void DragTo(POINT p);
  HCURSOR CursorFor(CursorShape s) const;
  const std::string& WhiteBalanceKey() const;

  CUSBDevice& device_;
  HWND dialog_ = nullptr, preview_ = nullptr;
  std::unique_ptr<TaskPanel> panel_;
  PreviewHook hook_{*this};
  HFONT uiFont_ = nullptr;
  HPEN redPen_ = nullptr, greenPen_ = nullptr;
  HCURSOR arrow_ = nullptr, grab_ = nullptr, openHand_ = nullptr;
  HCURSOR sizeAll_ = nullptr, sizeWe_ = nullptr, sizeNs_ = nullptr, sizeNwse_ = nullptr, sizeNesw_ = nullptr;
  int32_t gap_ = 0, margin_ = 0;
  Zoom zoom_, fsZoom_;
  int32_t imageWidth_ = 0, imageHeight_ = 0;
  bool fullScreen_ = false, panning_ = false;
  RECT savedRect_{};
  POINT last_{};
  // The overlays: shown flags, rectangles in preview orientation, drag handles.
  bool aeShown_ = false, wbShown_ = false;
  FRect aeRect_, wbRect_;
  int aeHandle_ = -1, wbHandle_ = -1;
};

}  // namespace brivo::twain::win
