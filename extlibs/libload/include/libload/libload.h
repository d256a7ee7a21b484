// Loading a library the program ships from exactly one file.
#pragma once

#include <QString>

class QLibrary;

namespace libload {

// Loads lib from path and nothing else. On a failure *why is "cannot load <path>: <the system's reason>":
// Qt's own text names the last of the other names it tries, which the program never asked for.
bool LoadFile(QLibrary& lib, const QString& path, QString* why);

}  // namespace libload
