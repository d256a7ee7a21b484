// Writes a window's picture as a PNG file (zlib for mingw compresses it).
#pragma once
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace brivo::twain::testing {

// Builds a PNG in memory and writes it in one go. Screenshot repaints a window, copies it into a
// 32-bit bitmap and reorders the pixels for WritePng. WritePng compresses the rows and frames them
// with Chunk, whose lengths and checksums go through PutBe32, high byte first as PNG demands.
inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends one chunk: length, four-byte type, data, checksum. The length counts the data alone,
// while the CRC covers type and data, hence the joined body. Empty data still gives a valid
// 12-byte chunk, as IEND needs.
inline void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size()))));
}

// Top-down red, green, blue rows as a PNG file; false when it cannot be written.
inline bool WritePng(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb) {
  // Each row is a filter byte (0, unfiltered) and w * 3 colour bytes, so 2 x 2 pixels take 14
  // bytes. rgb must hold w * h * 3 bytes.
  std::vector<uint8_t> raw;
  raw.reserve((size_t{w} * 3 + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(size_t{y} * w * 3),
               rgb.begin() + static_cast<std::ptrdiff_t>(size_t{y + 1} * w * 3));
  }
  // compressBound gives the worst case; compress2 then sets size to the length really used, and
  // the resize drops the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  z.resize(size);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, w);
  PutBe32(header, h);
  // 8 bits a sample, colour type 2 (RGB), then standard compression and filtering, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  std::fclose(f);
  return ok;
}

// A window with its frame and children as drawn, as a PNG file (read from
// the window's own surface, which holds what is drawn before the screen does).
inline bool Screenshot(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  // The window DC starts at the frame's corner, so (0, 0) matches the size from GetWindowRect.
  HDC screen = GetWindowDC(window);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height makes the rows top-down, the order WritePng expects.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  // GDI may batch the blit; it must be finished before bits is read directly.
  GdiFlush();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const auto* p = static_cast<const uint8_t*>(bits);
  // Pixels are blue, green, red, unused; four-byte pixels leave no row padding, so one index runs
  // through the whole picture.
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    rgb[3 * i] = p[4 * i + 2];
    rgb[3 * i + 1] = p[4 * i + 1];
    rgb[3 * i + 2] = p[4 * i];
  }
  // The bitmap must be out of the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(window, screen);
  return WritePng(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgb);
}

}  // namespace brivo::twain::testing
