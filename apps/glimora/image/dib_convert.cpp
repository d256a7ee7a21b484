#include "image/dib_convert.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool valid(const void* dib) { return dib && DibIsValid(dib, DibContentSize(dib)); }

QVector<QRgb> tableOf(const void* dib, int entries) {
  QVector<QRgb> t(entries, qRgb(0, 0, 0));
  const RGBQUAD* c = DibColors(dib);
  const int n = std::min<int>(entries, DibColorCount(dib));
  for (int i = 0; i < n; ++i) t[i] = qRgb(c[i].rgbRed, c[i].rgbGreen, c[i].rgbBlue);
  return t;
}

}  // namespace

QImage DibToQImage(const void* dib, bool deep) {
  if (!valid(dib)) return {};
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int w = h->biWidth, ht = h->biHeight, bits = h->biBitCount;
  const uint32_t stride = DibStride(dib);
  const uint8_t* base = DibBits(dib);
  auto srcRow = [&](int y) { return base + static_cast<size_t>(stride) * static_cast<size_t>(ht - 1 - y); };
  QImage img;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      img = QImage(w, ht, QImage::Format_Indexed8);
      img.setColorTable(tableOf(dib, 1 << bits));
      for (int y = 0; y < ht; ++y) {
        const uint8_t* s = srcRow(y);
        uchar* d = img.scanLine(y);
        if (bits == 8) {
          std::memcpy(d, s, static_cast<size_t>(w));
        } else if (bits == 4) {
          for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        } else {
          for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        }
      }
      break;
    }
    case 16:
      img = QImage(w, ht, QImage::Format_RGB555);
      for (int y = 0; y < ht; ++y) std::memcpy(img.scanLine(y), srcRow(y), static_cast<size_t>(w) * 2);
      break;
    case 24:
      img = QImage(w, ht, QImage::Format_RGB888);
      for (int y = 0; y < ht; ++y) {
        const uint8_t* s = srcRow(y);
        uchar* d = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
          d[3 * x] = s[3 * x + 2];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x];
        }
      }
      break;
    case 32:
      img = QImage(w, ht, QImage::Format_RGB32);
      for (int y = 0; y < ht; ++y) std::memcpy(img.scanLine(y), srcRow(y), static_cast<size_t>(w) * 4);
      break;
    default: {
      const int shift = bits / 3 - 8;
      if (deep) {
        img = QImage(w, ht, QImage::Format_RGBX64);
        const int up = 16 - bits / 3;
        for (int y = 0; y < ht; ++y) {
          const uint8_t* s = srcRow(y);
          auto* d = reinterpret_cast<QRgba64*>(img.scanLine(y));
          for (int x = 0; x < w; ++x) {
            auto at = [&](int c) { return static_cast<quint16>(((s[6 * x + 2 * c] | (s[6 * x + 2 * c + 1] << 8)) << up) & 0xFFFF); };
            d[x] = QRgba64::fromRgba64(at(2), at(1), at(0), 0xFFFF);
          }
        }
      } else {
        img = QImage(w, ht, QImage::Format_RGB888);
        for (int y = 0; y < ht; ++y) {
          const uint8_t* s = srcRow(y);
          uchar* d = img.scanLine(y);
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
              const unsigned v = static_cast<unsigned>(s[6 * x + 2 * (2 - c)] | (s[6 * x + 2 * (2 - c) + 1] << 8)) >> shift;
              d[3 * x + c] = static_cast<uchar>(v > 255 ? 255 : v);
            }
        }
      }
    }
  }
  if (h->biXPelsPerMeter > 0) img.setDotsPerMeterX(h->biXPelsPerMeter);
  if (h->biYPelsPerMeter > 0) img.setDotsPerMeterY(h->biYPelsPerMeter);
  return img;
}

PackedDib QImageToDib(const QImage& source) {
  if (source.isNull()) return {};
  const int w = source.width(), h = source.height();
  PackedDib d;
  const bool grey = source.isGrayscale() && source.depth() <= 8;
  const bool deep = source.format() == QImage::Format_RGBX64 || source.format() == QImage::Format_RGBA64 ||
                    source.format() == QImage::Format_RGBA64_Premultiplied || source.format() == QImage::Format_Grayscale16;
  if (grey) {
    const QImage g = source.convertToFormat(QImage::Format_Grayscale8);
    d = PackedDib::Create(w, h, 8);
    if (!d) return {};
    for (int y = 0; y < h; ++y) std::memcpy(d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y), g.constScanLine(y), static_cast<size_t>(w));
  } else if (deep) {
    const QImage g = source.convertToFormat(QImage::Format_RGBX64);
    d = PackedDib::Create(w, h, 48);
    if (!d) return {};
    for (int y = 0; y < h; ++y) {
      const auto* s = reinterpret_cast<const QRgba64*>(g.constScanLine(y));
      uint8_t* t = d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y);
      for (int x = 0; x < w; ++x) {
        const quint16 v[3] = {s[x].blue(), s[x].green(), s[x].red()};
        for (int c = 0; c < 3; ++c) {
          t[6 * x + 2 * c] = static_cast<uint8_t>(v[c]);
          t[6 * x + 2 * c + 1] = static_cast<uint8_t>(v[c] >> 8);
        }
      }
    }
  } else {
    const QImage g = source.convertToFormat(QImage::Format_RGB888);
    d = PackedDib::Create(w, h, 24);
    if (!d) return {};
    for (int y = 0; y < h; ++y) {
      const uchar* s = g.constScanLine(y);
      uint8_t* t = d.bits() + static_cast<size_t>(d.stride()) * (h - 1 - y);
      for (int x = 0; x < w; ++x) {
        t[3 * x] = s[3 * x + 2];
        t[3 * x + 1] = s[3 * x + 1];
        t[3 * x + 2] = s[3 * x];
      }
    }
  }
  d.header()->biXPelsPerMeter = source.dotsPerMeterX();
  d.header()->biYPelsPerMeter = source.dotsPerMeterY();
  return d;
}

