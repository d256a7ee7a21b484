// The Windows UVC cameras end to end under Wine: emulated cameras as capture source filters of our own
// (brivo_uvc_source.dll), registered in the video-input category under names that carry a pair of the
// table, found by the factory through Wine's system device enumerator, and streamed through Wine's
// capture graph builder, filter graph, sample grabber and null renderer into the camera object's frame sink;
// resolution changes, the still path, and controls that go through the standard interfaces and kernel
// streaming into the emulated firmware.
#include <gtest/gtest.h>

#include <windows.h>
// windows.h first.
#include <dshow.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "uvc_source_filter.h"
#include "wic_jpeg.h"
#include "win_uvc_camera.h"
#include "win_uvc_factory.h"

namespace {

enum SlotId { kRgbCamera, kMjpegXuCamera, kTarvoCamera, kFennCamera, kWebcam, kUpperCase, kPlainAa47, kSecond510b };

struct Registration {
  SlotId slot;
  const wchar_t* instance;
  const wchar_t* friendlyName;
};
const Registration kRegistrations[] = {
    {kRgbCamera, L"usb#vid_1e4e&pid_0100#emulated", L"Emulated RGB camera"},
    {kMjpegXuCamera, L"usb#vid_aa47&pid_510b#emulated1", L"Emulated extension-unit camera"},
    {kTarvoCamera, L"usb#vid_5001&pid_0547#emulated", L"Emulated family 4"},
    {kFennCamera, L"usb#vid_0547&pid_abcd#emulated", L"Emulated family 5"},
    {kWebcam, L"usb#vid_046d&pid_0825#webcam", L"An ordinary webcam"},
    {kUpperCase, L"usb#VID_AA47&PID_3502#upper", L"Upper-case ids"},
    {kPlainAa47, L"usb#vid_aa47&pid_3502#emulated", L"Camera without a model"},
    {kSecond510b, L"usb#vid_aa47&pid_510b#emulated2", L"Emulated extension-unit camera"},
};

UvcSourceSetup setupOf(SlotId slot) {
  UvcSourceSetup s = {};
  s.fps = 30;
  s.stillPin = 1;
  s.stillConfig = 1;
  switch (slot) {
    case kRgbCamera:
      // A width whose rows need padding; a size repeated in another subtype; one size only in Motion-JPEG.
      s.vendor = 0x1E4E, s.product = 0x0100;
      s.previewPin = 1;
      s.formatCount = 4;
      s.formats[0] = {0, 322, 240};
      s.formats[1] = {0, 160, 120};
      s.formats[2] = {1, 322, 240};
      s.formats[3] = {1, 640, 480};
      break;
    case kMjpegXuCamera:
    case kSecond510b:
      s.vendor = 0xAA47, s.product = 0x510B;
      s.mjpeg = 1;
      s.previewPin = 1;
      s.formatCount = 4;
      s.formats[0] = {1, 640, 360};
      s.formats[1] = {1, 320, 240};
      s.formats[2] = {0, 320, 240};
      s.formats[3] = {1, slot == kSecond510b ? 176 : 160, 120};
      break;
    case kWebcam:
      // Not offered (no pair of the table); opened by hand, its graph refuses to run.
      s.vendor = 0x046D, s.product = 0x0825;
      s.failRun = 1;
      s.formatCount = 1;
      s.formats[0] = {0, 160, 120};
      break;
    case kTarvoCamera:
      // No preview pin and no still path.
      s.vendor = 0x5001, s.product = 0x0547;
      s.stillPin = 0;
      s.formatCount = 1;
      s.formats[0] = {0, 160, 120};
      break;
    default:
      s.vendor = slot == kFennCamera ? 0x0547 : 0xAA47;
      s.product = slot == kFennCamera ? 0xABCD : 0x3502;
      s.previewPin = 1;
      s.stillConfig = 0;  // a still pin without stream configuration: no still path
      s.formatCount = 1;
      s.formats[0] = {0, 160, 120};
      break;
  }
  return s;
}

class ComEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    for (const Registration& r : kRegistrations) {
      const UvcSourceSetup s = setupOf(r.slot);
      ASSERT_EQ(UvcSourceSetupSlot(r.slot, &s), S_OK);
      ASSERT_EQ(UvcSourceRegister(r.slot, r.instance, r.friendlyName), S_OK) << r.slot;
    }
  }
  void TearDown() override {
    for (const Registration& r : kRegistrations) UvcSourceUnregister(r.slot, r.instance);
    CoUninitialize();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

const UvcBrandNames kBrands{"TARVO2P", "FENN2B", "FENN2A"};
const MjpegDecoderApi kDecoder{wicMjpegOpen, wicMjpegDecode, wicMjpegClose};

UvcSourceStats stats(SlotId slot) {
  UvcSourceStats s = {};
  UvcSourceGetStats(slot, &s);
  return s;
}

// The frames the camera's sink got, copied.
struct Frames {
  std::mutex lock;
  std::condition_variable arrived;
  int count = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> last;

  void attach(HvSCMOS& camera) {
    camera.setImageSink([this](void* pixels, int w, int h) {
      const size_t size = ((static_cast<size_t>(w) * 3 + 3) & ~size_t{3}) * static_cast<size_t>(h);
      std::lock_guard<std::mutex> l(lock);
      last.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + size);
      width = w, height = h;
      ++count;
      arrived.notify_all();
    });
  }
  // Waits for n frames more than now (and of the size given, when given).
  bool waitFor(int n, int w = 0, int h = 0) {
    std::unique_lock<std::mutex> l(lock);
    const int target = count + n;
    return arrived.wait_for(l, std::chrono::seconds(20), [&] {
      return count >= target && (!w || (width == w && height == h));
    });
  }
  std::vector<uint8_t> copy(int* w, int* h) {
    std::lock_guard<std::mutex> l(lock);
    *w = width, *h = height;
    return last;
  }
};

