#include "imageops/capture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "imageops/dib_rows.h"
#include "platform/cmdtarget.h"

using namespace imageops;

PackedDib DibCopyRect(const void* source, int left, int top, int width, int height) {
  if (!source) return {};
  const Rows s(const_cast<void*>(source));
  if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 24) return {};
  // The rectangle is checked rather than trusted: a part outside would be read from outside the block.
  if (left < 0 || top < 0 || width < 1 || height < 1 || int64_t{left} + width > s.width || int64_t{top} + height > s.height)
    return {};
  BITMAPINFOHEADER h;
  std::memcpy(&h, source, sizeof h);
  h.biWidth = width;
  h.biHeight = height;
  h.biSizeImage = 0;
  const size_t head = 40 + 4u * DibColorCount(source);
  const size_t size = head + static_cast<size_t>(DibStride(&h)) * static_cast<size_t>(height);
  void* block = std::calloc(1, size);
  if (!block) return {};
  std::memcpy(block, source, head);
  std::memcpy(block, &h, sizeof h);
  PackedDib out = PackedDib::Adopt(block, size);
  const Rows d(block);
  const int first = s.height - top - height;
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = s.row(first + r);
    uint8_t* o = d.row(r);
    if (s.bits >= 8) {
      const size_t bpp = static_cast<size_t>(s.bits / 8);
      std::memcpy(o, in + bpp * static_cast<size_t>(left), bpp * static_cast<size_t>(width));
    } else {
      for (int j = 0; j < width; ++j) SetIndexAt(o, j, s.bits, IndexAt(in, left + j, s.bits));
    }
  }
  return out;
}

PackedDib DibFromBitmap(const QImage& bitmap, const Palette* palette) {
  if (bitmap.isNull()) return {};
  const int depth = bitmap.depth();
  const int bits = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
  QImage img;
  if (bits == 1) img = bitmap.convertToFormat(QImage::Format_Mono);
  else if (bits == 24) img = bitmap.convertToFormat(QImage::Format_RGB888);
  else img = bitmap.convertToFormat(QImage::Format_Indexed8);
  if (img.isNull()) return {};
  PackedDib d = PackedDib::Create(img.width(), img.height(), bits);
  if (!d) return {};
  BITMAPINFOHEADER* h = d.header();
  h->biXPelsPerMeter = h->biYPelsPerMeter = 0;
  if (bits != 24) {
    RGBQUAD* table = DibColors(d.get());
    const int n = bits == 1 ? 2 : bits == 4 ? 16 : 256;
    const QVector<QRgb> own = img.colorTable();
    for (int i = 0; i < n; ++i) {
      if (palette && static_cast<size_t>(i) < palette->entries.size()) {
        table[i] = palette->entries[static_cast<size_t>(i)];
      } else {
        const QRgb c = i < own.size() ? own[i] : qRgb(0, 0, 0);
        table[i] = RGBQUAD{static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qRed(c)), 0};
      }
    }
  }
  const Rows r(d.get());
  for (int y = 0; y < img.height(); ++y) {
    const uchar* line = img.constScanLine(img.height() - 1 - y);
    uint8_t* out = r.row(y);
    if (bits == 24) {
      for (int x = 0; x < img.width(); ++x) {
        out[3 * x] = line[3 * x + 2];
        out[3 * x + 1] = line[3 * x + 1];
        out[3 * x + 2] = line[3 * x];
      }
    } else {
      std::memcpy(out, line, std::min<size_t>(r.stride, static_cast<size_t>(img.bytesPerLine())));
    }
  }
  return d;
}

PackedDib DibFromScreenRect(const RECT& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return {};
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect all = screen->geometry();
  const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int right = std::min(rect.right, all.width()), bottom = std::min(rect.bottom, all.height());
  if (right <= left || bottom <= top) return {};
  const QPixmap shot = screen->grabWindow(0, left, top, right - left, bottom - top);
  if (shot.isNull()) return {};
  return DibFromBitmap(shot.toImage());
}

PackedDib DibFromWindow(HWND window) {
  if (!window) return {};
  const CWnd* w = WindowFromHandle(window);
  if (!w) return {};
  const RECT client = w->GetClientRect();
  const POINT topLeft = w->ClientToScreen(POINT{client.left, client.top});
  const POINT bottomRight = w->ClientToScreen(POINT{client.right, client.bottom});
  return DibFromScreenRect(RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
}

std::optional<std::vector<uint8_t>> DibToGlobalMemory(const void* dib) {
  const size_t n = DibBlockSize(dib);
  if (!dib || n == 0) return std::nullopt;
  const auto* p = static_cast<const uint8_t*>(dib);
  return std::vector<uint8_t>(p, p + n);
}
