/*
 * Turns what is chosen or typed in the capture pages into file types, sample names and usable
 * paths. The text functions touch no dialog and report a bad input by an empty result or 0. The
 * dialog checks build on them: they read a control, resolve its text against a base folder, make
 * sure that the folder can be used, and fill the output only on success. When a check turns an
 * entry down, the control gets the focus and the text of a language key is shown.
 */
#include "capture/capture_files.h"

#include <QDir>
#include <QFileInfo>

#include "capture/live_texts.h"
#include "i18n/i18n.h"
#include "picfile/picfile.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"

namespace {

// Returns false so that a check can refuse and leave in one statement. It differs from RefuseField
// in showing a warning instead of an information box.
bool Refuse(CDialog& dlg, int control, const char* key) {
  dlg.GotoDlgCtrl(control);
  AfxMessageBox(CaptureKeyText(key), MB_ICONWARNING);
  return false;
}

// Either kind of slash at the end counts as a separator, so "/data/" and "/data" give the same
// path. An empty folder yields the bare name, as a leading slash would point to the root.
WString Join(const WString& folder, const WString& name) {
  if (folder.empty()) return name;
  const char16_t last = folder.back();
  return last == u'/' || last == u'\\' ? folder + name : folder + u"/" + name;
}

}  // namespace

WString CaptureKeyText(const char* key) {
  if (i18n_has(key)) return i18n_string(key);
  const std::string k = key;
  // Only a leading "ids_" is cut: "ids_date" reads "date", and a key without it is shown whole.
  return Utf8ToW(k.rfind("ids_", 0) == 0 ? k.substr(4) : k);
}

WString TextOr(const char* key, WStringView english) { return i18n_has(key) ? WString(i18n_string(key)) : WString(english); }

std::vector<WString> FillCaptureFileTypes(bool astronomy, bool bmp) {
  std::vector<WString> out;
  // The library's table ends with an entry whose id is 0.
  for (const PicFileFmt* f = PicFile_FmtInfo(); f && f->id; ++f) {
    const uint32_t need = PICFILE_CAN_READ | PICFILE_CAN_WRITE;
    // Both bits must be set, so the masked flags are compared with the whole mask; a test for
    // non-zero would let read-only formats in.
    if ((f->flags & need) != need) continue;
    if (!PicFile_SupportExif(f->id) && !astronomy) continue;
    out.push_back(Format(u"%s (%s)", WString(f->ext), WString(f->description)));
  }
  if (astronomy) out.push_back(u"fit (FITS)");
  else if (bmp) out.push_back(u"bmp (BMP)");
  return out;
}

uint32_t FileTypeIdOf(WStringView typeText) {
  // "JPG (JPEG)" is cut to "JPG" and ".png" to "png", so combo texts and plain extensions find the
  // same entry. A lone dot leaves nothing and gives 0.
  WString t = CutAtFirstBlank(Trim(typeText));
  if (!t.empty() && t[0] == u'.') t.erase(0, 1);
  if (t.empty()) return 0;
  const QString want = WToQt(t);
  for (const PicFileExt* e = PicFile_ExtFmt(); e && e->ext; ++e)
    if (QString::compare(WToQt(WString(e->ext)), want, Qt::CaseInsensitive) == 0) return e->format;
  return 0;
}

// A pattern's position is the name format's number, so the order must stay; the numbered format
// comes after them as 6. The list is built once, and the reference stays valid while the program
// runs.
const std::vector<WString>& TimeNameFormats() {
  static const std::vector<WString> formats = {u"yymmddHHMMSS",        u"yyyymmddHHMMSS",    u"yy-mm-dd-HH-MM-SS",
                                               u"yyyy-mm-dd-HH-MM-SS", u"yyyymmddHHMMSSsss", u"yyyy-mm-dd-HH-MM-SS-sss"};
  return formats;
}

// The position of a label is the scheme number that gets stored, and it depends on the edition:
// the single date folder is 1 in the standard edition and 2 in astronomy. Reordering a list would
// change the meaning of stored numbers.
std::vector<WString> SubfolderSchemeLabels(bool astronomy, const std::function<WString(const char*)>& key) {
  const WString date = Format(u"%s(YYYYMMDD)", key("ids_date"));
  const WString ymd = Format(u"%s(YYYY)\\%s(MM)\\%s(DD)", key("ids_year"), key("ids_month"), key("ids_day"));
  if (!astronomy) return {key("ids_none"), date, ymd};
  const WString target = key("ids_target");
  return {key("ids_none"), target, date, ymd, target + u"\\" + date, target + u"\\" + ymd, date + u"\\" + target,
          ymd + u"\\" + target};
}

