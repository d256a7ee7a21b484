// Saving without losing a file: everything is written whole under a temporary name beside the target and
// takes the target's place only once every write and the close succeeded. A failed save (a full disk, a
// read-only folder) leaves the file it would have replaced as it was, and leaves no partial file behind.
#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes as the file at path; false, with the system's reason in *why, when anything failed.
bool writeFileWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr);

class QImage;

// The image encoded in the format its path's suffix names (quality as QImageWriter takes it); false when that
// format cannot be written.
bool encodeImageFor(const QString& path, const QImage& image, int quality, QByteArray& out);

// For writers that take a file name: they write to temporaryPath() (a name that does not exist yet, with the
// target's suffix), and commit() puts that file in the target's place. Unless committed, the temporary file
// is removed when this goes.
class FileReplacement {
 public:
  explicit FileReplacement(const QString& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const QString& temporaryPath() const { return temp; }
  // Flushes the written file to the disk and renames it over the target; false (the temporary file removed,
  // the target untouched) when either failed.
  bool commit(QString* why = nullptr);

 private:
  QString target, temp;
  bool committed = false;
};
