/*
 * The logic behind the small dialogs, free of widgets: colour ramps for grey palettes, the two
 * interpolation settings, and the arithmetic linking width and height. Ramps are built in hue,
 * lightness and saturation and written into a DIB's palette, never its pixels. ScaleModel takes
 * text as it is typed, returns the other side when it must follow, and has its final say in Check.
 */
#include "imagecmd/small_model.h"

#include <algorithm>
#include <cmath>

#include "imagecmd/settings.h"
#include "imageops/tone.h"

namespace imagecmd {

namespace {

// Takes hue in degrees and the other two as 0 to 1. Without saturation the hue has no effect and
// the result is grey, cut down to a whole number: lightness 0.5 gives 127. Otherwise red and blue
// are read 120 degrees to either side of green, so a hue of 0 to 360 asks HslChannelValue for -120
// to 480.
COLORREF HlsToColor(float hue, float lightness, float saturation) {
  if (saturation == 0) {
    const int v = static_cast<int>(lightness * 255);
    return RGB(v, v, v);
  }
  const float m2 = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  const float m1 = 2 * lightness - m2;
  auto channel = [&](float h) { return static_cast<BYTE>(std::clamp(HslChannelValue(m1, m2, h), 0, 255)); };
  return RGB(channel(hue + 120), channel(hue), channel(hue - 120));
}

}  // namespace

// Hue moves straight from one number to the other, not the shorter way round the circle: 350 to 10
// in three colours passes through 180. One colour yields just the start, and the max keeps the
// step from dividing by zero. The clamps catch rounding that builds up as steps are added.
std::vector<COLORREF> ColorRamp(COLORREF start, COLORREF end, int n) {
  std::vector<COLORREF> out;
  if (n <= 0) return out;
  HslColor a, b;
  a.color = start;
  b.color = end;
  a.Compute();
  b.Compute();
  float h = a.hue, l = a.lightness, s = a.saturation;
  const float steps = static_cast<float>(std::max(n - 1, 1));
  const float dh = (b.hue - a.hue) / steps, dl = (b.lightness - a.lightness) / steps,
              ds = (b.saturation - a.saturation) / steps;
  out.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    out.push_back(HlsToColor(h, l, s));
    h = std::clamp(h + dh, 0.0f, 360.0f);
    l = std::clamp(l + dl, 0.0f, 1.0f);
    s = std::clamp(s + ds, 0.0f, 1.0f);
  }
  return out;
}

// The table has 256 entries whatever the count: 16 gives 16 ramp colours and 240 black ones. A
// count outside 1 to 256 fills it all.
std::vector<RGBQUAD> BuildRampTable(COLORREF start, COLORREF end, int count) {
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  const int n = count <= 0 || count > 256 ? 256 : count;
  const std::vector<COLORREF> ramp = ColorRamp(start, end, n);
  for (int i = 0; i < n; ++i) {
    const COLORREF c = ramp[static_cast<size_t>(i)];
    table[static_cast<size_t>(i)] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
  }
  return table;
}

// Every entry is checked for grey before the first is written, so a refusal leaves the palette
// whole. Colours follow the entry's index, not its brightness: entry 0 gets the start colour even
// if it was white.
bool ApplyRamp(void* dib, COLORREF start, COLORREF end) {
  if (!dib || DibHeader(dib)->biBitCount > 8) return false;
  const int count = DibColorCount(dib);
  if (count <= 0) return false;
  RGBQUAD* colors = DibColors(dib);
  for (int i = 0; i < count; ++i)
    if (colors[i].rgbRed != colors[i].rgbGreen || colors[i].rgbGreen != colors[i].rgbBlue) return false;
  const std::vector<RGBQUAD> table = BuildRampTable(start, end, count);
  std::copy(table.begin(), table.begin() + count, colors);
  return true;
}

int RotateQuality() {
  // Odd stored values land on a valid index: 5 becomes 1, and 0xFFFFFFFF reads as -1 and becomes
  // 0.
  return std::clamp(static_cast<int>(ReadSetting(u"Rotate", u"Quality", 0)), 0, 1);
}
void SetRotateQuality(int quality) { WriteSetting(u"Rotate", u"Quality", static_cast<DWORD>(quality)); }

int ScaleMethod() {
  return std::clamp(static_cast<int>(ReadSetting(u"ImageScale", u"Method", 1)), 0, 1);
}
void SetScaleMethod(int method) { WriteSetting(u"ImageScale", u"Method", static_cast<DWORD>(method)); }

std::optional<unsigned> ParseUnsigned(WStringView text) {
  const WString t = Trim(text);
  // Ten digits hold any 32-bit number and cannot overflow the 64-bit sum; leading zeros count
  // towards the ten.
  if (t.empty() || t.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - u'0');
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<unsigned>(v);
}

ScaleModel::ScaleModel(int w, int h, int bitCount)
    : width(w), height(h), startWidth(w), startHeight(h), ratio(w > 0 ? static_cast<double>(h) / w : 1.0),
      bitCount_(bitCount) {}

std::optional<int> ScaleModel::WidthTyped(WStringView text) {
  const std::optional<unsigned> v = ParseUnsigned(text);
  if (!v) return std::nullopt;
  width = static_cast<int>(std::min<unsigned>(*v, 0x7FFFFFFF));
  std::optional<int> other;
  // The minimum is taken before the cast, as converting a double beyond int's range is undefined.
  // The fraction is dropped: 480 x 340 typed to width 400 gives 283.
  if (constrain) other = height = static_cast<int>(std::min(width * ratio, 2147483647.0));
  follow();
  return other;
}

std::optional<int> ScaleModel::HeightTyped(WStringView text) {
  const std::optional<unsigned> v = ParseUnsigned(text);
  if (!v) return std::nullopt;
  height = static_cast<int>(std::min<unsigned>(*v, 0x7FFFFFFF));
  std::optional<int> other;
  // A starting height of 0 makes the ratio 0; the width then stays as it is instead of being
  // divided by it.
  if (constrain && ratio > 0) other = width = static_cast<int>(std::min(height / ratio, 2147483647.0));
  follow();
  return other;
}

std::optional<int> ScaleModel::ToggleConstrain() {
  constrain = !constrain;
  if (!constrain) return std::nullopt;
  height = static_cast<int>(std::min(width * ratio, 2147483647.0));
  okEnabled_ = true;
  return height;
}

void ScaleModel::Reset() {
  width = startWidth;
  height = startHeight;
  okEnabled_ = false;
}

// Height is judged first, so two bad fields report the height. Rows are padded to 4 bytes: 401
// pixels at 24 bits take 1204 bytes, not 1203. The 64-bit product cannot wrap before the size
// limit is tested, and the model changes only when everything passes.
ScaleModel::Verdict ScaleModel::Check(WStringView widthText, WStringView heightText) {
  const std::optional<unsigned> h = ParseUnsigned(heightText);
  if (!h || *h < 1 || *h > 65534) return kBadHeight;
  const std::optional<unsigned> w = ParseUnsigned(widthText);
  if (!w || *w < 1 || *w > 65534) return kBadWidth;
  const uint64_t stride = (static_cast<uint64_t>(*w) * static_cast<uint64_t>(std::max(bitCount_, 1)) + 31) / 32 * 4;
  if (stride * *h > kDibMaxPixelBytes) return kTooLarge;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return kValid;
}

}  // namespace imagecmd
