/*
 * Turns shipped template names into installed ones, copies the files into the user's template
 * folder, and lists and renames what is there. InstallReportTemplates passes each shipped name
 * through InstallName, and a name without a usable result is left out. Decoded names and names
 * typed by the user both go through SafeFileName, which keeps them inside the template folder. The
 * functions keep no state; ReportTemplateFolder reads the company and program names from theApp().
 */
#include "report/templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "shell/app.h"
#include "shell/helpers.h"

namespace report {

namespace {

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

bool EndsWithNoCase(WStringView name, WStringView ext) {
  return name.size() >= ext.size() && ToLower(name.substr(name.size() - ext.size())) == ToLower(ext);
}

// A name that stays inside the folder it is put into.
bool SafeFileName(WStringView n) {
  if (n.empty() || n == u"." || n == u"..") return false;
  if (n.find_first_of(u"/\\:") != WStringView::npos) return false;
  // An embedded zero would end the name early once it reaches a system call that takes C strings.
  if (n.find(u'\0') != WStringView::npos) return false;
  return true;
}

}  // namespace

// A name without "@" is returned unchanged. For "@41004200.docx" the digits between "@" and the
// last dot give the bytes 41 00 42 00, which read as "AB"; that has no dot, so the result is
// "AB.docx".
std::optional<WString> InstallName(WStringView shipped) {
  if (shipped.empty() || shipped[0] != u'@') return WString(shipped);
  size_t dot = shipped.rfind(u'.');
  if (dot == WStringView::npos || dot == 0) return std::nullopt;
  WStringView hex = shipped.substr(1, dot - 1);
  if (hex.size() % 2 != 0) return std::nullopt;  // the last digit would pair with the "."
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = Hex(hex[i]), lo = Hex(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  WString name;
  // The low byte comes first: 41 00 is the code unit 0x0041.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) name += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  // A trailing odd byte is half a code unit: it is not part of the name.
  while (!name.empty() && name.back() == u'\0') name.pop_back();
  // The check has to follow the decoding, because the hex digits can spell a separator that the
  // shipped name does not show.
  if (name.empty() || !SafeFileName(name)) return std::nullopt;
  if (name.rfind(u'.') == WString::npos) name += WString(shipped.substr(dot));
  return name;
}

WString ShippedFolder(WStringView programFile) {
  // The program's folder, then its parent (the folders need not exist to be named).
  const QString program = QDir::cleanPath(QFileInfo(QString::fromStdU16String(WString(programFile))).absoluteFilePath());
  // "/opt/g/bin/glimora" gives "/opt/g/bin", then "/opt/g", and so "/opt/g/mso". The max turns a
  // missing slash (-1) into an empty string.
  const QString bin = program.left(std::max(program.lastIndexOf(QChar('/')), 0));
  const QString parent = bin.left(std::max(bin.lastIndexOf(QChar('/')), 0));
  return QtToW(parent + "/mso");
}

bool ReportTemplateFolder(WString& folder) {
  WString file;
  const CScopeApp* app = theApp();
  WString company = app ? app->AppCompanyName : WString();
  WString program = app && !app->AppProgramName.empty() ? app->AppProgramName : WString(u"Glimora");
  if (!GetLocalAppDataFile(file, u"", company, program)) return false;
  folder = file.substr(0, file.rfind(u'/'));
  return true;
}

void InstallReportTemplates(WStringView shippedFolder, WStringView templateFolder, WStringView pattern) {
  QDir from(QString::fromStdU16String(WString(shippedFolder)));
  QDir to(QString::fromStdU16String(WString(templateFolder)));
  if (!from.exists() || !to.exists()) return;
  // "*.docx" becomes ".docx". The pattern must contain a dot, as substr throws when given npos.
  const WString ext = WString(pattern.substr(pattern.rfind(u'.')));
  for (const QFileInfo& f : from.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
    if (f.isHidden() || f.isDir()) continue;
    const WString name = QtToW(f.fileName());
    if (!EndsWithNoCase(name, ext)) continue;
    auto target = InstallName(name);
    if (!target) continue;
    const QString path = to.filePath(QString::fromStdU16String(*target));
    if (QFileInfo(path).isDir()) continue;
    // QFile::copy refuses to overwrite, so the old file has to go first.
    QFile::remove(path);
    QFile::copy(f.absoluteFilePath(), path);  // a failed copy is passed over
  }
}

std::vector<WString> FindReportTemplates(WStringView templateFolder) {
  QDir dir(QString::fromStdU16String(WString(templateFolder)));
  std::vector<WString> out;
  const auto files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  // The extension loop is the outer one, so b.docx is listed before a.xlsx although the files were
  // sorted by name.
  for (const char16_t* ext : {u".docx", u".xlsx"})
    for (const QFileInfo& f : files) {
      const WString name = QtToW(f.fileName());
      if (!f.isHidden() && EndsWithNoCase(name, ext)) out.push_back(name);
    }
  return out;
}

std::optional<WString> CloneName(WStringView typed, WStringView source) {
  WString name = Trim(WString(typed));
  if (!EndsWithNoCase(name, u".docx") && !EndsWithNoCase(name, u".xlsx")) {
    const size_t dot = source.rfind(u'.');
    name += dot == WStringView::npos ? WString(u".docx") : WString(source.substr(dot));
  }
  // SafeFileName rejects an empty name, so it must run before front(). Five characters are just
  // the length of ".docx", which leaves no name in front of it.
  if (!SafeFileName(name) || name.front() == u'.' || name.size() <= 5) return std::nullopt;
  return name;
}

WString MenuText(WStringView name) {
  WString out;
  for (char16_t c : name) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

}  // namespace report