std::optional<WString> CaptureSamplePath(const SampleInput& in, const LocalTime* time) {
  const WString prefix = Trim(in.prefix);
  if (!IsValidFileNameText(prefix)) return std::nullopt;
  // Four digits are a minimum width: 7 becomes "0007", while 12345 keeps all five digits.
  const WString part = in.nameFormat == 6 ? Format(u"%04u", in.number) : FormatTimeFileName(in.nameFormat, time);
  const WString name = prefix.empty() ? Format(u"%s.%s", part, in.extension) : Format(u"%s%s.%s", prefix, part, in.extension);
  const WString folder = in.astronomy ? AppendAstroSubfolder(Trim(in.folder), in.scheme, in.target, time)
                                      : AppendDateSubfolder(Trim(in.folder), in.scheme, time);
  return Join(folder, name);
}

std::optional<WString> ResolveBrowsePath(WStringView text, const WString& base) {
  // No more than the first 260 characters of the trimmed text are used.
  QString t = WToQt(Trim(text)).left(260);
  if (t.isEmpty()) return std::nullopt;
  // With an empty base a relative text stays relative and is refused by the next test, so the
  // result never depends on the program's current folder.
  if (QDir::isRelativePath(t) && !base.empty()) t = QDir(WToQt(base)).filePath(t);
  if (QDir::isRelativePath(t)) return std::nullopt;
  // Cleaning removes doubled slashes and dot segments: "/base/a/../b" becomes "/base/b".
  return QtToW(QDir::cleanPath(t));
}

// Missing parent folders are made too. The file information is taken afterwards so that it
// describes the folder as it is now; where a file already bears the name, the result is false.
bool EnsureWritableFolder(const WString& path) {
  const QString p = WToQt(path);
  if (!QFileInfo(p).isDir() && !QDir().mkpath(p)) return false;
  const QFileInfo info(p);
  return info.isDir() && info.isWritable() && info.isReadable();
}

bool RefuseField(CDialog& dlg, int control, const char* key) {
  dlg.GotoDlgCtrl(control);
  AfxMessageBox(CaptureKeyText(key), MB_OK | MB_ICONINFORMATION);
  return false;
}

// The bounds must not be negative, because they are compared as unsigned numbers and a lower bound
// of -1 would turn into a huge one. With 1 to 30, both ends pass and 31 is refused.
std::optional<int> RangedField(CDialog& dlg, int control, int lo, int hi) {
  uint32_t v = 0;
  const WString t = Trim(dlg.GetDlgItemText(control));
  if (t.empty() || !ParseDialogUnsigned(t, v)) return RefuseField(dlg, control, "ids_integerinvalid"), std::nullopt;
  if (v < static_cast<uint32_t>(lo) || v > static_cast<uint32_t>(hi))
    return RefuseField(dlg, control, "ids_outofrange"), std::nullopt;
  return static_cast<int>(v);
}

// The output is written last, so the caller's folder keeps its value after a refusal.
bool ValidateFolderControl(CDialog& dlg, int control, const WString& base, WString& out) {
  const auto path = ResolveBrowsePath(dlg.GetDlgItemText(control), base);
  if (!path) return Refuse(dlg, control, "ids_invaliddir");
  if (!EnsureWritableFolder(*path)) return Refuse(dlg, control, "ids_writabledir");
  out = *path;
  return true;
}

bool ValidateAviPath(CDialog& dlg, int control, const WString& base, WString& out) {
  auto path = ResolveBrowsePath(dlg.GetDlgItemText(control), base);
  if (!path) return Refuse(dlg, control, "ids_stepdir");
  // The ending is completed before the file is looked for, so that the replace question concerns
  // the name that will really be written.
  if (!WToQt(*path).endsWith(".avi", Qt::CaseInsensitive)) {
    if (path->back() != u'.') *path += u".";
    *path += u"avi";
  }
  // Answering No returns without a further message and leaves the focus where it is.
  if (QFileInfo::exists(WToQt(*path)) &&
      AfxMessageBox(i18n_format(CaptureKeyText("ids_savedlgreplace"), {*path}), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  // The folder that will hold the file is what gets checked, and made when missing; the file
  // itself is not created here.
  if (!EnsureWritableFolder(QtToW(QFileInfo(WToQt(*path)).absolutePath()))) return Refuse(dlg, control, "ids_writabledir");
  out = *path;
  return true;
}
