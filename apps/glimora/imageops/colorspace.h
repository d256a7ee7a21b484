// Conversions between red, green and blue bytes and the hue-based HLS and HSI triples, and the conditional
// brightness shifts of one colour. Hues are degrees, -1 for a grey colour.
#pragma once

#include <cstdint>

void RgbToHls(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& lightness, double& saturation);
void HlsToRgb(double hue, double lightness, double saturation, uint8_t& red, uint8_t& green, uint8_t& blue);
// One channel of an HLS colour, 0..255 rounded (not clamped).
int HueToChannel(double m1, double m2, double hue);
void RgbToHsi(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation, double& intensity);
void HsiToRgb(double hue, double saturation, double intensity, uint8_t& red, uint8_t& green, uint8_t& blue);
// The offset is added to all three channels (clamped) when their sum is above 510 (bright) or below 255
// (dark); other colours stay.
void ShiftBrightPixel(int offset, uint8_t& red, uint8_t& green, uint8_t& blue);
void ShiftDarkPixel(int offset, uint8_t& red, uint8_t& green, uint8_t& blue);
