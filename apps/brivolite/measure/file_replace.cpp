#include "file_replace.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void setWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

#ifndef Q_OS_WIN
QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
#endif

}  // namespace

bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* why) {
  QSaveFile file(path);
  // Never written in place: a folder where no temporary file can be made fails the save.
  file.setDirectWriteFallback(false);
  // Unbuffered: a write the disk cannot take fails here. (A buffered one failed only in commit(), which then
  // renamed the empty file over the target.)
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    setWhy(why, file.errorString());
    return false;
  }
  if (file.write(bytes) != bytes.size()) {
    setWhy(why, file.errorString());
    file.cancelWriting();
    return false;
  }
  // Flushes, syncs and renames; the temporary file goes on any failure.
  if (!file.commit()) {
    setWhy(why, file.errorString());
    return false;
  }
  return true;
}

bool encodeImageFor(const QString& path, const QImage& image, int quality, QByteArray& out) {
  out.clear();
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
  writer.setQuality(quality);
  return writer.write(image);
}

FileReplacement::FileReplacement(const QString& path) : target(path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
  // A hidden name beside the target, on the same file system so that the rename cannot fail for that.
  do {
    temp = info.path() + "/." + info.completeBaseName() + "-" +
           QString::number(QRandomGenerator::global()->generate(), 36) + suffix;
  } while (QFileInfo::exists(temp));
}

FileReplacement::~FileReplacement() {
  if (!committed) QFile::remove(temp);
}

bool FileReplacement::commit(QString* why) {
  if (committed) return true;
  if (!QFileInfo::exists(temp)) {
    setWhy(why, QString());
    return false;
  }
#ifdef Q_OS_WIN
  if (!MoveFileExW(reinterpret_cast<const wchar_t*>(temp.utf16()), reinterpret_cast<const wchar_t*>(target.utf16()),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    setWhy(why, QString());
    return false;
  }
#else
  // Data a full disk could not take shows up here at the latest.
  const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(target);
  const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    setWhy(why, systemText(err));
    return false;
  }
  ::close(fd);
  if (::rename(from.constData(), to.constData()) != 0) {
    setWhy(why, systemText(errno));
    return false;
  }
#endif
  committed = true;
  return true;
}
