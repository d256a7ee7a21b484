/*
 * Gathers the shell's helpers for file names and folders, scale bar and tick steps, zoom steps,
 * error texts and coordinate input. The capture path builder at the end ties the naming helpers
 * together: it adds a date or target subfolder, formats the time, strips forbidden characters and
 * looks for a name that is not taken. Helpers that accept a null time read the clock themselves,
 * so a caller whose parts must agree passes one time to all of them. The zoom functions share one
 * ascending table of steps.
 */
#include "shell/helpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "i18n/i18n.h"
#include "platform/clipboard.h"
#include "platform/dpi.h"
#include "platform/guid.h"
#include "platform/winapp.h"
#include "widgets/msgbox.h"

LocalTime NowLocal() {
  // One reading of the clock supplies both date and time, so they agree even around midnight.
  const QDateTime t = QDateTime::currentDateTime();
  return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second(),
          t.time().msec()};
}

WString FormatTimeFileName(int pattern, const LocalTime* time) {
  const LocalTime t = time ? *time : NowLocal();
  const int yy = t.year % 100;
  switch (pattern) {
    case 1: return Format(u"%04u%02u%02u%02u%02u%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    case 2: return Format(u"%02u-%02u-%02u-%02u-%02u-%02u", yy, t.month, t.day, t.hour, t.minute, t.second);
    case 3: return Format(u"%04u-%02u-%02u-%02u-%02u-%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    case 4:
      return Format(u"%04u%02u%02u%02u%02u%02u%03u", t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    case 5:
      return Format(u"%04u-%02u-%02u-%02u-%02u-%02u-%03u", t.year, t.month, t.day, t.hour, t.minute, t.second,
                    t.millisecond);
    // Pattern 0 and numbers without a case of their own end here, with a two-digit year and no
    // separators.
    default: return Format(u"%02u%02u%02u%02u%02u%02u", yy, t.month, t.day, t.hour, t.minute, t.second);
  }
}

namespace {
constexpr char16_t kForbidden[] = u"<>:/\\|?*\"";
}

bool IsValidFileNameText(WStringView text) { return text.find_first_of(kForbidden) == WStringView::npos; }

WString StripForbiddenFileChars(WStringView text) {
  WString out;
  for (char16_t c : text)
    if (WStringView(kForbidden).find(c) == WStringView::npos) out += c;
  return out;
}

// Keeps the first word, so "tif 16" gives "tif". Text that starts with a blank comes back whole,
// since a cut there would leave nothing.
WString CutAtFirstBlank(WStringView text) {
  if (text.empty()) return {};
  const size_t blank = text.find(u' ', 1);
  if (blank == WStringView::npos || text[0] == u' ') return WString(text);
  return WString(text.substr(0, blank));
}

namespace {

WString join(WStringView base, WStringView part) {
  // An empty part adds no level and no slash, which is how an unset target drops out of a path.
  if (part.empty()) return WString(base);
  WString b(base);
  if (!b.empty() && b.back() != u'/') b += u'/';
  return b + WString(part);
}

WString ymd(const LocalTime& t) { return Format(u"%04u%02u%02u", t.year, t.month, t.day); }
WString ymdLevels(const LocalTime& t) { return Format(u"%04u/%02u/%02u", t.year, t.month, t.day); }

}  // namespace

WString AppendDateSubfolder(WStringView base, int scheme, const LocalTime* time) {
  const LocalTime t = time ? *time : NowLocal();
  switch (scheme) {
    case 1: return join(base, ymd(t));
    case 2: return join(base, ymdLevels(t));
    default: return WString(base);
  }
}

// The target "NA" counts as unset. With base /p and target M31, scheme 4 gives /p/M31/20240305 and
// scheme 6 gives /p/20240305/M31; without a target both give /p/20240305.
WString AppendAstroSubfolder(WStringView base, int scheme, WStringView target, const LocalTime* time) {
  const LocalTime t = time ? *time : NowLocal();
  // A target is one folder level: its forbidden characters are left out.
  const WString tg = (target == u"NA") ? WString() : StripForbiddenFileChars(target);
  switch (scheme) {
    case 1: return join(base, tg);
    case 2: return join(base, ymd(t));
    case 3: return join(base, ymdLevels(t));
    case 4: return join(join(base, tg), ymd(t));
    case 5: return join(join(base, tg), ymdLevels(t));
    case 6: return join(join(base, ymd(t)), tg);
    case 7: return join(join(base, ymdLevels(t)), tg);
    default: return WString(base);
  }
}

namespace {
bool makeFolder(const QString& p) { return QDir().mkpath(p); }
}  // namespace

// Prefers the section's configured folder and falls back to a program folder under the user's
// documents. With create off, true only means that path was filled in; the folder itself may not
// exist.
bool GetProfileSavePath(CWnd*, WString& path, WStringView section, bool create) {
  CWinApp* app = AfxGetApp();
  const WString configured = app ? Trim(app->GetProfileString(section, u"Path")) : WString();
  if (!configured.empty()) {
    path = configured;
    const QFileInfo info(WToQt(configured));
    if (info.isDir() || !create) return true;
    return makeFolder(WToQt(configured));
  }
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) {
    path = QtToW(QDir::currentPath());
    return !path.empty();
  }
  QDir().mkpath(docs);
  const WString program = app ? app->ProfileName() : WString(u"Glimora");
  path = join(QtToW(docs), program);
  if (QFileInfo(WToQt(path)).isDir() || !create) return true;
  return makeFolder(WToQt(path));
}

// Picks 1, 2 or 5 times a power of ten, rounding down from the length that 180 pixels at 96 dpi
// would cover. The bar's length is the result times ten to the exponent. With unitRatio 1,
// valuePerPixel 4, ratio 1:1, factor 1 and 96 dpi, e starts at 45 and becomes 4.5 with exponent 1;
// the result 2 then means 20.
int CalcScalebarLength(double unitRatio, int& exponent, double valuePerPixel, double numerator, double denominator,
                       int factor, int dpiY) {
  exponent = 0;
  double e = MulDiv(180, dpiY, 96) * unitRatio / valuePerPixel * denominator / numerator;
  // Zero or infinity would never leave the loops below, so such input gives 1 with exponent 0.
  if (!std::isfinite(e) || e <= 0) return 1;
  while (e >= 10) {
    e /= 10;
    ++exponent;
  }
  while (e < 1) {
    e *= 10;
    --exponent;
  }
  int tens = 1;
  // The factor goes into the returned number and leaves exponent alone: 4.5 with factor 100
  // becomes 450, then 4.5 with tens at 100, and 200 is returned.
  if (factor > 1) {
    e *= factor;
    while (e >= 10) {
      e /= 10;
      tens *= 10;
    }
  }
  return (e < 2 ? 1 : e < 5 ? 2 : 5) * tens;
}

int CalcScalebarLength(double unitRatio, int& exponent, double valuePerPixel, double numerator, double denominator,
                       int factor) {
  return CalcScalebarLength(unitRatio, exponent, valuePerPixel, numerator, denominator, factor, ScreenDpiY());
}

// The step shrinks as the zoom grows. At 96 dpi a 1:1 zoom gives x = 100 and step 10, while 1:2
// gives x = 50 and step 50.
int CalcTickStep(int numerator, int denominator, int dpiY) {
  if (denominator == 0) return 1;
  const double x = MulDiv(100, 96, dpiY) * static_cast<double>(numerator) / denominator;
  if (x <= 2) return 500;
  if (x <= 4) return 200;
  if (x <= 10) return 100;
  if (x <= 50) return 50;
  if (x <= 80) return 20;
  if (x <= 200) return 10;
  if (x <= 400) return 5;
  if (x <= 800) return 2;
  return 1;
}

int CalcTickStep(int numerator, int denominator) { return CalcTickStep(numerator, denominator, ScreenDpiY()); }

namespace {
// The order must stay ascending: the index search, the clamp and the fit all depend on it.
constexpr ZoomRatio kSteps[kZoomStepCount] = {
    {1, 20}, {1, 16}, {1, 12}, {1, 10}, {1, 8}, {1, 6}, {1, 5},  {1, 4},  {1, 3},  {2, 5},
    {1, 2},  {3, 5},  {2, 3},  {3, 4},  {4, 5}, {1, 1}, {5, 4},  {3, 2},  {7, 4},  {2, 1},
    {5, 2},  {3, 1},  {4, 1},  {5, 1},  {6, 1}, {8, 1}, {10, 1}, {12, 1}, {14, 1}, {16, 1}};
// Compares by cross-multiplying in 64 bits, which avoids rounding and overflow but holds only for
// positive denominators.
bool less(ZoomRatio a, ZoomRatio b) {
  return static_cast<int64_t>(a.numerator) * b.denominator < static_cast<int64_t>(b.numerator) * a.denominator;
}
}  // namespace

ZoomRatio ZoomStepAt(int index) { return kSteps[std::clamp(index, 0, kZoomStepCount - 1)]; }

// Finds the largest step not above r, so 9/10 gives the index of 4/5. A ratio below the smallest
// step gives 0.
int ZoomStepIndex(ZoomRatio r) {
  int best = 0;
  for (int i = 0; i < kZoomStepCount; ++i)
    if (!less(r, kSteps[i])) best = i;
  return best;
}

ZoomRatio ClampZoom(ZoomRatio r) {
  // Handled first because the comparisons below need positive parts.
  if (r.numerator <= 0 || r.denominator <= 0) return {1, 1};
  if (less(r, kSteps[0])) return kSteps[0];
  if (less(kSteps[kZoomStepCount - 1], r)) return kSteps[kZoomStepCount - 1];
  return r;
}

// Finds the largest step at which the whole image fits. With 972 by 772 pixels left after the
// margins, a 1920 by 1080 image gets 1:2 (960 by 540), because 3:5 would need 1152 across. If
// nothing fits, the smallest step is used.
ZoomRatio CalcFitZoom(int clientWidth, int clientHeight, int imageWidth, int imageHeight, bool allowEnlarge,
                      int captionHeight, SIZE fallback) {
  if (clientWidth <= 0 || clientHeight <= 0) {
    clientWidth = fallback.cx;
    clientHeight = fallback.cy;
  }
  if (imageWidth <= 0 || imageHeight <= 0) return {1, 1};
  const int margin = ScaleX(28);
  const int64_t w = std::max(1, clientWidth - margin), h = std::max(1, clientHeight - margin - captionHeight);
  int best = 0;
  for (int i = 0; i < kZoomStepCount; ++i) {
    const ZoomRatio z = kSteps[i];
    // Steps only grow from here on, so the first one above 1:1 ends the search.
    if (!allowEnlarge && less(ZoomRatio{1, 1}, z)) break;
    if (static_cast<int64_t>(imageWidth) * z.numerator <= w * z.denominator &&
        static_cast<int64_t>(imageHeight) * z.numerator <= h * z.denominator)
      best = i;
  }
  return kSteps[best];
}

WString SystemErrorText(DWORD error) {
  int e = 0;
  switch (error) {
    case ERROR_FILE_NOT_FOUND: e = ENOENT; break;
    case ERROR_PATH_NOT_FOUND: e = ENOTDIR; break;
    case ERROR_ACCESS_DENIED: e = EACCES; break;
    case ERROR_NOT_ENOUGH_MEMORY: e = ENOMEM; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: e = EEXIST; break;
    case ERROR_DISK_FULL: e = ENOSPC; break;
    case ERROR_INVALID_PARAMETER: e = EINVAL; break;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT: e = EIO; break;
    default:
      // A code whose top four bits equal 2 carries an errno value in its low 28 bits: 0x20000002
      // is read as errno 2.
      if ((error & 0xF0000000u) == 0x20000000u) e = static_cast<int>(error & 0x0FFFFFFFu);
  }
  if (!e) return {};
  char buf[256];
  const char* t = strerror_r(e, buf, sizeof buf);
  // The placeholder for an unknown number is dropped, so that SystemErrorMessage shows the generic
  // text with the hexadecimal code instead.
  if (!t || std::strncmp(t, "Unknown error", 13) == 0) return {};
  return Utf8ToW(t);
}

WString SystemErrorMessage(DWORD error) {
  if (!error) return i18n_string("ids_errgeneric");
  const WString text = SystemErrorText(error);
  if (!text.empty()) return text;
  return Format(u"%s. 0x%08x", i18n_string("ids_errgeneric"), error);
}

void ReportSystemError(DWORD error) { AfxMessageBox(SystemErrorMessage(error), MB_ICONWARNING); }
void ReportLastError() { ReportSystemError(GetLastError()); }

void CopyTextToClipboard(const char16_t* text, CWnd*) {
  if (!text) return;
  Clipboard().SetText(text);
}

// Accepts decimal degrees or degrees, minutes and seconds, with an optional sign and hemisphere
// letter. As a latitude, "12 30 36 S" gives 12 + 0.5 + 0.01, stored as -12.51. The output is
// written only on success, so a rejected text leaves the caller's value alone.
bool ParseMetadataNumber(WStringView in, double& degrees, bool latitude) {
  WString t = Trim(in);
  if (t.empty()) return false;
  int sign = 1;
  // A hemisphere letter at either end.
  auto hemisphere = [&](char16_t c) -> bool {
    const char16_t u = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (latitude && (u == u'N' || u == u'S')) {
      if (u == u'S') sign = -sign;
      return true;
    }
    if (!latitude && (u == u'E' || u == u'W')) {
      if (u == u'W') sign = -sign;
      return true;
    }
    return false;
  };
  if (hemisphere(t.back())) t = Trim(WStringView(t).substr(0, t.size() - 1));
  else if (hemisphere(t.front())) t = Trim(WStringView(t).substr(1));
  if (t.empty()) return false;
  // The minus and the letters S and W each flip the sign, so "-10 S" gives +10.
  if (t[0] == u'-' || t[0] == u'\u2212') {
    sign = -sign;
    t = Trim(WStringView(t).substr(1));
  } else if (t[0] == u'+') {
    t = Trim(WStringView(t).substr(1));
  }
  // Up to three numbers separated by degree, minute and second marks or blanks.
  double parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\u00B0' || t[i] == u'\'' || t[i] == u'"' || t[i] == u'\u2032' ||
                            t[i] == u'\u2033' || t[i] == u':'))
      ++i;
    if (i >= t.size()) break;
    const size_t start = i;
    while (i < t.size() && ((t[i] >= u'0' && t[i] <= u'9') || t[i] == u'.' || t[i] == u',')) ++i;
    // Fails on a character that is neither digit nor separator, and on a fourth number.
    if (i == start || count == 3) return false;
    WString num = t.substr(start, i - start);
    for (char16_t& c : num)
      if (c == u',') c = u'.';
    bool ok = false;
    const double v = WToQt(num).toDouble(&ok);
    if (!ok) return false;
    parts[count++] = v;
  }
  if (count == 0) return false;
  // Only the last number given may have a fraction: "12 30.5" passes and "12.5 30" fails.
  if (count > 1 && (parts[1] >= 60 || parts[2] >= 60 || parts[0] != std::floor(parts[0]) ||
                    (count == 3 && parts[1] != std::floor(parts[1]))))
    return false;
  const double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
  if (v > (latitude ? 90.0 : 180.0)) return false;
  degrees = sign * v;
  return true;
}

