// What the data source's Wine tests share: an emulated camera plugged at the
// WinUSB stand-in and listed through SetupAPI, and the check of the
// emulator's chart in a transferred image.
#pragma once
#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/twain.h"
#include "platform/windows/wine/standin_client.h"
#include "testing/scene.h"

namespace brivo::twain::testing {

// An emulated camera of a catalogue product, for the life of the object.
class WineCamera {
 public:
  WineCamera(const wchar_t* instance, USHORT productId) {
    static const GUID kCamera = {0x05476310, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    set_ = ::SetupDiCreateDeviceInfoList(nullptr, nullptr);
    ok_ = set_ != INVALID_HANDLE_VALUE && brivo::win::Stand().plug &&
          brivo::win::RegisterDeviceInterface(set_, instance, kCamera, &device_, &path_, &interface_) &&
          brivo::win::Stand().plug(path_.c_str(), productId);
  }
  ~WineCamera() {
    // The prefix outlives the test: the device goes from its registry. Its interface goes first, and surely:
    // Wine removes a device only once its service manager answers, which under load it may not do in time.
    if (set_ != INVALID_HANDLE_VALUE) {
      if (interface_.cbSize) ::SetupDiRemoveDeviceInterface(set_, &interface_);
      ::SetupDiRemoveDevice(set_, &device_);
      ::SetupDiDestroyDeviceInfoList(set_);
    }
  }
  WineCamera(const WineCamera&) = delete;
  WineCamera& operator=(const WineCamera&) = delete;
  bool Ok() const { return ok_; }
  const std::wstring& Path() const { return path_; }

 private:
  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA device_{};
  SP_DEVICE_INTERFACE_DATA interface_{};
  std::wstring path_;
  bool ok_ = false;
};

// brivo.ds loaded from the test's folder, with the recording twaindsm.dll.
struct SourceModule {
  HMODULE ds = ::LoadLibraryW(L"brivo.ds");
  HMODULE dsm = ::LoadLibraryW(L"twaindsm.dll");
  using Entry = TW_UINT16(BRIVO_TWAIN_CALL*)(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
  Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(ds, "DS_Entry")));
  TW_UINT16 (*sent)(unsigned, TW_UINT32*, TW_UINT32*, TW_UINT32*, TW_UINT16*) =
      reinterpret_cast<decltype(sent)>(reinterpret_cast<void*>(::GetProcAddress(dsm, "StubDsm_Sent")));
  unsigned (*count)() =
      reinterpret_cast<decltype(count)>(reinterpret_cast<void*>(::GetProcAddress(dsm, "StubDsm_Count")));
  static SourceModule& Get() {
    static SourceModule m;
    return m;
  }
};

// An image as top-down red, green, blue rows without padding.
struct RgbImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// A 24-bit bottom-up bitmap (header and pixels) as an image.
inline RgbImage FromDib(const uint8_t* dib) {
  int32_t w = 0, h = 0;
  std::memcpy(&w, dib + 4, 4);
  std::memcpy(&h, dib + 8, 4);
  if (w <= 0 || h <= 0) return {};
  RgbImage img{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
               std::vector<uint8_t>(size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * 3)};
  const uint32_t stride = ((24 * img.width + 31) / 8) & ~3u;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* s = dib + 40 + size_t{img.height - 1 - y} * stride + 3 * x;
      uint8_t* d = &img.rgb[(size_t{y} * img.width + x) * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  return img;
}

// What is wrong with the emulator's chart in the image (empty when nothing):
// each colour patch with a clear strongest channel has it in its place
// (unless exposure drove a channel to the top), and the white patch is
// brighter than the black one.
inline std::string ChartFaults(const RgbImage& img) {
  std::string faults;
  if (img.width < 64 || img.height < 48) return "image too small";
  auto mean = [&](const brivo::testing::ChartPatch& p, double m[3]) {
    // The patch's inner half, clear of its edges.
    const double x0 = p.x0, x1 = p.x1, y0 = p.y0, y1 = p.y1, w = img.width, h = img.height;
    const double cx = (x0 + x1) / 2 * w, cy = (y0 + y1) / 2 * h, hw = (x1 - x0) / 4 * w, hh = (y1 - y0) / 4 * h;
    m[0] = m[1] = m[2] = 0;
    unsigned n = 0;
    for (auto y = static_cast<uint32_t>(cy - hh); y < static_cast<uint32_t>(cy + hh); ++y)
      for (auto x = static_cast<uint32_t>(cx - hw); x < static_cast<uint32_t>(cx + hw); ++x, ++n)
        for (int c = 0; c < 3; ++c) m[c] += img.rgb[(size_t{y} * img.width + x) * 3 + static_cast<size_t>(c)];
    for (int c = 0; c < 3; ++c) m[c] /= n ? n : 1;
  };
  auto strongest = [](const double v[3]) { return v[0] >= v[1] && v[0] >= v[2] ? 0 : (v[1] >= v[2] ? 1 : 2); };
  const auto& patches = brivo::testing::Scene::ChartPatches();
  for (size_t i = 0; i < patches.size(); ++i) {
    const auto& p = patches[i];
    const double e[3] = {static_cast<double>(p.r), static_cast<double>(p.g), static_cast<double>(p.b)};
    const int top = strongest(e);
    if (e[top] - std::max(e[(top + 1) % 3], e[(top + 2) % 3]) < 60) continue;
    double m[3];
    mean(p, m);
    // A channel at the top of its range says nothing of the others: skipped.
    if (std::max({m[0], m[1], m[2]}) >= 250) continue;
    if (strongest(m) != top)
      faults += " patch " + std::to_string(i) + " (" + std::to_string(int(m[0])) + "," + std::to_string(int(m[1])) +
                "," + std::to_string(int(m[2])) + ")";
  }
  double white[3], black[3];
  mean(patches[10], white);
  mean(patches[11], black);
  if (white[1] < black[1] + 60) faults += " white not above black";
  return faults;
}

// Writes an image as a bitmap file beside the test, for looking at.
inline void Keep(const RgbImage& img, const char* name) {
  const uint32_t stride = ((24 * img.width + 31) / 8) & ~3u;
  std::vector<uint8_t> file(54 + size_t{stride} * img.height, 0);
  const uint32_t size = static_cast<uint32_t>(file.size()), offset = 54, header = 40, planesBits = 1 | 24 << 16;
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(&file[2], &size, 4);
  std::memcpy(&file[10], &offset, 4);
  std::memcpy(&file[14], &header, 4);
  std::memcpy(&file[18], &img.width, 4);
  std::memcpy(&file[22], &img.height, 4);
  std::memcpy(&file[26], &planesBits, 4);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      for (int c = 0; c < 3; ++c)
        file[54 + size_t{img.height - 1 - y} * stride + 3 * x + static_cast<size_t>(c)] =
            img.rgb[(size_t{y} * img.width + x) * 3 + 2 - static_cast<size_t>(c)];
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
}

}  // namespace brivo::twain::testing
