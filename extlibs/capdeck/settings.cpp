/*
 * Holds the library's settings in one process-wide copy and keeps them in a text file of key=value
 * lines. SetSettingsFile chooses the file and loads it, GetSettings hands out a copy, and
 * PutSettings replaces the copy and writes it out at once. One mutex guards this state and is
 * taken in the public functions; Load and Save run with it held and must not take it again. The
 * recording functions build folder and file name from the options.
 */
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTextStream>

#include <map>
#include <string_view>

#include "safefile/safefile.h"

namespace capdeck {

namespace {

std::mutex lock;  // guards current, file, saved
Settings current = DefaultSettings();
// Empty means that settings live in memory only: Save then writes nothing and reports success.
std::string file;
bool saved = true;

std::map<QString, QString> ReadPairs(const std::string& path) {
  std::map<QString, QString> out;
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  // Anything above 65536 bytes is ignored as a whole, which leaves Load with the defaults.
  if (f.size() > 1 << 16) return out;  // not ours
  QTextStream in(&f);
  in.setCodec("UTF-8");
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const int eq = line.indexOf('=');
    // The first "=" splits the line, so a value may contain more of them: "record.prefix=a=b"
    // gives "a=b". Lines without a key are skipped, a repeated key keeps its last value, and only
    // the key is trimmed.
    if (eq > 0) out[line.left(eq).trimmed()] = line.mid(eq + 1);
  }
  return out;
}

// A value missing, unreadable or out of range gives the default and is not moved to the nearest
// limit: geo.size1=250 becomes 20, not 100.
unsigned U(const std::map<QString, QString>& m, const char* key, unsigned def, unsigned lo, unsigned hi) {
  auto it = m.find(QString::fromLatin1(key));
  if (it == m.end()) return def;
  bool ok = false;
  // Parsed as a signed 64-bit number so that "-1" is seen as below the range instead of wrapping
  // to a huge unsigned value.
  const qlonglong v = it->second.toLongLong(&ok);
  if (!ok || v < static_cast<qlonglong>(lo) || v > static_cast<qlonglong>(hi)) return def;
  return static_cast<unsigned>(v);
}
int I(const std::map<QString, QString>& m, const char* key, int def, int lo, int hi) {
  auto it = m.find(QString::fromLatin1(key));
  if (it == m.end()) return def;
  bool ok = false;
  const int v = it->second.toInt(&ok);
  return ok && v >= lo && v <= hi ? v : def;
}

// Starts from the defaults and replaces them key by key, so a file with some keys missing still
// gives complete settings. The ranges here are what keeps hand-edited values within what the
// drawing code expects; a new field needs a line here and one in Save under the same key.
Settings Load(const std::string& path) {
  Settings s = DefaultSettings();
  const auto m = ReadPairs(path);
  if (m.empty()) return s;
  s.geo.type = I(m, "geo.type", s.geo.type, 0, 5);
  s.geo.colour = U(m, "geo.colour", s.geo.colour, 0, 0xFFFFFF);
  s.geo.flags = U(m, "geo.flags", s.geo.flags, 0, 1);
  s.geo.size1 = U(m, "geo.size1", s.geo.size1, 1, 100);
  s.geo.size2 = U(m, "geo.size2", s.geo.size2, 1, 100);
  s.geo.size3 = U(m, "geo.size3", s.geo.size3, 1, 100);
  s.geo.size4 = U(m, "geo.size4", s.geo.size4, 1, 100);
  s.geo.xOffset = I(m, "geo.x", s.geo.xOffset, -50, 50);
  s.geo.yOffset = I(m, "geo.y", s.geo.yOffset, -50, 50);
  s.geo.rotation = U(m, "geo.rotation", s.geo.rotation, 0, 360000);
  s.txt.position = I(m, "txt.position", s.txt.position, 1, 4);
  s.txt.fontSize = I(m, "txt.font", s.txt.fontSize, 0, 6);
  s.txt.fontWeight = I(m, "txt.weight", s.txt.fontWeight, 0, 2);
  s.txt.background = I(m, "txt.background", s.txt.background, 0, 2);
  s.txt.scaleSize = I(m, "txt.scaleSize", s.txt.scaleSize, 0, 6);
  s.txt.showScale = U(m, "txt.scale", s.txt.showScale, 0, 1);
  s.txt.showMagnification = U(m, "txt.magnification", s.txt.showMagnification, 0, 1);
  s.txt.scaleColour = U(m, "txt.scaleColour", s.txt.scaleColour, 0, 0xFFFFFF);
  s.txt.dateType = I(m, "txt.date", s.txt.dateType, 0, 3);
  s.txt.dateColour = U(m, "txt.dateColour", s.txt.dateColour, 0, 0xFFFFFF);
  s.txt.showClarity = U(m, "txt.clarity", s.txt.showClarity, 0, 1);
  s.txt.clarityColour = U(m, "txt.clarityColour", s.txt.clarityColour, 0, 0xFFFFFF);
  s.captureAfter = I(m, "captureAfter", 0, 0, 1);
  s.record.fileType = I(m, "record.type", s.record.fileType, 0, 3);
  s.record.quality = I(m, "record.quality", s.record.quality, 25, 100);
  s.record.timeLimit = U(m, "record.timeLimit", 0, 0, 360000);
  s.record.frameLimit = U(m, "record.frameLimit", 0, 0, 10000000);
  s.record.nameFormat = I(m, "record.nameFormat", s.record.nameFormat, 0, 1);
  s.record.counter = U(m, "record.counter", 0, 0, 99999999);
  // The two texts have no range to check and are taken as they stand, even when empty.
  if (auto it = m.find(QStringLiteral("record.prefix")); it != m.end()) s.record.prefix = it->second.toStdU16String();
  if (auto it = m.find(QStringLiteral("record.folder")); it != m.end()) s.record.folder = it->second.toStdU16String();
  return s;
}

// A failed save leaves the old file as it was. False when it failed.
bool Save(const std::string& path, const Settings& s) {
  if (path.empty()) return true;
  QByteArray text;
  QTextStream out(&text, QIODevice::WriteOnly);
  out.setCodec("UTF-8");
  // Numbers go out in decimal, colours too: 0x0000FF is written as 255, which U reads back.
  out << "geo.type=" << s.geo.type << "\ngeo.colour=" << s.geo.colour << "\ngeo.flags=" << s.geo.flags
      << "\ngeo.size1=" << s.geo.size1 << "\ngeo.size2=" << s.geo.size2 << "\ngeo.size3=" << s.geo.size3
      << "\ngeo.size4=" << s.geo.size4 << "\ngeo.x=" << s.geo.xOffset << "\ngeo.y=" << s.geo.yOffset
      << "\ngeo.rotation=" << s.geo.rotation << "\ntxt.position=" << s.txt.position << "\ntxt.font=" << s.txt.fontSize
      << "\ntxt.weight=" << s.txt.fontWeight << "\ntxt.background=" << s.txt.background
      << "\ntxt.scaleSize=" << s.txt.scaleSize << "\ntxt.scale=" << s.txt.showScale
      << "\ntxt.magnification=" << s.txt.showMagnification << "\ntxt.scaleColour=" << s.txt.scaleColour
      << "\ntxt.date=" << s.txt.dateType << "\ntxt.dateColour=" << s.txt.dateColour << "\ntxt.clarity=" << s.txt.showClarity
      << "\ntxt.clarityColour=" << s.txt.clarityColour << "\ncaptureAfter=" << s.captureAfter
      << "\nrecord.type=" << s.record.fileType << "\nrecord.quality=" << s.record.quality
      << "\nrecord.timeLimit=" << s.record.timeLimit << "\nrecord.frameLimit=" << s.record.frameLimit
      << "\nrecord.nameFormat=" << s.record.nameFormat << "\nrecord.counter=" << s.record.counter
      << "\nrecord.prefix=" << QString::fromStdU16String(s.record.prefix)
      << "\nrecord.folder=" << QString::fromStdU16String(s.record.folder) << "\n";
  // The stream buffers, so without the flush the end of the text could be missing from what is
  // written below.
  out.flush();
  return out.status() == QTextStream::Ok &&
         safefile::WriteFile(path, std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

}  // namespace

Settings DefaultSettings() {
  Settings s;
  // Both structures are filled by position, so the values must follow the order of their fields.
  // Colours have red in the low byte: 0x0000FF is red, 0x00FFFF yellow.
  s.geo = MarkerGeo{0, 0x0000FF, 0, 20, 20, 30, 30, 0, 0, 0};
  s.txt = MarkerTxt{3, 2, 0, 0, 2, 0, 0, 0x00FFFF, 0, 0x00FF00, 0, 0xFF0000};
  return s;
}

Settings GetSettings() {
  std::lock_guard<std::mutex> l(lock);
  return current;
}

bool PutSettings(const Settings& s) {
  std::lock_guard<std::mutex> l(lock);
  // The new settings take effect even when the save fails; saved keeps that outcome for
  // SettingsSaved to report later.
  current = s;
  saved = Save(file, current);
  return saved;
}

bool SettingsSaved() {
  std::lock_guard<std::mutex> l(lock);
  return saved;
}

void SetSettingsFile(const std::string& path) {
  std::lock_guard<std::mutex> l(lock);
  file = path;
  // A new file starts with a clean record: an earlier failure belonged to the old path.
  saved = true;
  // An empty path also resets the settings to their defaults, so nothing from the former file
  // stays in memory.
  current = path.empty() ? DefaultSettings() : Load(path);
}

// Types 0 and 1 both give "avi", as does any unknown number.
const char16_t* RecordExtension(int fileType) {
  switch (fileType) {
    case 2: return u"mp4";
    case 3: return u"ser";
    default: return u"avi";
  }
}

// Takes the folder set in the options, else the system's folder for movies, else the home folder,
// and creates it along with its parents if needed. It goes through GetSettings, so it must not be
// called with the mutex held.
std::u16string RecordFolder() {
  QString folder = QString::fromStdU16String(GetSettings().record.folder).trimmed();
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
  }
  QDir().mkpath(folder);
  return folder.toStdU16String();
}

// Tries names until one is not taken, and gives an empty string after 100000 of them. In counter
// mode o.counter is left at the number used; only the caller's o changes, so the caller has to put
// it back into the settings for the next recording to go on from there.
std::u16string NextRecordPath(RecordOptions& o) {
  const QDir dir(QString::fromStdU16String(RecordFolder()));
  const QString ext = QString::fromStdU16String(RecordExtension(o.fileType));
  const QString prefix = QString::fromStdU16String(o.prefix);
  for (int attempt = 0; attempt < 100000; ++attempt) {
    QString name;
    if (o.nameFormat == 0) {
      // Counted up before use and padded to at least four digits: counter 0 with prefix "run"
      // gives run0001.avi, while 12345 keeps its five digits.
      name = QStringLiteral("%1%2.%3").arg(prefix).arg(++o.counter, 4, 10, QLatin1Char('0')).arg(ext);
    } else {
      name = prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
      // Names by time differ only from second to second, so a second try within the same one adds
      // "(1)", the next "(2)".
      if (attempt) name += QStringLiteral("(%1)").arg(attempt);
      name += "." + ext;
    }
    const QString path = dir.filePath(name);
    if (!QFileInfo::exists(path)) return path.toStdU16String();
  }
  return {};
}

}  // namespace capdeck
