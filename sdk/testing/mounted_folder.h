// Folders that saves fail in as they do on a user's machine: a small file system that is full, and one that
// is mounted read-only (permission bits would not stop a test run as root). Each is a tmpfs mounted over a
// fresh folder and unmounted when the fixture goes; mounting needs root, which CI has, and without it the
// fixture says why in `why`.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

class MountedFolder {
 public:
  explicit MountedFolder(qint64 bytes = 256 * 1024) {
    if (!dir.isValid()) {
      why = "no temporary folder";
      return;
    }
    path = dir.path() + "/mnt";
    QDir().mkpath(path);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0) {
      why = QString("cannot mount a small file system (%1); run as root").arg(std::strerror(errno));
      return;
    }
    mounted = true;
  }
  ~MountedFolder() {
    if (mounted) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
  }
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;

  bool ok() const { return mounted; }
  QString file(const QString& name) const { return path + "/" + name; }

  // Takes every free byte, so that the next write fails with "No space left on device".
  bool fill() {
    QFile filler(file(".filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The last partial page, byte by byte.
    while (filler.write("x", 1) == 1) {
    }
    return true;
  }
  // No write is allowed any more; what is in the folder stays readable.
  bool makeReadOnly() {
    return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // The names in the folder, hidden ones too, without the filler.
  QStringList names() const {
    QStringList out = QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    out.removeAll(".filler");
    return out;
  }

  QString path, why;

 private:
  QTemporaryDir dir;
  bool mounted = false;
};
