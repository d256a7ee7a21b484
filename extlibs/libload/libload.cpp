/*
 * Loads a library through QLibrary after checking that the file exists, and on failure outside
 * Windows tries it again with dlopen to get the loader's own message.
 */
#include "libload/libload.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace libload {

bool LoadFile(QLibrary& lib, const QString& path, QString* why) {
  if (!QFileInfo::exists(path)) {
    *why = "cannot load " + path + ": no such file";
    return false;
  }
  lib.setFileName(path);
  if (lib.load()) return true;
#ifdef _WIN32
  *why = "cannot load " + path + ": " + lib.errorString();
#else
  // The loader's own reason for this file (Qt's names another).
  QString reason = lib.errorString();
  const QByteArray file = QFile::encodeName(path);
  // If this second try succeeds, Qt's text stays as the reason and the result is still false.
  if (void* again = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL)) {
    ::dlclose(again);
  } else if (const char* text = ::dlerror()) {
    reason = QString::fromLocal8Bit(text);
    // Drops a leading path, which the message below already names.
    if (reason.startsWith(path + ": ")) reason = reason.mid(path.size() + 2);
  }
  *why = "cannot load " + path + ": " + reason;
#endif
  return false;
}

}  // namespace libload
