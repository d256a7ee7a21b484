/*
 * Runs one camera for the dialog and fills the host's image buffers from its frames. Camera events
 * are posted to the dialog, come back through WindowProc and end in OnCameraEvent, which paints or
 * pulls the newest frame into current_. GetImage either copies current_ or snaps a still, pumping
 * messages in NestedLoop while it waits, so the camera can be closed in the middle of a transfer.
 * A null camera_ is the sign of that, and code that dispatches messages has to look at it again
 * afterwards.
 */
#include "core/usb_device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/data_source.h"
#include "core/ds_ops.h"
#include "core/mui.h"
#include "core/ui_settings.h"

namespace brivo::twain {

namespace {

// Gives null both for a null camera and for an interface the camera does not offer, so callers
// test the pointer before using it.
template <typename I>
I* Companion(IPylvex* camera, const PylvexGuid& iid) {
  void* p = nullptr;
  if (!camera || camera->QueryInterface(iid, &p) < 0) return nullptr;
  return static_cast<I*>(p);
}

// strnlen bounds the search by the field's capacity, so a name that fills its field without a
// terminator is not read past the end.
bool Contains(const char* field, size_t capacity, const char* what) {
  return std::string(field, strnlen(field, capacity)).find(what) != std::string::npos;
}

}  // namespace

bool& SwapRedBlueSwitch() {
  static bool on = false;
  return on;
}

CUSBDevice::CUSBDevice(DataSource& source, CameraLibrary& library) : source_(source), library_(library) {}

// The camera closes while view_ still exists, because CloseCamera calls the view's OnCameraClosed.
CUSBDevice::~CUSBDevice() {
  CloseCamera();
  view_.reset();
}

void CUSBDevice::SetView(std::unique_ptr<DeviceView> view) { view_ = std::move(view); }

// Posting rather than calling moves the event to the dialog's thread, where WindowProc receives it
// as wParam; no member is touched here.
void CUSBDevice::PostCameraEvent(uint32_t event, void* dialog) {
  Ops().PostMsg(dialog, kMsgCameraEvent, event, 0);
}

void CUSBDevice::NotifyPages(uintptr_t code) {
  if (view_) view_->NotifyPages(code);
}

bool CUSBDevice::OpenCamera(const char16_t* id) {
  CloseCamera();
  NotifyPages(5);
  // Read at every open, so a changed setting takes effect with the next camera opened.
  awbRgb_ = RegGetBool("AwbRGB", false);
  std::u16string text = awbRgb_ ? u"@" : u"";
  text += id ? id : u"";
  text += u";registry=";
  // The open text is at most 255 characters, as the library takes it.
  if (text.size() > 255) return false;
  camera_ = library_.Open(text.c_str());
  if (!camera_) return false;
  // Cleared first, or a camera without the internal interface would keep the previous camera's
  // model.
  model_ = nullptr;
  if (auto* internal = Companion<IPylvexInternalInternal>(camera_, IID_IPylvexInternalInternal))
    internal->get_Model(&model_);
  if (model_ && view_) view_->ShowPagesForModel(*model_);
  NotifyPages(5);
  StartCamera();
  return true;
}

bool CUSBDevice::StartCamera() {
  // Frames as a bitmap's rows (bottom-up, blue, green, red), the newest one
  // only; painting and transfers then take them as they are.
  const bool mono = model_ && (model_->flag & PYLVEX_FLAG_MONO);
  // A mono model skips the byte order request and counts as blue-first; for others a refusal is
  // remembered here and made good by a swap in CopyToDest.
  framesBgr_ = mono || camera_->put_Option(PYLVEX_OPTION_BYTEORDER, 1) >= 0;
  camera_->put_Option(PYLVEX_OPTION_UPSIDE_DOWN, 0);
  camera_->put_RealTime(1);
  if (camera_->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &CUSBDevice::PostCameraEvent, dialog_, 0) < 0)
    return false;
  if (view_) view_->AfterStart();
  return true;
}

