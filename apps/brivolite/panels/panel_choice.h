// Which sub-panels of the camera column fit an open camera: the member of each family (capture, exposure,
// white balance, chroma) and the visibility of every panel, from the camera's kind, the settings it
// supports and, for a network camera, its capability flags. Plain logic, so the rules are tested headless.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <array>

// The 23 sub-panels in layout order.
enum PanelId : int {
  kPanelCamList,
  kPanelNCapture,
  kPanelTrigger,
  kPanelNExp,
  kPanelLLExp,
  kPanelTWB,
  kPanelAWB,
  kPanelRGBWB0,
  kPanelRGBWB1,
  kPanelROIWB,
  kPanelColor,
  kPanelPower,
  kPanelFrame,
  kPanelChroma0,
  kPanelChroma1,
  kPanelFlip,
  kPanelSample,
  kPanelBitdepth,
  kPanelHist,
  kPanelDfc,
  kPanelGain,
  kPanelTec,
  kPanelMisc,
  kPanelCount
};

struct CameraTraits {
  int kind = 0;                // 1 library, 2 network, 3 UVC, 4..6 UVC families
  QSet<QString> supported;     // settings keys whose entries the camera supports
  bool wbSupported = false;    // isWBSupp()
  unsigned networkFlags = 0;   // capability word of a network camera
  bool extensionUnit = false;  // a UVC camera with extension-unit controls
};

struct PanelChoice {
  PanelId capture = kPanelNCapture;
  PanelId exposure = kPanelNExp;
  PanelId whiteBalance = kPanelTWB;
  PanelId chroma = kPanelChroma0;
  bool msUnit = false;  // the exposure panel shows milliseconds
  bool triggerCapable = false;
  std::array<bool, kPanelCount> shown{};

  // The column as built, before any camera opened.
  static PanelChoice initial();
  // Shown panels in layout order.
  QList<PanelId> visible() const;
};

PanelChoice choosePanels(const CameraTraits& camera, const PanelChoice& current);

// The open camera counts as unplugged when the list got shorter, or when its only entry turned into the
// placeholder (kind 0).
bool cameraGone(const QList<int>& oldKinds, const QList<int>& newKinds);
