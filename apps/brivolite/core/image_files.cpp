#include "image_files.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <inputguard/budget.h>

#include "fits.h"
#include "map_loader.h"

namespace {

bool isFits(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "fits" || suffix == "fit";
}

QString tooMuchMemory(uint64_t width, uint64_t height, uint64_t bytes) {
  return tr_key("ids_imagetoomuchmemory")
      .arg(width)
      .arg(height)
      .arg(QString::fromStdString(inputguard::ByteSizeText(bytes)))
      .arg(QString::fromStdString(inputguard::ByteSizeText(inputguard::MemoryBudget())));
}

// 8-bit grey or colour, or 16-bit words shown by their upper byte; rows turned over for a bottom-up file.
QImage readFits(const QString& path, QString* why) {
  int w = 0, h = 0, channels = 0, bitpix = 0;
  FitsCards cards;
  FitsReadFailure failure;
  // Beside the samples: the picture, a view's copy of it (3 bytes a pixel each at most) and the 32-bit picture
  // a scaled drawing makes.
  unsigned char* px = CFits::io().read(path.toUtf8().constData(), &w, &h, &channels, &bitpix, &cards, 3 + 3 + 4, &failure);
  if (!px && failure.bytes) {
    if (why) *why = tooMuchMemory(failure.width, failure.height, failure.bytes);
    return {};
  }
  QImage image;
  if (px && (bitpix == 8 || bitpix == 16) && (channels == 0 || channels == 1 || channels == 3 || channels == 4)) {
    const int planes = channels == 0 ? 1 : channels;
    image = QImage(w, h, planes == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const size_t samples = size_t(w) * size_t(planes);
    for (int y = 0; y < h; ++y) {
      uchar* row = image.scanLine(cards.bottomUp ? h - 1 - y : y);
      const size_t first = size_t(y) * samples;
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < (planes == 1 ? 1 : 3); ++c) {
          const size_t i = first + size_t(x) * size_t(planes) + size_t(c);
          row[x * (planes == 1 ? 1 : 3) + c] =
              bitpix == 8 ? px[i] : uchar(uint16_t(reinterpret_cast<const int16_t*>(px)[i]) >> 8);
        }
    }
  }
  std::free(px);
  if (image.isNull() && why) *why = tr_key("ids_fitsreadfail");
  return image;
}

}  // namespace

uint64_t imageOpenBytes(uint64_t width, uint64_t height, int bitsPerPixel) {
  const uint64_t row = (width * static_cast<uint64_t>(std::max(bitsPerPixel, 1)) + 31) / 32 * 4;
  return 2 * row * height + 4 * width * height;
}

bool imageSizeFits(const QSize& size, qint64 fileBytes, const QByteArray& format) {
  const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
  if (size.isEmpty() || pixels > kMaxImagePixels) return false;
  // A byte of JPEG holds at most 512 pixels; run-length BMP rows are taken at 1024 a byte; PNG and the rest
  // at what deflate makes of a byte of a one-bit image (8 × 1032).
  const uint64_t perByte = format == "jpeg" ? 1024 : format == "bmp" ? 1024 : 8256;
  return pixels <= kSmallImagePixels || pixels / perByte <= uint64_t(std::max<qint64>(fileBytes, 0));
}

QImage readImageFile(const QString& path, QString* why) {
  if (!QFileInfo::exists(path)) {
    if (why) *why = tr_key("ids_filemissing");
    return {};
  }
  if (isFits(path)) return readFits(path, why);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // The size the header claims, checked before anything is made for it (Qt 5's readers have no limit).
  const QSize size = reader.size();
  if (size.isValid() && !imageSizeFits(size, QFileInfo(path).size(), reader.format())) {
    if (why) *why = tr_key("ids_imagetoolarge");
    return {};
  }
  // And what opening it takes, in the format the reader gives (32 bits when it does not say).
  if (size.isValid()) {
    const QImage::Format format = reader.imageFormat();
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const uint64_t w = uint64_t(size.width()), h = uint64_t(size.height()), bytes = imageOpenBytes(w, h, bits);
    if (!inputguard::ImageFits(w, h, bytes)) {
      if (why) *why = tooMuchMemory(w, h, bytes);
      return {};
    }
  }
  const QImage image = reader.read();
  if (image.isNull() && why) *why = reader.errorString();
  return image;
}

QString openImageFilter() {
  return tr_key("ids_allsupported") + " (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.fits *.fit)";
}
