#include "imageops/colorspace.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegrees = 57.29577951308238;

uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Clamped and truncated; NaN gives 0.
uint8_t Byte(double s) { return !(s > 0) ? 0 : s >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(s)); }
uint8_t Scale255(double v) { return Byte(v * 255 + 0.5); }

}  // namespace

void RgbToHls(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& lightness, double& saturation) {
  const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  lightness = (mx + mn) * 0.5;
  if (mx == mn) {
    saturation = 0;
    hue = -1;
    return;
  }
  const double d = mx - mn;
  saturation = lightness < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  if (r == mx) hue = (g - b) / d;
  else if (g == mx) hue = 2 + (b - r) / d;
  else hue = 4 + (r - g) / d;
  hue *= 60;
  if (hue < 0) hue += 360;
  else if (hue > 360) hue -= 360;
}

int HueToChannel(double m1, double m2, double h) {
  if (h > 360) h -= 360;
  else if (h < 0) h += 360;
  double v;
  if (h < 60) v = m1 + (m2 - m1) * h / 60;
  else if (h < 180) v = m2;
  else if (h < 240) v = m1 + (m2 - m1) * (240 - h) / 60;
  else v = m1;
  const double s = v * 255 + 0.5;
  // Far outside the range (not reached from valid triples) the value saturates instead of wrapping.
  return !(s > -1e9) ? -1000000000 : s >= 1e9 ? 1000000000 : static_cast<int>(s);
}

void HlsToRgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (saturation == 0) {
    red = green = blue = Scale255(lightness);
    return;
  }
  const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  const double m1 = 2 * lightness - m2;
  red = Clamp255(HueToChannel(m1, m2, hue + 120));
  green = Clamp255(HueToChannel(m1, m2, hue));
  blue = Clamp255(HueToChannel(m1, m2, hue - 120));
}

void RgbToHsi(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& intensity) {
  const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  intensity = (r + g + b) / 3;
  const double mn = std::min({r, g, b}), mx = std::max({r, g, b});
  saturation = intensity < 0.00001 ? 0 : 1 - 3 * mn / (r + g + b);
  if (mn == mx) {
    saturation = 0;
    hue = -1;
    return;
  }
  const double t = ((r - g) + (r - b)) * 0.5 / std::sqrt((g - b) * (r - b) + (r - g) * (r - g));
  const double theta = t > 1 ? 0 : t < -1 ? 3.1415926535 : std::acos(t);
  hue = theta * kDegrees;
  if (g < b) hue = 360 - hue;
}

void HsiToRgb(double hue, double saturation, double intensity, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (saturation == 0) {
    red = green = blue = Scale255(intensity);
    return;
  }
  if (hue > 360) hue -= 360;
  else if (hue < 0) hue += 360;
  const double third = (1 - saturation) / 3;
  auto f = [&](double h) { return (1 + saturation * std::cos(h / kDegrees) / std::cos((60 - h) / kDegrees)) / 3; };
  double r, g, b;
  if (hue > 0 && hue <= 120) {
    b = third;
    r = f(hue);
    g = 1 - (r + b);
  } else if (hue > 120 && hue <= 240) {
    r = third;
    g = f(hue - 120);
    b = 1 - (r + g);
  } else {
    g = third;
    b = f(hue - 240);
    r = 1 - (g + b);
  }
  const double m = std::max({r, g, b});
  const double k = 3 * intensity * m > 1 ? 1 / m : 3 * intensity;
  red = Byte(r * 255 * k + 0.5);
  green = Byte(g * 255 * k + 0.5);
  blue = Byte(b * 255 * k + 0.5);
}

void ShiftBrightPixel(int offset, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (red + green + blue <= 510) return;
  red = Clamp255(int64_t{red} + offset);
  green = Clamp255(int64_t{green} + offset);
  blue = Clamp255(int64_t{blue} + offset);
}

void ShiftDarkPixel(int offset, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (red + green + blue >= 255) return;
  red = Clamp255(int64_t{red} + offset);
  green = Clamp255(int64_t{green} + offset);
  blue = Clamp255(int64_t{blue} + offset);
}