bool GetLocalAppDataFile(WString& path, WStringView ext, WStringView company, WStringView program) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty() || program.empty()) return false;
  const QString folder = base + "/" + WToQt(company) + "/" + WToQt(program);
  if (!QDir().mkpath(folder)) return false;
  path = QtToW(folder) + u"/" + WString(program) + WString(ext);
  return true;
}

// A file of that name in the folder above the program wins. Otherwise the path beside the program
// is returned without a check that it exists, so callers must be ready for a missing file.
WString InstallFileOf(const QString& programFile, WStringView ext) {
  const QFileInfo program(programFile);
  const QString name = program.completeBaseName() + WToQt(ext);
  const QDir folder = program.absoluteDir();
  QDir above = folder;
  if (above.cdUp() && QFileInfo::exists(above.filePath(name))) return QtToW(above.filePath(name));
  return QtToW(folder.filePath(name));
}

bool FindInstallFile(WString& path, WStringView ext) {
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return false;
  path = InstallFileOf(program, ext);
  return true;
}

// Creates the folder only; the file at the returned path is left to the caller.
bool MakeTempGuidPath(WString& path, WStringView program) {
  const QString temp = QDir::tempPath();
  if (temp.isEmpty()) return false;
  const QString folder = temp + "/" + WToQt(program);
  if (!QDir().mkpath(folder)) return false;
  path = QtToW(folder) + u"/" + Utf8ToW(GuidToString(UuidCreate()));
  return true;
}