// Zeroing pullBytes_ makes the next camera's frame sizes be measured anew. camera_ is cleared
// before Close, so whatever runs during that call already finds no camera. The view is told even
// when none was open, which includes the close at the start of each OpenCamera.
void CUSBDevice::CloseCamera() {
  current_ = {};
  spare_ = {};
  pullBuffer_.reset();
  pullBytes_ = 0;
  if (camera_) {
    IPylvex* camera = camera_;
    camera_ = nullptr;
    camera->Close();
  }
  if (view_) view_->OnCameraClosed();
}

void CUSBDevice::CloseUI(bool closeCamera) {
  if (view_) view_->CloseUI();
  if (closeCamera) CloseCamera();
}

int CUSBDevice::ExitFullScreen() { return view_ ? view_->ExitFullScreen() : 0; }

// Must choose between still and preview size just as GetImage does, since GetImage refuses a frame
// whose size differs from the one the destination was made for. With an 800 x 600 still over a 320
// x 240 preview the answer is 800 x 600.
void CUSBDevice::GetImageSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!camera_) return;
  int w = 0, h = 0;
  auto* still = Companion<IPylvexStillImage>(camera_, IID_IPylvexStillImage);
  if (still && still->get_StillResolutionNumber() > 0)
    still->get_StillSize(&w, &h);
  else
    camera_->get_Size(&w, &h);
  *width = w;
  *height = h;
}

size_t CUSBDevice::LargestFrameBytes() const {
  size_t most = 0;
  // Row padding makes the two orientations differ: 322 x 240 needs 968 * 240 = 232320 bytes,
  // turned it needs 720 * 322 = 231840.
  const auto take = [&most](int w, int h) {
    if (w <= 0 || h <= 0) return;
    const auto uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    // Either way up: a turned image swaps width and height.
    most = std::max({most, size_t{Stride24(uw)} * uh, size_t{Stride24(uh)} * uw});
  };
  int w = 0, h = 0;
  for (int i = 0, n = camera_->get_ResolutionNumber(); i < n && i < 64; ++i)
    if (camera_->get_Resolution(static_cast<unsigned>(i), &w, &h) >= 0) take(w, h);
  if (auto* still = Companion<IPylvexStillImage>(camera_, IID_IPylvexStillImage))
    for (int i = 0, n = still->get_StillResolutionNumber(); i < n && i < 64; ++i)
      if (still->get_StillResolution(static_cast<unsigned>(i), &w, &h) >= 0) take(w, h);
  return most;
}

// The pull takes no buffer length and hands over the newest frame, which
// need not be the one looked at: the buffer holds the largest frame the
// camera makes, and the record takes the size of the frame delivered.
bool CUSBDevice::PullFrame(bool still, FrameRecord* out) {
  PylvexFrameInfoV2 info{};
  const auto pull = [&](void* buffer, int pitch) {
    return still ? camera_->PullStillImageWithRowPitchV2(buffer, 24, pitch, &info)
                 : camera_->PullImageWithRowPitchV2(buffer, 24, pitch, &info);
  };
  // With a null buffer the pull only looks, filling info with the waiting frame's size.
  if (pull(nullptr, 0) < 0 || info.width == 0 || info.height == 0) return false;
  if (pullBytes_ == 0) pullBytes_ = LargestFrameBytes();
  const size_t looked = size_t{Stride24(info.width)} * info.height;
  // Also grows the buffer for a frame larger than any size the camera lists.
  if (looked > pullBytes_ || !pullBuffer_) {
    pullBytes_ = std::max(pullBytes_, looked);
    pullBuffer_.reset(new (std::nothrow) uint8_t[pullBytes_]);
    if (!pullBuffer_) {
      // Keeps the size in step with the null buffer, so the next pull measures again.
      pullBytes_ = 0;
      return false;
    }
  }
  // Row pitch 0: rows padded to 4 bytes, as a bitmap's.
  info = PylvexFrameInfoV2{};
  if (pull(pullBuffer_.get(), 0) < 0 || info.width == 0 || info.height == 0) return false;
  const size_t bytes = size_t{Stride24(info.width)} * info.height;
  if (bytes > pullBytes_) return false;
  out->pixels.assign(pullBuffer_.get(), pullBuffer_.get() + bytes);
  out->width = info.width;
  out->height = info.height;
  return true;
}

