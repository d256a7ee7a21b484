// The three cameras of the 2630 family: Jv23V2 (10 megapixels, 16-bit sensor
// registers), Jv24V2 (3 megapixels) and Jv25V2 (5 megapixels), both with
// 8-bit sensor registers. Their tables, timing grids, clock steps, blanking
// and gain codes are data here; each class only says how its timing write
// and conversions use them.
#pragma once
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>

#include "models/c2630/c2630.h"

namespace brivo {

namespace m2630 {

// Gain code with the exact product factor x g, truncated (the factor is the double constant).
constexpr uint32_t Scaled(double factor, uint32_t g) {
  return static_cast<uint32_t>(static_cast<long double>(factor) * static_cast<long double>(g));
}

// ---- Jv23V2
// clang-format off
inline constexpr uint16_t kJv23V2TableA[] = {
    0x0100, 0x0000, 0x0104, 0x0100, 0x0300, 0x0004, 0x0302, 0x0001, 0x0308, 0x0008,
    0x030A, 0x0001, 0x0304, 0x0004, 0x0306, 0x0020, 0x0104, 0x0000, kTablePause, 30};
inline constexpr uint16_t kJv23V2TableB[] = {
    0x316C, 0x0429, 0x3174, 0x8000, 0x3E40, 0xDC05, 0x3E42, 0x6E22, 0x3E44, 0xDC22, 0x3E46, 0xFF00,
    0x3ED4, 0xF998, 0x3ED6, 0x9789, 0x3EDE, 0xE424, 0x3EE0, 0xA43F, 0x3EE2, 0xA4B7, 0x3EEC, 0x1C21,
    0x31AE, 0x0301, 0x301A, 0x0010, 0x3064, 0x0805, 0x301E, 0x00A8};
// clang-format on

// Per resolution index: 0 (and any other), 1, 2.
struct Jv23V2Grid {
  uint16_t line;   // L
  uint16_t scale;  // sensor pixels per output pixel
  uint16_t colEndExtra, rowEndExtra;
  uint16_t outExtra;           // output columns and rows beyond w and h
  uint16_t readBin, readSkip;  // 0x3040
  uint16_t frameExtra;         // F = h + frameExtra
  uint8_t g2741, g2742;
  uint8_t g2747[4];
  uint8_t t2710[9];
  uint8_t p2720;
};
inline constexpr Jv23V2Grid kJv23V2Grids[3] = {
    {8200, 1, 99, 11, 8, 577, 577, 264, 8, 32, {0, 1, 100, 0}, {115, 100, 0, 116, 0, 224, 46, 240, 46}, 4},
    {4200, 2, 97, 9, 4, 1731, 707, 230, 104, 16, {226, 0, 50, 0}, {115, 50, 0, 66, 0, 112, 23, 128, 23}, 2},
    {2040, 4, 101, 13, 4, 1991, 967, 218, 248, 7, {214, 0, 20, 0}, {115, 20, 0, 36, 0, 184, 11, 200, 11}, 2},
};
inline constexpr uint16_t kJv23V2ClockReg[4] = {30, 40, 48, 56};
inline constexpr uint32_t kJv23V2ClockMHz[4] = {45, 60, 72, 84};
inline constexpr uint16_t kJv23V2StartLine = 14880;

constexpr uint16_t Jv23GainCode(uint32_t v) {
  const uint32_t d = v * 105 / 100;
  if (d <= 126) return static_cast<uint16_t>(0x1000 + d);
  if (d <= 253) return static_cast<uint16_t>(0x1080 + d / 2);
  if (d <= 507) return static_cast<uint16_t>(0x1180 + d / 4);
  if (d <= 1015) return static_cast<uint16_t>(0x1980 + d / 8);
  return static_cast<uint16_t>(0x2980 + std::min<uint32_t>(d, 2031) / 8);
}

// ---- Jv24V2
// clang-format off
inline constexpr uint16_t kJv24V2Table[] = {
    0x0A, 0x8000, 0x0D, 0x0001, kTablePause, 10, 0x0D, 0x0000, kTablePause, 10,
    0x20, 0x0000, 0x1E, 0x8040, 0x4E, 0x0030, 0x49, 0x0000};
// clang-format on
struct Blanking {
  uint16_t divider, h, v;
};
// [speed][0: index 0, 1: indexes 1 and 2]
inline constexpr Blanking kJv24V2Blanking[6][2] = {
    {{0x8002, 899, 100}, {0x8002, 349, 150}}, {{0x8001, 1299, 150}, {0x8001, 449, 200}},
    {{0x8001, 899, 100}, {0x8001, 349, 150}}, {{0x8000, 1299, 200}, {0x8000, 549, 250}},
    {{0x8000, 899, 100}, {0x8000, 449, 200}}, {{0x8000, 100, 25}, {0x8000, 100, 25}},
};
struct Jv24V2Grid {
  uint16_t colExtra;  // C = w + colExtra
  uint16_t scale, rowStart, colStart, rowsExtra;
  uint16_t mode;        // 0x22 and 0x23
  uint16_t frameExtra;  // F = h + V + frameExtra
  uint16_t p2720;
  uint16_t base, minimum;  // line length terms
};
inline constexpr Jv24V2Grid kJv24V2Grids[3] = {
    {9, 1, 16, 27, 8, 0x00, 9, 4, 369, 647},
    {4, 2, 16, 28, 7, 0x11, 4, 2, 695, 1305},
    {4, 3, 18, 30, 11, 0x22, 4, 2, 1013, 1947},
};
inline constexpr uint8_t kJv24V2Timing2710[9] = {115, 160, 0, 176, 0, 240, 85, 0, 86};
constexpr uint32_t Jv24ClockMHz(uint32_t speed) { return speed == 0 ? 12 : speed <= 2 ? 24 : 48; }
constexpr uint16_t Jv24GainCode(uint32_t g) {
  const uint32_t d = 15 * g / 100;
  if (d >= 1 && d <= 63) return static_cast<uint16_t>(d + 256);
  if (d >= 64 && d <= 127) return static_cast<uint16_t>(d / 2 + 320);
  return 271;
}

// ---- Jv25V2
// clang-format off
inline constexpr uint16_t kJv25V2Table[] = {
    0x0D, 0x0001, kTablePause, 10, 0x0D, 0x0000, kTablePause, 50, 0x0A, 0x8000, 0x10, 0x0051, 0x11, 0x4001,
    0x12, 0x0007, kTablePause, 30, 0x10, 0x0053, kTablePause, 10, 0x49, 0x0000, 0x20, 0x4040};
// clang-format on
struct Jv25V2Grid {
  uint16_t lineSkip, lineBin;  // L = w + ...
  uint16_t scale, rowStart, colStart, rowsExtra, colsExtra;
  uint16_t hSkip, hBin;        // 0x05
  uint16_t modeSkip, modeBin;  // 0x22 and 0x23
  uint16_t frameExtra;
  uint8_t g2743Skip, g2743Bin, g2744;
  uint8_t t2711[4];
  uint8_t p2720, p2722;
};
inline constexpr Jv25V2Grid kJv25V2Grids[3] = {
    {916, 916, 1, 50, 10, 7, 15, 450, 450, 0, 0, 24, 132, 132, 3, {64, 1, 80, 1}, 6, 4},
    {2016, 2016, 2, 54, 16, 23, 31, 1000, 1000, 1, 17, 28, 208, 208, 3, {0, 3, 16, 3}, 8, 6},
    {1208, 3208, 4, 54, 16, 23, 31, 600, 1600, 3, 51, 22, 176, 128, 0, {64, 1, 80, 1}, 4, 2},
};
inline constexpr uint16_t kJv25V2Multiplier[7] = {20, 22, 24, 26, 28, 30, 32};
inline constexpr uint32_t kJv25V2ClockMHz[7] = {30, 33, 36, 39, 42, 45, 48};
inline constexpr uint16_t kJv25V2StartLine = 3492;
constexpr uint16_t Jv25GainCode(uint32_t v) {
  const uint32_t d = 12 * v / 100;
  if (d >= 8 && d <= 63) return static_cast<uint16_t>(d + 256);
  if (d >= 64 && d <= 126) return static_cast<uint16_t>(d / 2 + 320);
  return 268;
}

// The family steps of each model.
inline constexpr Steps2630 kJv23V2Steps{{0x3000, 0xFFFF, 0x2C01}, true, true, 0, 0, 50, 0, {7, 26, 70}};
inline constexpr Steps2630 kJv24V2Steps{{0x00, 0xFF00, 0x1600}, false, false, 50, 50, 50, 0, {12, 30, 43}};
inline constexpr Steps2630 kJv25V2Steps{{0x00, 0xFF00, 0x1800}, true, true, 0, 0, 0, 1, {7, 30, 102}};

}  // namespace m2630

// The four channel gains of the 10-megapixel sensor (Jv23V2 and Jv23), with
// the grouped-parameter hold around them.
HRESULT WriteJv23Gains(CCmos& dev, uint16_t percent);

// Rounds a window to the model's grid and widens one below the minimum width
// (192 or 80) and the minimum height 32 toward the side with more room.
RoiRect AlignWindow2630(const RoiRect& r, int32_t resWidth, int32_t resHeight, int32_t minWidth);

class CJv23V2 : public C2630 {
 public:
  static constexpr const char* kCode = "Jv23V2";
  CJv23V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
          uint32_t transferSlots = 24);

  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip) { SwitchSamplingMode(skip); }

  RoiRect AlignRoi(const RoiRect& r) override;
  uint16_t LineLength() const { return line_; }

 protected:
  HRESULT WriteSensorTables() override;
  void WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) override;
  HRESULT FinalWrites(Stage stage) override;

 private:
  void ClockStep(uint16_t level);
  std::mutex lineLock_;  // guards line_: the grabber's window write and auto exposure both set it
  uint16_t line_ = m2630::kJv23V2StartLine;
};

