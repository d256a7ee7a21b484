// The writer for Qt callers: a QString path (in the file system's encoding), QByteArray bytes, the reason as a
// QString.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "safefile/safefile.h"

namespace safefile {

inline Result WriteFile(const QString& path, const QByteArray& bytes, const Options& options = {}) {
  return WriteFile(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                   options);
}

inline QString Why(const Result& r) { return QString::fromLocal8Bit(r.Text().c_str()); }

}  // namespace safefile