bool CUSBDevice::TakeNewestFrame() {
  if (!camera_) return false;
  bool any = false;
  // Older frames still waiting give way to the newest.
  for (int i = 0; i < 8 && PullFrame(false, &spare_); ++i) {
    // The swap keeps the pixel storage of both records in use from frame to frame, and a failed
    // pull leaves current_ whole.
    std::swap(current_, spare_);
    any = true;
  }
  return any;
}

bool CUSBDevice::ChangeResolution(unsigned index, bool still) {
  if (!camera_) return false;
  if (still) {
    if (auto* s = Companion<IPylvexStillImage>(camera_, IID_IPylvexStillImage)) s->put_eStillSize(index);
    return false;
  }
  unsigned now = 0;
  if (camera_->get_eSize(&now) >= 0 && now == index) return false;
  newStream_ = true;
  // Without this a transfer could still be served from a frame of the old stream.
  current_ = {};
  camera_->Stop();
  if (camera_->put_eSize(index) >= 0) StartCamera();
  return true;
}

void CUSBDevice::OnCameraEvent(uintptr_t event) {
  switch (event) {
    case PYLVEX_EVENT_EXPOSURE: NotifyPages(12); break;
    case PYLVEX_EVENT_TEMPTINT:
    case PYLVEX_EVENT_WBGAIN: NotifyPages(13); break;
    case PYLVEX_EVENT_IMAGE:
      if (!camera_) break;
      // The pages hear of a new stream (code 0) before its first frame is painted or pulled.
      if (newStream_) {
        NotifyPages(0);
        newStream_ = false;
      }
      if (view_)
        view_->PaintNow();
      else
        TakeNewestFrame();
      break;
    case PYLVEX_EVENT_FFC: NotifyPages(10); break;
    case PYLVEX_EVENT_DFC: NotifyPages(11); break;
    case 12: NotifyPages(14); break;
    case PYLVEX_EVENT_ERROR:
    case PYLVEX_EVENT_DISCONNECTED:
    case PYLVEX_EVENT_TIMEOUT:
      // Events of a camera already closed tell nothing new.
      if (!camera_) break;
      NotifyPages(1);
      // The first image of the next camera then announces itself as a new stream.
      newStream_ = true;
      CloseCamera();
      NotifyPages(5);
      MuiMessageBox(0, dialog_,
                    event == PYLVEX_EVENT_DISCONNECTED ? u"The camera was pulled out." : u"Failed to preview.",
                    nullptr, kMbIconWarning);
      break;
    default: break;
  }
}

// Needs an open camera on entry. A message that done accepts before dispatch is swallowed; one
// accepted afterwards has already had its effect.
bool CUSBDevice::NestedLoop(const std::function<bool(const WinMsg&, bool dispatched)>& done) {
  unsigned exposureUs = 0;
  camera_->get_ExpoTime(&exposureUs);
  // The exposure is in microseconds: 350000 adds 350 ms, for a limit of 30350 ms.
  const uint32_t limit = kStillWaitMs + exposureUs / 1000;
  const uint32_t start = Ops().TickCount();
  while (camera_) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t spent = Ops().TickCount() - start;
    if (spent >= limit || !Ops().WaitMessage(limit - spent)) return false;
    WinMsg m;
    // A dispatched message may close the camera, hence the test before each further one.
    while (camera_ && Ops().PeekMsg(&m)) {
      if (done(m, false)) return true;
      Ops().DispatchMsg(&m);
      if (done(m, true)) return true;
    }
  }
  return false;
}