std::string idOf(const std::vector<tagHVSCMOSDev>& devices, const char* instance) {
  for (const tagHVSCMOSDev& d : devices)
    if (d.id.find(instance) != std::string::npos) return d.id;
  return {};
}

// The open camera of an enumerated device, streaming into `frames`.
std::unique_ptr<HvSCMOS> open(const char* instance, Frames* frames, bool* started) {
  HVSCMOSCAMERAWIN factory(kBrands, kDecoder);
  const std::string id = idOf(factory.enumSCMOSDevice(), instance);
  std::unique_ptr<HvSCMOS> camera = id.empty() ? nullptr : factory.createSCMOSCamera(id);
  if (!camera) return nullptr;
  frames->attach(*camera);
  *started = camera->startSCMOSCamera();
  return camera;
}

// The frame's rows, bottom-up as RGB24 samples come, against the firmware's picture n (any of its lap);
// the last buffer row repeats the one before and is left out. Answers the largest difference of the best n.
int rgbDifference(SlotId slot, const std::vector<uint8_t>& frame, int w, int h, bool bottomUp) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  int best = 256;
  for (uint64_t n = 0; n < 64 && best > 0; ++n) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    UvcSourcePicture(slot, n, w, h, rgb.data());
    int worst = 0;
    for (int row = 0; row < h - 1 && worst < best; ++row) {
      const int y = bottomUp ? h - 1 - row : row;
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          worst = std::max(worst, std::abs(frame[stride * row + x * 3 + k] - rgb[(static_cast<size_t>(y) * w + x) * 3 + 2 - k]));
    }
    best = std::min(best, worst);
  }
  return best;
}

// The mean difference to the best of the lap's pictures (for Motion-JPEG, which is lossy).
double meanDifference(SlotId slot, const std::vector<uint8_t>& frame, int w, int h) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  double best = 1e9;
  for (uint64_t n = 0; n < 64; ++n) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    UvcSourcePicture(slot, n, w, h, rgb.data());
    double sum = 0;
    for (int y = 0; y < h - 1; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          sum += std::abs(frame[stride * y + x * 3 + k] - rgb[(static_cast<size_t>(y) * w + x) * 3 + 2 - k]);
    best = std::min(best, sum / (3.0 * w * (h - 1)));
  }
  return best;
}

