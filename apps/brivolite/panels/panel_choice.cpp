/*
 * Turns what is known about an open camera into the set of panels to show in the camera column.
 * The choice starts as a copy of the previous one, has its family alternates hidden, is narrowed
 * by camera kind, and then gets the chosen member of each family and the single-setting panels
 * switched on by support. A separate check compares two camera lists by kind to tell whether the
 * open camera has gone.
 */
#include "panel_choice.h"

PanelChoice PanelChoice::initial() {
  PanelChoice c;
  c.shown.fill(true);
  // What stays on from these families is the plain capture, exposure, temperature and first chroma
  // panel, matching the default members of PanelChoice.
  for (PanelId hidden : {kPanelTrigger, kPanelLLExp, kPanelAWB, kPanelRGBWB0, kPanelRGBWB1, kPanelROIWB, kPanelChroma1})
    c.shown[hidden] = false;
  return c;
}

QList<PanelId> PanelChoice::visible() const {
  QList<PanelId> out;
  // Walking the ids upwards is what gives layout order, so reordering PanelId reorders the column.
  for (int i = 0; i < kPanelCount; ++i)
    if (shown[i]) out << static_cast<PanelId>(i);
  return out;
}

// An unlisted kind keeps the family members, histogram and dark-field visibility of `current`.
PanelChoice choosePanels(const CameraTraits& cam, const PanelChoice& current) {
  PanelChoice c = current;
  // Keys match letter for letter; a key that is not in the set just reads as unsupported.
  const auto has = [&cam](const char* key) { return cam.supported.contains(QString::fromLatin1(key)); };
  // All alternates go off first, because the previous camera may have used another member and the
  // code below switches on one per family.
  for (PanelId alt : {kPanelNCapture, kPanelTrigger, kPanelNExp, kPanelLLExp, kPanelTWB, kPanelAWB, kPanelRGBWB0,
                      kPanelRGBWB1, kPanelROIWB, kPanelChroma0, kPanelChroma1})
    c.shown[alt] = false;
  bool chromaShown = false;
  const unsigned f = cam.networkFlags;
  switch (cam.kind) {
    case 1:
      c.triggerCapable = has("TriggerSwitch");
      c.capture = c.triggerCapable ? kPanelTrigger : kPanelNCapture;
      c.exposure = kPanelNExp;
      c.msUnit = false;
      c.whiteBalance = kPanelTWB;
      c.chroma = kPanelChroma0;
      chromaShown = has("MonochromeEnable");
      c.shown[kPanelHist] = c.shown[kPanelDfc] = true;
      break;
    case 2:
      c.capture = kPanelNCapture;
      // The flags rank 0x800, then 0x40, then 0x20: 0x20 alone gives the low-light form, while
      // 0x60 or no flag gives the normal one.
      c.exposure = (f & 0x800) || (f & 0x40) || !(f & 0x20) ? kPanelNExp : kPanelLLExp;
      c.msUnit = false;
      c.whiteBalance = (f & 0x800) ? kPanelROIWB : (f & 0x40) ? kPanelRGBWB0 : (f & 0x20) ? kPanelAWB : kPanelTWB;
      c.chroma = kPanelChroma0;
      chromaShown = has("MonochromeEnable");
      c.shown[kPanelHist] = c.shown[kPanelDfc] = false;
      break;
    case 3:
      c.capture = kPanelNCapture;
      c.exposure = cam.extensionUnit ? kPanelNExp : kPanelLLExp;
      c.msUnit = false;
      c.whiteBalance = cam.extensionUnit ? kPanelRGBWB0 : kPanelAWB;
      c.shown[kPanelHist] = c.shown[kPanelDfc] = false;
      break;
    case 4:
    case 5:
      c.capture = kPanelNCapture;
      c.exposure = kPanelNExp;
      c.msUnit = true;
      c.whiteBalance = kPanelRGBWB1;
      c.chroma = kPanelChroma1;
      chromaShown = has("MonochromeEnable") && cam.kind == 4;
      c.shown[kPanelHist] = c.shown[kPanelDfc] = false;
      break;
    case 6:
      c.capture = kPanelNCapture;
      c.exposure = kPanelNExp;
      c.msUnit = true;
      c.whiteBalance = kPanelROIWB;
      c.chroma = kPanelChroma0;
      chromaShown = has("MonochromeEnable");
      c.shown[kPanelHist] = c.shown[kPanelDfc] = false;
      break;
    default:
      break;
  }
  // Kind 3 names no chroma panel, so this hides whichever one the copy carried over.
  c.shown[c.chroma] = chromaShown;
  c.shown[kPanelCamList] = true;
  c.shown[c.capture] = true;
  // A trigger camera has its exposure controls in the trigger panel.
  c.shown[c.exposure] = !has("TriggerSwitch");
  c.shown[kPanelColor] = true;
  c.shown[c.whiteBalance] = cam.wbSupported;
  c.shown[kPanelSample] = has("BinSkip");
  c.shown[kPanelBitdepth] = has("BitDepth");
  c.shown[kPanelMisc] = has("Denoise") || has("Sharpnesss");
  c.shown[kPanelFlip] = has("VFlip") || has("HFlip");
  c.shown[kPanelPower] = has("PowerFrequency");
  c.shown[kPanelFrame] = has("FrameSpeed");
  c.shown[kPanelTec] = has("FanSpeedValue") || has("TargetTempture");
  c.shown[kPanelGain] = has("ConversionGain");
  return c;
}

// Kinds {1, 2} to {1} and {2} to {0} count as gone; {1} to {2} and {0} to {0} do not.
bool cameraGone(const QList<int>& oldKinds, const QList<int>& newKinds) {
  if (newKinds.size() < oldKinds.size()) return true;
  return oldKinds.size() == 1 && newKinds.size() == 1 && oldKinds[0] != newKinds[0] && newKinds[0] == 0;
}
