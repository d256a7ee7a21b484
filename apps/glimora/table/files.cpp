/*
 * Builds the paths of the program's own files from two process-wide names, and reads, replaces or
 * backs up whole files by path.
 */
#include "table/files.h"

#include <QFile>

#include "safefile/safefile.h"
#include "shell/helpers.h"

namespace table {

namespace {
WString g_company = u"Brivo", g_program = u"Glimora";
}

void SetTableFileNames(WStringView company, WStringView program) {
  g_company = WString(company);
  g_program = WString(program);
}
const WString& TableCompanyName() { return g_company; }
const WString& TableProgramName() { return g_program; }

std::optional<std::string> TableFilePath(std::string_view ext) {
  WString path;
  if (!GetLocalAppDataFile(path, Utf8ToW(ext), g_company, g_program)) return std::nullopt;
  return WToUtf8(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly) || static_cast<uint64_t>(f.size()) > maxBytes) return std::nullopt;
  // A file's size is known; a device's (a pipe) is not, and reading stops past the limit.
  const QByteArray b = f.isSequential() ? f.read(static_cast<qint64>(maxBytes) + 1) : f.readAll();
  // A pipe is asked for one byte beyond the limit: with a limit of 10, an 11-byte result means too
  // large. This also catches a file that grew after the size check.
  if (static_cast<size_t>(b.size()) > maxBytes) return std::nullopt;
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return bool(safefile::WriteFile(path, bytes));
}

void KeepBadCopy(const std::string& path) {
  const QString from = QString::fromStdString(path);
  if (!QFile::exists(from)) return;
  const QString to = from + ".bad";
  // QFile::copy does not overwrite, so the older copy has to go first.
  QFile::remove(to);
  QFile::copy(from, to);
}

}  // namespace table
