/*
 * Carries a still from the library's thread to a window as a posted copy that owns its bytes, and
 * makes a bitmap from it there. SetNetworkStillTarget must have named a window before a callback
 * arrives, or the still is dropped. CopyNetworkStill and NetworkStillDib size an uncompressed
 * picture with the same row helpers.
 */
#include "capture/net_still.h"

#include <atomic>
#include <cstring>

#include "image/imagefile.h"
#include "picfile/dib_layout.h"
#include "shell/ids.h"

namespace {

std::atomic<HWND> g_target{nullptr};

constexpr uint32_t kJpeg = 'J' | 'P' << 8 | 'E' << 16 | static_cast<uint32_t>('G') << 24;

size_t RowBytes(const StrelnetBitmapHeader& h) {
  if (h.biWidth <= 0 || h.biBitCount == 0) return 0;
  return static_cast<size_t>(dib_layout::Stride(h.biWidth, h.biBitCount));
}

// A negative height counts by its magnitude: -3 gives 3 rows. Negating as size_t avoids the signed
// overflow the lowest value would cause.
size_t Rows(const StrelnetBitmapHeader& h) { return h.biHeight < 0 ? 0u - static_cast<size_t>(h.biHeight) : static_cast<size_t>(h.biHeight); }

}  // namespace

std::optional<NetworkStill> CopyNetworkStill(const void* data, int size, const StrelnetBitmapHeader* header, int type) {
  if (!data || !header || size < 0) return std::nullopt;
  size_t bytes = static_cast<size_t>(size);
  if (bytes == 0) bytes = header->biSizeImage ? header->biSizeImage : header->biCompression == 0 ? RowBytes(*header) * Rows(*header) : 0;
  if (bytes == 0) return std::nullopt;
  NetworkStill s;
  s.header = *header;
  s.type = type;
  const auto* p = static_cast<const uint8_t*>(data);
  s.data.assign(p, p + bytes);
  return s;
}

// The type travels in the pointer's value itself, so there is nothing to free and the pointer must
// not be dereferenced.
void* NetworkStillContext(int type) { return reinterpret_cast<void*>(static_cast<intptr_t>(type)); }

void SetNetworkStillTarget(HWND window) { g_target = window; }

void NetworkStillCallback(const void* data, int size, const StrelnetBitmapHeader* header, void* context) {
  auto still = CopyNetworkStill(data, size, header, static_cast<int>(reinterpret_cast<intptr_t>(context)));
  // Read once, so the test and the post use the same window even if the target changes meanwhile.
  const HWND target = g_target;
  if (still && target) ::PostMessage(target, ids::kMsgNetworkStill, 0, still->type, MakePayload(std::move(*still)));
}

PackedDib NetworkStillDib(const NetworkStill& s) {
  const StrelnetBitmapHeader& h = s.header;
  if (h.biCompression == 0) {
    const size_t rows = RowBytes(h) * Rows(h);
    if (rows == 0 || s.data.size() < rows || h.biBitCount != 24) return {};
    PackedDib dib = PackedDib::Create(h.biWidth, h.biHeight, 24);
    if (!dib) return {};
    std::memcpy(dib.bits(), s.data.data(), rows);
    return dib;
  }
  if (h.biCompression == kJpeg) {
    ImageFile f;
    if (!OpenImageMemory(s.data.data(), s.data.size(), f)) return {};
    return std::move(f.dib);
  }
  return {};
}
