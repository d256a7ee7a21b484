// The rules of the smaller image dialogs without their widgets: the colour ramp of the pseudo-colour dialog
// and its strip, the image-size dialog's linked width and height, and the interpolation settings of the
// rotate and image-size commands.
#pragma once

#include <optional>
#include <vector>

#include "image/dib.h"
#include "platform/win32.h"
#include "platform/wstr.h"

namespace imagecmd {

// n colours from start to end, stepped in hue, lightness and saturation (single precision, each clamped);
// the hue runs straight between the two values, never across 0/360.
std::vector<COLORREF> ColorRamp(COLORREF start, COLORREF end, int n);
// A colour table of 256 entries whose first `count` entries (all for 0) hold the ramp; the rest black.
std::vector<RGBQUAD> BuildRampTable(COLORREF start, COLORREF end, int count);
// Writes the ramp over the image's colour table when every entry of it is grey; false when the image has no
// table or a coloured one (it is left as it was).
bool ApplyRamp(void* dib, COLORREF start, COLORREF end);

// The interpolation of the arbitrary rotation ("Rotate"/"Quality": 0 bilinear, 1 bicubic; missing 0) and of
// the image size ("ImageScale"/"Method": missing 1).
int RotateQuality();
void SetRotateQuality(int quality);
int ScaleMethod();
void SetScaleMethod(int method);

// The image-size dialog: width and height, linked by the aspect ratio while proportions are constrained.
class ScaleModel {
 public:
  ScaleModel(int width, int height, int bitCount);
  int width, height;
  const int startWidth, startHeight;
  bool constrain = true;
  double ratio;  // height / width

  // A typed width (or height): the other side when it follows, else nothing. Texts that are not unsigned
  // numbers change nothing.
  std::optional<int> WidthTyped(WStringView text);
  std::optional<int> HeightTyped(WStringView text);
  // The check box: when constraining starts again the height follows the width.
  std::optional<int> ToggleConstrain();
  void Reset();
  bool OkEnabled() const { return okEnabled_; }

  enum Verdict { kValid, kBadHeight, kBadWidth, kTooLarge };
  // OK: the height, then the width, each 1..65534; then the image they make must fit the engine's limit.
  Verdict Check(WStringView widthText, WStringView heightText);

 private:
  void follow() { okEnabled_ = width != startWidth || height != startHeight; }
  int bitCount_;
  bool okEnabled_ = false;
};

// An unsigned number in the text (blanks around it allowed); nothing otherwise.
std::optional<unsigned> ParseUnsigned(WStringView text);

}  // namespace imagecmd
