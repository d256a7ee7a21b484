// The state of a live frame's source: which source it is, what its start read of the camera, its geometry,
// its trigger state, its overlays and the captures in progress. A model: no widget and no library call; each
// live frame owns one, and only the user-interface thread touches it.
#pragma once

#include <cstdint>
#include <optional>

#include "brinet/strelnet.h"
#include "brivo/pylvex.h"
#include "camera/camera_types.h"
#include "camera/trigger.h"
#include "capture/exposure_progress.h"
#include "capture/live_ops.h"
#include "capture/live_state.h"
#include "capture/sequencer.h"
#include "platform/wstr.h"

// The overlay rectangles of the live view, by index.
namespace live_overlay {
constexpr int kExposure = 0, kWhiteBalance = 1, kRegion = 2, kBlackBalance = 3, kGrey = 4, kCount = 5;
}

struct LiveSession {
  // ---- the source ----
  DeviceEntry source;
  WString displayName;  // the title's and the status bar's name; empty while nothing runs
  // The camera library's or the network library's camera of the running source (null for other kinds).
  void* camera = nullptr;
  IPylvex* Native() const { return source.kind == kKindNative ? static_cast<IPylvex*>(camera) : nullptr; }
  HStrelnet Net() const { return source.kind == kKindNetwork ? static_cast<HStrelnet>(camera) : nullptr; }
  const PylvexModel* Model() const { return static_cast<const PylvexModel*>(source.model); }
  // The source went away while live (unplugged): nothing more is captured from it.
  bool gone = false;

  // ---- what the start read ----
  LiveVideoState geometry;
  TriggerShared trigger;  // kept across sources: a new camera starts from the current mode
  uint8_t kfbModelCode = 0;  // a Kfb camera's sub-model (0 unknown)
  int32_t focusZoneColumns = 0, focusZoneRows = 0;
  std::optional<int> focusZone;  // the zone the camera shows now (option 38, network parameter 27, Kfb 35)
  std::optional<PylvexAfParam> afParam;
  bool netStillCapable = false;
  StrelnetDevice netDevice{};
  bool sequencerSupported = false;
  int sequencerMode = 0;  // 0 off, 1 plan, 2 the camera's
  SequencerRecord sequencer;
  bool uartEnable = false, uartLineMode = false;
  uint8_t uartBaudRate = 0;

  // ---- the overlays: 0 exposure, 1 white balance, 2 region selection, 3 black balance, 4 grey calibration;
  // shown while their flag is set ----
  FRect overlays[live_overlay::kCount];
  bool showOverlay[live_overlay::kCount] = {false, false, false, false, false};

  // ---- the captures in progress ----
  bool snapping = false;  // a still is on its way
  uint32_t triggerFrames = 0, triggerTotal = 0;  // frames of a trigger run counted, and the total asked
  ExposureProgress progress;
  WString lastQuickSave;  // the path the last quick save of a still wrote (empty when it failed)
  int freeSpaceMB = -1, freeSpaceToggle = 0;
  uint32_t autofocusStart = 0;  // the tick the autofocus dialog's "Once" began

  // What belongs to one source only: cleared when it goes.
  void ClearSource() {
    camera = nullptr;
    displayName.clear();
    gone = false;
    geometry = {};
    snapping = false;
    for (bool& shown : showOverlay) shown = false;
  }
};
