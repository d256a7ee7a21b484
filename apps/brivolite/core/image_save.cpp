#include "image_save.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "image_encode.h"
#include "map_loader.h"
#include "i18n/qt_texts.h"
#include "safefile/safefile_qt.h"

bool writeFitsImage(const QString& path, const QImage& image, const FitsCards& cards, QString* why) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  // The FITS writer reads packed rows; the image pads each row to four bytes.
  QByteArray packed(rgb.width() * rgb.height() * 3, Qt::Uninitialized);
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(packed.data() + y * rgb.width() * 3, rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);
  safefile::Replacement file(QFile::encodeName(path).toStdString());
  if (const safefile::Result r = file.Started(); !r) {
    if (why) *why = SystemErrorText(r.error);
    return false;
  }
  // "!": cfitsio creates over the temporary file that holds the name. Its status names no system error; the
  // C library's errno of its failed write or close does.
  errno = 0;
  if (!CFits::io().write(("!" + file.TemporaryPath()).c_str(), rgb.width(), rgb.height(), packed.constData(), 3, 8,
                         cards)) {
    const int error = errno;
    if (why) *why = error ? SystemErrorText(error) : QString();
    return false;
  }
  const safefile::Result r = file.Commit();
  if (!r && why) *why = SystemErrorText(r.error);
  return bool(r);
}

bool saveImageFile(const QString& path, const QImage& image, const FitsCards& cards, QString* why) {
  if (image.isNull()) {
    if (why) why->clear();
    return false;
  }
  if (QFileInfo(path).suffix() == "fits") return writeFitsImage(path, image, cards, why);
  QByteArray bytes;
  if (!encodeImageFor(path, image, 100, bytes)) {
    if (why) why->clear();
    return false;
  }
  const safefile::Result r = safefile::WriteFile(path, bytes);
  if (!r && why) *why = SystemErrorText(r.error);
  return bool(r);
}

QString saveFailedText(const QString& path, const QString& why) {
  const QString text = MapLoader::fill(tr_key("ids_savefilefail2"), {path});
  return why.isEmpty() ? text : text + " (" + why + ")";
}