// Triggers a still through the device filter's video control in the camera's graph.
bool triggerStill(HVSCMOSWIN* camera) {
  IBaseFilter* source = nullptr;
  if (!camera->graph() || FAILED(camera->graph()->FindFilterByName(L"Source", &source))) return false;
  IAMVideoControl* control = nullptr;
  IPin* still = nullptr;
  bool ok = SUCCEEDED(source->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&control))) &&
            SUCCEEDED(source->FindPin(L"Still", &still)) && SUCCEEDED(control->SetMode(still, VideoControlFlag_Trigger));
  if (still) still->Release();
  if (control) control->Release();
  source->Release();
  return ok;
}

bool hasFilter(HVSCMOSWIN* camera, REFCLSID clsid) {
  IEnumFilters* filters = nullptr;
  if (!camera->graph() || FAILED(camera->graph()->EnumFilters(&filters))) return false;
  bool found = false;
  IBaseFilter* f = nullptr;
  while (!found && filters->Next(1, &f, nullptr) == S_OK) {
    CLSID c;
    found = SUCCEEDED(f->GetClassID(&c)) && IsEqualCLSID(c, clsid);
    f->Release();
  }
  filters->Release();
  return found;
}

bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) Sleep(50);
  return done();
}

}  // namespace

TEST(WinUvcGraph, EnumerationListsTheTablesCamerasUnderTheirNames) {
  HVSCMOSCAMERAWIN factory(kBrands, kDecoder);
  std::vector<std::string> listed;
  for (const tagHVSCMOSDev& d : factory.enumSCMOSDevice()) {
    EXPECT_EQ(d.id.rfind("@device:sw:", 0), 0u) << d.id;
    listed.push_back(d.id.substr(d.id.find('\\') + 1) + " = " + d.name);
  }
  std::sort(listed.begin(), listed.end());
  // The webcam and the upper-case ids are not offered; family 4 and 5 come under their brand names; the two
  // identical cameras each under their own id.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "usb#vid_0547&pid_abcd#emulated = FENN2A",
                        "usb#vid_1e4e&pid_0100#emulated = Emulated RGB camera",
                        "usb#vid_5001&pid_0547#emulated = TARVO2P",
                        "usb#vid_aa47&pid_3502#emulated = Camera without a model",
                        "usb#vid_aa47&pid_510b#emulated1 = Emulated extension-unit camera",
                        "usb#vid_aa47&pid_510b#emulated2 = Emulated extension-unit camera",
                    }));
  // Creation binds the exact device chosen.
  const long before = stats(kSecond510b).filters, other = stats(kMjpegXuCamera).filters;
  Frames frames;
  bool started = false;
  std::unique_ptr<HvSCMOS> camera = open("#emulated2", &frames, &started);
  ASSERT_TRUE(camera && started);
  EXPECT_EQ(camera->family(), 3);
  EXPECT_TRUE(camera->hasExtensionUnit());
  EXPECT_GT(stats(kSecond510b).filters, before);
  EXPECT_EQ(stats(kMjpegXuCamera).filters, other);
  EXPECT_EQ(camera->getSupportResolution(), (std::vector<UvcSize>{{640, 360}, {320, 240}}));
  camera->stopSCMOSCamera();
  std::unique_ptr<HvSCMOS> plain = HVSCMOSCAMERAWIN(kBrands).createSCMOSCamera(idOf(factory.enumSCMOSDevice(), "pid_3502#"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->family(), 3);
  EXPECT_FALSE(plain->hasExtensionUnit());
}

