// The vocabulary of camera control: the kinds of live source, the device-list entry, the model flag bits,
// the kind-3 family flag words and the camera lock mask bits.
#pragma once

#include <cstdint>

#include "brivo/pylvex.h"
#include "capdeck/capdeck.h"
#include "platform/wstr.h"

// The source of a live frame.
enum CameraKind : int32_t {
  kKindNone = 0,
  kKindNative = 1,     // the camera library's IPylvex
  kKindNetwork = 2,    // the network-camera library
  kKindCamera = 3,     // another camera of the capture library (family 0 UVC, 1 Kfa, 2 Kfb, 3 Kfc)
  kKindFile = 4,
  kKindBroadcast = 5,
  kKindUrl = 6,
};

// One camera of the device list and the payload of message 1149: id, display name, kind, family, model.
struct DeviceEntry {
  WString id;
  WString name;
  int32_t kind = kKindNone;
  int32_t family = 0;
  const PylvexModel* model = nullptr;
  // The capture library's form of the entry (pointing into this one).
  CapdeckDeviceEntry ForCapture() const { return {id.c_str(), name.c_str(), kind, family, model}; }
};

// Model flag bits of the 64-bit flag word.
namespace model_flag {
constexpr uint64_t kMono = 0x10, kBinSkip = 0x20, kTemperature = 0x400, kRaw10 = 0x1000, kRaw12 = 0x2000,
                   kRaw14 = 0x4000, kRaw16 = 0x8000, kCoolerTarget = 0x20000, kSoftwareTrigger = 0x80000,
                   kExternalTrigger = 0x100000, kTriggerKinds = 0x180000, kSingleTrigger = 0x200000,
                   kBlackLevel = 0x400000, kAutofocus = 0x800000, kRaw12Second = 1ull << 33,
                   kFocusMotor = 1ull << 37, kPreciseFrameRate = 1ull << 38, kLevelRange = 1ull << 41;
}  // namespace model_flag

// The family flag word the pane keeps for kind-3 cameras.
namespace family_flag {
constexpr uint32_t kKfa = 1, kKfb = 2, kKfbNewer = 0x10, kKfc = 8, kOwnFamilies = 0x0B;
}  // namespace family_flag

// Bits of the main frame's camera lock mask.
namespace lock_bit {
constexpr uint32_t kRecording = 1, kSizeChange = 2, kStill = 4, kAutoCapture = 8, kBroadcast = 16, kDialog0 = 32,
                   kLiveFrame = 64, kTrigger = 128, kDialog1 = 256, kLiveStacking = 512, kStitching = 1024,
                   kFocusStacking = 2048;
}  // namespace lock_bit
