/*
 * Runs an image through QImageWriter into the caller's byte array, emptied first so that no
 * earlier bytes outlast a failure.
 */
#include "image_encode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

bool encodeImageFor(const QString& path, const QImage& image, int quality, QByteArray& out) {
  out.clear();
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
  writer.setQuality(quality);
  return writer.write(image);
}