TEST(WinUvcGraph, AnRgbCameraStreamsChangesResolutionAndTakesAStill) {
  Frames frames;
  bool started = false;
  std::unique_ptr<HvSCMOS> camera = open("pid_0100#", &frames, &started);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(started);
  auto* win = static_cast<HVSCMOSWIN*>(camera.get());
  // Sizes in the order of first appearance; the size repeated as Motion-JPEG adds none.
  EXPECT_EQ(camera->getSupportResolution(), (std::vector<UvcSize>{{322, 240}, {160, 120}, {640, 480}}));
  EXPECT_EQ(camera->getResolution(), (UvcSize{322, 240}));
  ASSERT_TRUE(frames.waitFor(3, 322, 240));
  int w = 0, h = 0;
  std::vector<uint8_t> frame = frames.copy(&w, &h);
  const size_t stride = 968;  // 322 x 3 = 966, padded to 4
  ASSERT_EQ(frame.size(), stride * 240);
  EXPECT_EQ(rgbDifference(kRgbCamera, frame, w, h, true), 0) << "the scene, bottom row first";
  ASSERT_TRUE(win->stillPathBuilt());
  const long stills = stats(kRgbCamera).stillsSent;
  ASSERT_TRUE(triggerStill(win));
  EXPECT_TRUE(waitUntil([&] { return stats(kRgbCamera).stillsSent > stills; })) << "the still pin delivered a sample";

  const UvcSourceStats before = stats(kRgbCamera);
  camera->setPreviewResolution(1);
  EXPECT_TRUE(frames.waitFor(2, 160, 120));
  EXPECT_EQ(camera->getResolution(), (UvcSize{160, 120}));
  EXPECT_EQ(stats(kRgbCamera).formatsSet, before.formatsSet + 1);
  // The same size again sets no format but restarts; a size the pin has only in Motion-JPEG is refused and the
  // camera goes on at its old size.
  camera->setPreviewResolution(1);
  camera->setPreviewResolution(2);
  EXPECT_TRUE(frames.waitFor(2, 160, 120));
  const UvcSourceStats after = stats(kRgbCamera);
  EXPECT_EQ(after.formatsSet, before.formatsSet + 1);
  EXPECT_EQ(after.formatsRefused, before.formatsRefused + 1);
  EXPECT_EQ(after.runs, before.runs + 3);
  frame = frames.copy(&w, &h);
  EXPECT_EQ(rgbDifference(kRgbCamera, frame, w, h, true), 0);
  EXPECT_EQ(win->droppedFrames(), 0u);

  camera->stopSCMOSCamera();
  const long sent = stats(kRgbCamera).framesSent;
  Sleep(200);
  EXPECT_EQ(stats(kRgbCamera).framesSent, sent) << "the graph is stopped";
}

TEST(WinUvcGraph, AFrameTheDriverSendsBeforeRunReturnsIsDelivered) {
  // The grabber's callback runs on the streaming thread from the first sample on: the camera must be ready
  // for it before the graph runs. One sample a run, the first before Run returns.
  UvcSourceSetup s = setupOf(kRgbCamera);
  s.firstSampleInRun = 1;
  s.samplesPerRun = 1;
  ASSERT_EQ(UvcSourceSetupSlot(kRgbCamera, &s), S_OK);
  struct Restore {
    ~Restore() {
      const UvcSourceSetup plain = setupOf(kRgbCamera);
      UvcSourceSetupSlot(kRgbCamera, &plain);
    }
  } restore;
  Frames frames;
  bool started = false;
  std::unique_ptr<HvSCMOS> camera = open("pid_0100#", &frames, &started);
  ASSERT_TRUE(camera && started);
  EXPECT_TRUE(waitUntil([&] {
    std::lock_guard<std::mutex> l(frames.lock);
    return frames.count >= 1;
  })) << "the run's one frame reached the sink";
  int w = 0, h = 0;
  const std::vector<uint8_t> frame = frames.copy(&w, &h);
  ASSERT_EQ(w, 322);
  EXPECT_EQ(rgbDifference(kRgbCamera, frame, w, h, true), 0);
  EXPECT_EQ(static_cast<HVSCMOSWIN*>(camera.get())->droppedFrames(), 0u);
  camera->stopSCMOSCamera();
}