// Returns an empty path when the folder cannot be made, before a running number is used or a name
// reserved. Options, lock and reserved set may each be null.
WString MakeCaptureFilePath(const CaptureNaming& n, const LocalTime* time, bool raw, bool wide, uint32_t sequence,
                            uint32_t& runningNumber, CaptureFileOptions* options, std::mutex* namingLock,
                            std::set<WString>* reserved) {
  const LocalTime t = time ? *time : NowLocal();
  // The same t dates the folder and the file name, so a capture at midnight cannot get one day's
  // folder and the next day's name.
  const WString folder = n.astronomy ? AppendAstroSubfolder(n.folder, n.subfolderScheme, n.target, &t)
                                     : AppendDateSubfolder(n.folder, n.subfolderScheme, &t);
  if (!QDir().mkpath(WToQt(folder))) return {};
  WString ext;
  if (raw) ext = n.astronomy ? u"fit" : u"dng";
  else if (wide && !(n.astronomy && n.fitsType)) ext = u"tif";
  else ext = CutAtFirstBlank(n.fileType);
  if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
  if (ext.empty()) ext = u"tif";
  if (options) *options = {ext, raw, wide};
  // Covers the running number, the search and the reservation as one step. Without it two threads
  // could both find the same path free.
  std::unique_lock<std::mutex> lock;
  if (namingLock) lock = std::unique_lock<std::mutex>(*namingLock);
  WString name;
  if (n.nameFormat == 6) {
    // A sequence of 0 means none was given, and only then does the running number advance.
    const uint32_t number = sequence ? sequence : runningNumber++;
    name = Format(u"%04u", number);
  } else {
    name = FormatTimeFileName(n.nameFormat, &t);
  }
  const WString prefix = StripForbiddenFileChars(Trim(n.prefix));
  WString base = join(folder, prefix + name);
  WString path = base + u"." + ext;
  auto taken = [&](const WString& p) { return (reserved && reserved->count(p)) || QFileInfo::exists(WToQt(p)); };
  // The plain name is tried first, then base(1).ext, base(2).ext and so on.
  for (int i = 1; taken(path) && i < 100000; ++i) path = base + Format(u"(%d).", i) + ext;
  // A queued capture is not on disk yet, so the existence test alone would hand out its name
  // again. The entry stays until it is removed from the set.
  if (reserved) reserved->insert(path);
  return path;
}