class CJv24V2 : public C2630 {
 public:
  static constexpr const char* kCode = "Jv24V2";
  CJv24V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
          uint32_t transferSlots = 10);

  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  // Stores the level and leaves the timing to the next window write.
  void SetSpeed(uint16_t level, bool force);

  RoiRect AlignRoi(const RoiRect& r) override;
  uint16_t LineLength() const { return line_; }

 protected:
  HRESULT WriteSensorTables() override;
  void WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) override;

 private:
  // The line length is read by the exposure write, on whichever thread sets the exposure.
  std::atomic<uint16_t> line_{0};
  uint16_t vblank_ = 0, columns_ = 0;
};

class CJv25V2 : public C2630 {
 public:
  static constexpr const char* kCode = "Jv25V2";
  CJv25V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
          uint32_t transferSlots = 14);

  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip) { SwitchSamplingMode(skip); }

  RoiRect AlignRoi(const RoiRect& r) override;
  uint16_t LineLength() const { return line_; }

 protected:
  HRESULT WriteSensorTables() override;
  void WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) override;
  HRESULT FinalWrites(Stage stage) override;

 private:
  void ClockStep(uint16_t level);
  std::atomic<uint16_t> line_{m2630::kJv25V2StartLine};  // read by the exposure write on any thread
};

}  // namespace brivo