TEST(WinUvcGraph, AMotionJpegCameraDeliversDecodedFramesAndReachesItsExtensionUnits) {
  Frames frames;
  bool started = false;
  std::unique_ptr<HvSCMOS> camera = open("#emulated1", &frames, &started);
  ASSERT_TRUE(camera && started);
  // vid_aa47&pid_510b withholds the last size.
  EXPECT_EQ(camera->getSupportResolution(), (std::vector<UvcSize>{{640, 360}, {320, 240}}));
  ASSERT_TRUE(frames.waitFor(3, 640, 360));
  EXPECT_EQ(stats(kMjpegXuCamera).mjpeg, 1);
  int w = 0, h = 0;
  std::vector<uint8_t> frame = frames.copy(&w, &h);
  EXPECT_LT(meanDifference(kMjpegXuCamera, frame, w, h), 4.0) << "decoded, top row first";

  // The resolution change sends the default region (40 % to 60 %) through the camera unit, and it reads back.
  camera->setPreviewResolution(1);
  ASSERT_TRUE(frames.waitFor(2, 320, 240));
  EXPECT_EQ(camera->getExpROI(), (UvcRect{128, 96, 192, 144}));
  // Gain goes to the Wq06 sensor's registers through the register bridge (unit 4).
  camera->setGain(300);
  EXPECT_EQ(UvcSourceSensorRegister(kMjpegXuCamera, 0x30E8), 31);
  EXPECT_EQ(UvcSourceSensorRegister(kMjpegXuCamera, 0x30E9), 0);
  camera->setTarget(100);
  int64_t target = 0;
  static_cast<HVSCMOSWIN*>(camera.get())->extensionUnit()->get(8, &target);
  EXPECT_EQ(target, 100);
  camera->stopSCMOSCamera();
}

TEST(WinUvcGraph, TheMakersTunnelsReachTheFirmwareThroughTheStandardControls) {
  // Family 4 has no preview pin and no still path: the capture stream is split for preview.
  Frames frames;
  bool started = false;
  std::unique_ptr<HvSCMOS> tarvo = open("vid_5001&pid_0547", &frames, &started);
  ASSERT_TRUE(tarvo && started);
  EXPECT_TRUE(frames.waitFor(2, 160, 120));
  EXPECT_FALSE(static_cast<HVSCMOSWIN*>(tarvo.get())->stillPathBuilt());
  EXPECT_TRUE(hasFilter(static_cast<HVSCMOSWIN*>(tarvo.get()), CLSID_SmartTee)) << "the capture pin split for preview";
  tarvo->setGamma(9);
  EXPECT_EQ(UvcSourceCameraRegister(kTarvoCamera, 72), 9);  // register 72 written through gamma (select) and hue (value)
  tarvo->setWBRed(0x30);
  EXPECT_EQ(tarvo->getWBRed(), 0x30);
  tarvo->stopSCMOSCamera();

  // Family 5 over roll (code) and zoom (value); its ranges come back through hue, the digital multiplier and
  // the white-balance component; a still pin without stream configuration gives no still path.
  std::unique_ptr<HvSCMOS> fenn = open("vid_0547&pid_abcd", &frames, &started);
  ASSERT_TRUE(fenn && started);
  EXPECT_TRUE(frames.waitFor(2, 160, 120));
  EXPECT_FALSE(static_cast<HVSCMOSWIN*>(fenn.get())->stillPathBuilt());
  fenn->setDenoise(6);
  EXPECT_EQ(UvcSourceCodeValue(kFennCamera, 5), 6);
  int64_t lo = -1, hi = -1, def = -1;
  fenn->getDefaultDenoise(&lo, &hi, &def);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 7);
  EXPECT_EQ(def, 3);
  fenn->stopSCMOSCamera();
}

TEST(WinUvcGraph, AGraphThatFailsToRunIsAFailedStart) {
  IBindCtx* context = nullptr;
  ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
  std::wstring path = L"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\";
  path += kRegistrations[kWebcam].instance;
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(MkParseDisplayName(context, path.c_str(), &eaten, &moniker), S_OK);
  context->Release();
  HVSCMOSWIN camera(path, moniker);
  EXPECT_FALSE(camera.startSCMOSCamera());
  EXPECT_GT(stats(kWebcam).runs, 0);
  camera.stopSCMOSCamera();
}