int DibFlipHorizontal(void* dib) {
  if (!dib) return 0;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int bits = h->biBitCount;
  if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32 || DibIsHighBitRgb(dib))) return 0;
  // The scratch copy of the whole block, copied back at the end.
  const size_t block = DibBlockSize(dib);
  void* scratch = std::malloc(block);
  if (!scratch) return 0;
  std::memcpy(scratch, dib, block);
  const int w = h->biWidth;
  const uint32_t stride = DibStride(dib);
  const uint8_t* src = DibBits(dib);
  uint8_t* dst = DibBits(scratch);
  for (int y = 0; y < h->biHeight; ++y) {
    const uint8_t* s = src + static_cast<size_t>(stride) * static_cast<size_t>(y);
    uint8_t* d = dst + static_cast<size_t>(stride) * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      const int from = w - 1 - x;
      switch (bits) {
        case 1: {
          const int v = (s[from >> 3] >> (7 - (from & 7))) & 1;
          d[x >> 3] = static_cast<uint8_t>((d[x >> 3] & ~(0x80 >> (x & 7))) | (v << (7 - (x & 7))));
          break;
        }
        case 4: {
          const int v = (from & 1) ? (s[from >> 1] & 0x0F) : (s[from >> 1] >> 4);
          d[x >> 1] = static_cast<uint8_t>((x & 1) ? ((d[x >> 1] & 0xF0) | v) : ((d[x >> 1] & 0x0F) | (v << 4)));
          break;
        }
        case 8: d[x] = s[from]; break;
        case 24: std::memcpy(d + 3 * x, s + 3 * from, 3); break;
        case 32: std::memcpy(d + 4 * x, s + 4 * from, 4); break;
        default: std::memcpy(d + 6 * x, s + 6 * from, 6); break;
      }
    }
  }
  std::memcpy(dib, scratch, block);
  std::free(scratch);
  return 1;
}

int DibFlipVertical(void* dib) {
  if (!dib) return 0;
  const size_t block = DibBlockSize(dib);
  void* scratch = std::malloc(block);
  if (!scratch) return 0;
  std::memcpy(scratch, dib, block);
  const int ht = DibHeader(dib)->biHeight;
  const uint32_t stride = DibStride(dib);
  const uint8_t* src = DibBits(dib);
  uint8_t* dst = DibBits(scratch);
  for (int y = 0; y < ht; ++y)
    std::memcpy(dst + static_cast<size_t>(stride) * static_cast<size_t>(y), src + static_cast<size_t>(stride) * static_cast<size_t>(ht - 1 - y), stride);
  std::memcpy(dib, scratch, block);
  std::free(scratch);
  return 1;
}

bool DibPixelRgb(const void* dib, int x, int y, uint16_t rgb[3]) {
  if (!dib) return false;
  const BITMAPINFOHEADER* h = DibHeader(dib);
  if (x < 0 || y < 0 || x >= h->biWidth || y >= h->biHeight) return false;
  const uint8_t* row = DibBits(dib) + static_cast<size_t>(DibStride(dib)) * static_cast<size_t>(h->biHeight - 1 - y);
  const int bits = h->biBitCount;
  auto fromIndex = [&](unsigned i) {
    if (i >= DibColorCount(dib)) return false;
    const RGBQUAD& c = DibColors(dib)[i];
    rgb[0] = c.rgbRed;
    rgb[1] = c.rgbGreen;
    rgb[2] = c.rgbBlue;
    return true;
  };
  switch (bits) {
    case 1: return fromIndex((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromIndex((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case 8: return fromIndex(row[x]);
    case 16: {
      const unsigned v = static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
      auto five = [](unsigned c) { return static_cast<uint16_t>((c << 3) | (c >> 2)); };
      rgb[0] = five((v >> 10) & 31);
      rgb[1] = five((v >> 5) & 31);
      rgb[2] = five(v & 31);
      return true;
    }
    case 24:
    case 32: {
      const int n = bits / 8;
      rgb[0] = row[n * x + 2];
      rgb[1] = row[n * x + 1];
      rgb[2] = row[n * x];
      return true;
    }
    default: {
      const uint8_t* p = row + 6 * x;
      rgb[0] = static_cast<uint16_t>(p[4] | (p[5] << 8));
      rgb[1] = static_cast<uint16_t>(p[2] | (p[3] << 8));
      rgb[2] = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return true;
    }
  }
}
