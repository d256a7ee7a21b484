// The base of every dialog of the camera pane: pointers into the pane's open-camera state, the operations
// the pane calls on a camera change, a lock change, a refresh, a poll and a relayout, and the anchors its
// controls keep when the pane's width changes.
#pragma once

#include <cstdint>
#include <vector>

#include "brinet/strelnet.h"
#include "brivo/pylvex.hpp"
#include "camera/camera_types.h"
#include "camera/trigger.h"
#include "widgets/dialog.h"

class CCameraPane;

// What the pane holds of the open camera (all zero while none is open). The dialogs read it through their
// pointers and never keep copies.
struct OpenCameraState {
  int32_t kind = kKindNone;
  HCAPDECK capture = nullptr;
  void* camera = nullptr;  // IPylvex (kind 1) or the network camera's handle (kind 2)
  bool colour = true;      // false for monochrome cameras
  StrelnetDevice netDevice{};
  PylvexModel model{};     // a copy of the model record (kind 1)
  bool hasModel = false;
  uint32_t familyFlags = 0;
  int panelVariant = -1;   // -1 while no camera is open
  TriggerShared* trigger = nullptr;  // the live frame's trigger state of this camera
  IPylvex* Native() const { return kind == kKindNative ? static_cast<IPylvex*>(camera) : nullptr; }
  HStrelnet Net() const { return kind == kKindNetwork ? static_cast<HStrelnet>(camera) : nullptr; }
  bool Open() const { return capture != nullptr; }
};

// Anchor kinds of a control in the relayout.
enum CameraAnchor : uint32_t {
  kAnchorStretch = 1,     // the right edge follows the dialog's width
  kAnchorRight = 2,       // keeps its distance to the right edge (moves, keeping its size)
  kAnchorCentre = 4,      // stays centred
  kAnchorLeftHalf = 32,   // the left half of the width
  kAnchorRightHalf = 64,  // the right half
  kAnchorMoveRight = 256, // moves with the right edge keeping its size (as 2; for buttons)
};
// The rectangle of a control remembered at width `fromWidth` in a dialog now `toWidth` wide.
RECT AnchoredRect(uint32_t anchor, const RECT& remembered, int fromWidth, int toWidth);

class CCameraBaseDlg : public CDialog {
 public:
  CCameraBaseDlg(int templateId, CCameraPane& pane);
  ~CCameraBaseDlg() override;

  // ---- the pane's open camera (pointers into the pane) ----
  const int32_t* kind;
  HCAPDECK const* capture;
  void* const* camera;
  const DWORD* lockMask;
  const bool* colour;
  const StrelnetDevice* netDevice;
  const PylvexModel* model;
  const uint32_t* familyFlags;
  CCameraPane& pane;
  IPylvex* Native() const { return *kind == kKindNative ? static_cast<IPylvex*>(*camera) : nullptr; }
  HStrelnet Net() const { return *kind == kKindNetwork ? static_cast<HStrelnet>(*camera) : nullptr; }

  // ---- the operations, in this order ----
  // Translates the dialog under its template key, remembers the child rectangles, then OnCameraChanged.
  virtual void InitPanel();
  virtual void OnCameraStopping() {}
  virtual void OnCameraChanged() {}
  virtual void OnLockChanged(BOOL set, DWORD bits) {
    (void)set;
    (void)bits;
  }
  virtual void Refresh(int flag) { (void)flag; }
  virtual void Poll() {}
  virtual void Relayout();

  // Anchors a control for the relayout.
  void Anchor(int controlId, uint32_t anchor);
  // Whether the lock mask holds any of the bits.
  bool Locked(DWORD bits) const { return (*lockMask & bits) != 0; }

 protected:
  BOOL OnInitDialog() override;

 private:
  struct Anchored {
    int id;
    uint32_t anchor;
    RECT remembered{};
  };
  std::vector<Anchored> anchors_;
  int rememberedWidth_ = 0;
};