void CUSBDevice::CopyToDest(const FrameRecord& frame, const ImageDest& dest) const {
  const TW_IDENTITY& app = source_.Application();
  // Hosts that show a bitmap's rows top-down get them in that order.
  const bool flip = dest.layout == PixelLayout::kBottomUpBgr &&
                    (Contains(app.ProductName, sizeof app.ProductName, "Image-Pro Plus") ||
                     Contains(app.Manufacturer, sizeof app.Manufacturer, "Cybernetics") ||
                     Contains(app.Manufacturer, sizeof app.Manufacturer, "Adobe"));
  // The two reasons to swap cancel out: with the switch on and frames that already arrive red
  // first, the bytes are copied in their own order.
  CopyFrameRows(frame.pixels.data(), frame.width, frame.height, dest, flip, SwapRedBlueSwitch() != !framesBgr_);
}

int CUSBDevice::GetImage(const ImageDest& dest) {
  if (!dest.pixels || !camera_) return 0;
  unsigned preview = 0, still = 0;
  camera_->get_eSize(&preview);
  auto* stills = Companion<IPylvexStillImage>(camera_, IID_IPylvexStillImage);
  if (stills && stills->get_StillResolutionNumber() > 0)
    stills->get_eStillSize(&still);
  else
    still = preview;
  // The image must be the size the header was written for.
  const auto fits = [&](const FrameRecord& f) {
    return !f.empty() && static_cast<int32_t>(f.width) == dest.width && static_cast<int32_t>(f.height) == dest.height &&
           size_t{Stride24(f.width)} * f.height <= dest.size;
  };
  // A camera without still resolutions had still set to preview above, so it never gets here.
  if (still != preview) {
    if (camera_->SnapN(still, 1, 0) < 0) return 0;
    newStream_ = true;
    NotifyPages(3);
    FrameRecord frame;
    const bool got = NestedLoop([&](const WinMsg& m, bool dispatched) {
      // The still is pulled before dispatch, as OnCameraEvent has no case for this event. If the
      // pull fails, the message is dispatched and the wait goes on.
      return !dispatched && m.window == dialog_ && m.message == kMsgCameraEvent &&
             m.wParam == PYLVEX_EVENT_STILLIMAGE && PullFrame(true, &frame);
    });
    // The messages run during the wait may have destroyed the dialog.
    if (dialog_ && Ops().IsWindow(dialog_)) NotifyPages(4);
    if (!got || !fits(frame)) return 0;
    CopyToDest(frame, dest);
    return 1;
  }
  // A camera that has not shown a frame of this size yet (a host that
  // transfers right after enabling) is given until the time limit for one.
  if (!fits(current_) && !NestedLoop([&](const WinMsg&, bool dispatched) { return dispatched && fits(current_); }))
    return 0;
  CopyToDest(current_, dest);
  return 1;
}

bool CUSBDevice::OpenFirstCamera() {
  DsCameraRecord list[PYLVEX_MAX];
  if (library_.Enum(list) == 0) return false;
  return OpenCamera(list[0].id);
}

intptr_t CUSBDevice::WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgCameraEvent && window == dialog_) {
    OnCameraEvent(wParam);
    return 0;
  }
  if (message == kWmInitDialog) {
    // Set before any camera opens, because StartCamera hands dialog_ to the library as the target
    // of its events.
    dialog_ = window;
    // The minimal dialog opens the first camera at once, so that a host that
    // asks for the image right after enabling finds it open.
    if (view_)
      view_->CreateContents(window);
    else
      OpenFirstCamera();
    return 0;
  }
  if (view_) {
    bool handled = false;
    const intptr_t r = view_->OnMessage(window, message, wParam, lParam, &handled);
    if (handled) return r;
  }
  // Reached only if the view did not handle the message; an open camera is left running.
  if (message == kMsgRebuildCameraList && window == dialog_ && !camera_) OpenFirstCamera();
  return 0;
}

}  // namespace brivo::twain
