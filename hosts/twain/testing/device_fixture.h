// The data source with its real camera device over a fake camera library:
// what a host drives natively, down to the camera object's operations.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/usb_device.h"
#include "testing/fake_camera.h"
#include "testing/source_fixture.h"

namespace brivo::twain::testing {

class FakeLibrary : public CameraLibrary {
 public:
  std::vector<FakeCamera*> cameras;
  std::vector<std::u16string> opened;
  unsigned Enum(DsCameraRecord out[PYLVEX_MAX]) override {
    for (size_t i = 0; i < cameras.size(); ++i) {
      out[i] = DsCameraRecord{};
      const std::u16string id = u"\\\\?\\usb#vid_0547&pid_6310#cam" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      std::copy(id.begin(), id.end(), out[i].id);
      out[i].model = &cameras[i]->model;
    }
    return static_cast<unsigned>(cameras.size());
  }
  IPylvex* Open(const char16_t* text) override {
    opened.emplace_back(text);
    const std::u16string t(text);
    for (size_t i = 0; i < cameras.size(); ++i)
      if (t.find(u"#cam" + std::u16string(1, static_cast<char16_t>(u'0' + i))) != std::u16string::npos) {
        cameras[i]->closed = false;
        return static_cast<IPylvex*>(cameras[i]);
      }
    return nullptr;
  }
};

// Records the page notifications the device broadcasts.
class RecordingView : public DeviceView {
 public:
  explicit RecordingView(std::vector<uintptr_t>* codes) : codes_(codes) {}
  void CreateContents(void* dialog) override { Ops().PostMsg(dialog, kMsgRebuildCameraList, 0, 0); }
  intptr_t OnMessage(void*, uint32_t, uintptr_t, intptr_t, bool* handled) override {
    *handled = false;
    return 0;
  }
  void PaintNow() override { device->TakeNewestFrame(); }
  void NotifyPages(uintptr_t code) override { codes_->push_back(code); }
  void ShowPagesForModel(const PylvexModel&) override {}
  void AfterStart() override {}
  void CloseUI() override {}
  int ExitFullScreen() override { return 0; }
  void OnCameraClosed() override {}
  CUSBDevice* device = nullptr;

 private:
  std::vector<uintptr_t>* codes_;
};

class DeviceTest : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    camera = FakeCamera();
    codes.clear();
    library = FakeLibrary();
    library.cameras = {&camera};
    ds = std::make_unique<DataSource>([this](DataSource& source, bool* created) -> std::unique_ptr<CTWAIN> {
      auto d = std::make_unique<CUSBDevice>(source, library);
      auto view = std::make_unique<RecordingView>(&codes);
      view->device = d.get();
      d->SetView(std::move(view));
      usb = d.get();
      *created = true;
      return d;
    });
  }
  // The source (with its device) goes before the camera it holds.
  void TearDown() override { ds.reset(); }
  // Opened and enabled without the user interface; the dialog's start opens the first camera.
  void Start() {
    GoTo(6);
    win.Pump();
    ASSERT_EQ(camera.starts, 1);
  }
  // A preview frame arrives and its image event is handled.
  void Frame(uint8_t seed = 7) {
    int w = 0, h = 0;
    camera.get_Size(&w, &h);
    camera.PushPreview(PatternFrame(static_cast<uint32_t>(w), static_cast<uint32_t>(h), seed));
    camera.Emit(PYLVEX_EVENT_IMAGE);
    win.Pump();
  }
  std::vector<uint8_t> Native() {
    TW_HANDLE h = nullptr;
    if (Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h) != TWRC_XFERDONE) return {};
    std::vector<uint8_t> b = win.Block(h);
    win.blocks.erase(h);
    TW_PENDINGXFERS p{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
    return b;
  }

  FakeCamera camera;
  FakeLibrary library;
  CUSBDevice* usb = nullptr;
  std::vector<uintptr_t> codes;
};

}  // namespace brivo::twain::testing
