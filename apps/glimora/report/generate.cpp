/*
 * Fills a copy of a template with fields, tables and pictures and hands the result to the desktop.
 * GenerateReport settles the template's path, reserves a file in the temporary folder and lets
 * BuildReportContent gather the text before the worker starts. The worker then adds the pictures
 * and runs the Word or Excel filler. It shares the content, the error text and the success flag
 * with the caller, which reads them only after the progress dialog is done. The temporary file
 * deletes itself on every way out except success.
 */
#include "report/generate.h"

#include <QBuffer>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <QUrl>

#include "measure/services.h"
#include "report/templates.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/progress.h"

namespace report {

namespace {

std::string U8(WStringView s) { return WToUtf8(s); }
// Pads with a zero but never cuts: 7 gives "07" or "7", and 2024 stays "2024" either way. The
// buffer holds any 32-bit value, at most 11 characters and the terminator.
std::string Num(int v, bool twoDigits) {
  char b[16];
  std::snprintf(b, sizeof b, twoDigits ? "%02d" : "%d", v);
  return b;
}

std::string PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The length is passed along because PNG data contains zero bytes, at which a plain C string
  // would end.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// The field names differ by case alone in places, such as {{mm}} for the month and {{MM}} for the
// minute, so they have to be matched exactly. The units and the angle come from the current
// settings, while all times come from `now`, so they agree with each other.
ooxml::ReportContent BuildReportContent(const ReportInput& input, const LocalTime& now) {
  ooxml::ReportContent c;
  auto add = [&](const char* field, std::string value) { c.fields.emplace_back(field, std::move(value)); };
  add("{{YYYY}}", Num(now.year, false));
  add("{{YY}}", Num(now.year % 100, false));
  add("{{mm}}", Num(now.month, true));
  add("{{m}}", Num(now.month, false));
  add("{{DD}}", Num(now.day, true));
  add("{{D}}", Num(now.day, false));
  const QDate date(now.year, now.month, now.day);
  add("{{SD}}", QLocale::system().toString(date, QLocale::ShortFormat).left(256).toStdString());
  add("{{LD}}", QLocale::system().toString(date, QLocale::LongFormat).left(256).toStdString());
  add("{{HH}}", Num(now.hour, true));
  add("{{MM}}", Num(now.minute, true));
  add("{{SS}}", Num(now.second, true));
  const auto& units = LengthUnits();
  const bool calibrated = !input.tables.empty() && input.tables[0].calibrated;
  // Used when the unit list is empty: the name and abbreviation fields become empty, and the
  // square fields hold only the "ids_square" text.
  static const LengthUnit kNone{-1, u"", u"", u""};
  const LengthUnit& unit = calibrated ? CurrentUnit() : (units.empty() ? kNone : units[0]);
  const WString square = Tr("ids_square");
  add("{{LU}}", U8(unit.name));
  add("{{lu}}", U8(unit.abbreviation));
  add("{{SU}}", U8(unit.name + square));
  add("{{su}}", U8(unit.abbreviation + square));
  static const char* kAngle[] = {"ids_angle0", "ids_angle1", "ids_angle2"};
  static const char* kAngleSym[] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};
  const int angle = Settings().angleUnit;
  // An angle setting outside 0 to 2 gives empty text instead of reading past the three-entry
  // arrays; the fields are still added, so their tags get replaced.
  const bool known = angle >= 0 && angle <= 2;
  add("{{AU}}", known ? U8(Tr(kAngle[angle])) : std::string());
  add("{{au}}", known ? U8(Tr(kAngleSym[angle])) : std::string());

  // The headers and each row go through this one index list, which keeps them aligned: with
  // columns 0 and 3 visible, there are two headers and two cells per row. A table without rows
  // still gets its entry, so the table numbers match the input.
  std::vector<int> visible;
  for (int k = 0; k < 128; ++k)
    if (input.columns.Written(k)) visible.push_back(k);
  for (int k : visible) c.headers.push_back(U8(input.columns.columns[k].header));
  for (const auto& t : input.tables) {
    auto& rows = c.tables.emplace_back();
    for (const auto& r : t.rows) {
      auto& cells = rows.emplace_back();
      for (int k : visible) cells.push_back(U8(r.cells[k]));
    }
  }
  return c;
}

// The ending is compared in lower case, but the name keeps its own spelling: "A.XLSX" stays,
// "Daily" and "Daily." both give "Daily.docx", and "notes.txt" becomes "notes.txt.docx".
WString TemplateFileName(WStringView value) {
  WString name(value);
  const WString lower = ToLower(name);
  auto ends = [&](WStringView e) { return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0; };
  if (ends(u".docx") || ends(u".xlsx")) return name;
  return name + (ends(u".") ? u"docx" : u".docx");
}

ReportProgressFn& ReportProgressHook() {
  static ReportProgressFn hook;
  return hook;
}

ReportOpenerFn& ReportOpener() {
  static ReportOpenerFn opener = [](const WString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(path)));
  };
  return opener;
}

ReportOutcome GenerateReport(const ReportInput& input, const std::optional<WString>& templateName,
                             WStringView templateFolder, WStringView shippedFolder) {
  ReportOutcome out;
  WString name;
  if (templateName) {
    name = *templateName;
  } else {
    const CScopeApp* app = theApp();
    const WString program = app && !app->AppProgramName.empty() ? app->AppProgramName : WString(u"Glimora");
    const WString value = app ? app->GetProfileString(u"Settings", u"Report", program) : program;
    if (value.empty()) {
      // No default chosen: the shipped templates come back, and the application's own is the default.
      InstallReportTemplates(shippedFolder, templateFolder, u"*.docx");
      InstallReportTemplates(shippedFolder, templateFolder, u"*.xlsx");
      name = TemplateFileName(program);
    } else {
      name = TemplateFileName(value);
    }
  }
  const QString path = QDir(QString::fromStdU16String(WString(templateFolder))).filePath(QString::fromStdU16String(name));
  // Decides both the ending of the copy and the filler used, so the two can't disagree.
  const bool excel = QFileInfo(path).suffix().compare("xlsx", Qt::CaseInsensitive) == 0;
  // A directory of that name can pass the readable test, so it is ruled out separately. After an
  // install the path isn't tested again; the fill below works with what is there.
  if (!QFileInfo::exists(path)) {
    InstallReportTemplates(shippedFolder, templateFolder, u"*.docx");
    InstallReportTemplates(shippedFolder, templateFolder, u"*.xlsx");
  } else if (!QFileInfo(path).isReadable() || QFileInfo(path).isDir()) {
    out.message = Tr("ids_reportdenied") + u"\n" + QtToW(path);
    return out;
  }

  // The filled copy gets a new name in the temporary folder; the template itself is only read.
  QTemporaryFile copy(QDir::tempPath() + (excel ? "/TMPXXXXXX.xlsx" : "/TMPXXXXXX.docx"));
  if (!copy.open()) {
    out.message = QtToW(copy.errorString());
    return out;
  }
  // The name exists only once the file has been opened. close() then releases the handle so that
  // the filler can write by path, while `copy` still owns the file and deletes it when it goes out
  // of scope.
  const WString copyPath = QtToW(copy.fileName());
  copy.close();
  // The fill, with the pictures it takes, on a worker under the progress dialog: the window keeps answering,
  // and Cancel leaves nothing behind.
  ooxml::ReportContent content = BuildReportContent(input, NowLocal());
  const std::string templatePath = path.toStdString(), target = U8(copyPath);
  std::string why;
  bool ok = false;
  const ReportProgressFn hook = ReportProgressHook();
  // Captures the locals by reference, so the job has to be finished before this function goes on
  // to read them or returns.
  auto body = [&](ProcessContextBase& job) {
    ooxml::FillProgress progress;
    progress.report = [&job, &hook](int percent) {
      job.ReportProgress(percent);
      if (hook) hook(percent, job.cancel);
    };
    progress.cancelled = [&job] { return job.cancel.Cancelled(); };
    // Encoding can take long, so Cancel is checked before each image. A null image is left out, so
    // there can be fewer pictures than images.
    for (const QImage& image : input.images) {
      if (job.cancel.Cancelled()) break;
      if (!image.isNull()) content.pictures.push_back({PngBytes(image), "png", image.width(), image.height()});
    }
    progress.report(5);
    // After a cancel the filler isn't even started and `ok` stays false.
    ok = !job.cancel.Cancelled() && (excel ? ooxml::FillExcel(templatePath, target, content, why, {}, progress)
                                           : ooxml::FillWord(templatePath, target, content, why, {}, progress));
    // Sent after success, failure and cancel alike, and to the job alone: the hook isn't called
    // here.
    job.ReportProgress(101);
  };
  auto job = std::make_shared<ProcessContextBase>();
  job->SetWorker(body);
  CScopeApp* app = theApp();
  RunWithProgress(job, app ? app->MainFrame() : nullptr);
  if (!job->Started()) body(*job);  // no dialog could be shown: filled here, all the same
  // Tested before `ok`, as a cancelled fill also leaves `ok` false and would otherwise be reported
  // as an error. A cancel that arrives after the last step still discards the copy.
  if (job->cancel.Cancelled()) {
    out.cancelled = true;
    return out;  // what the fill wrote goes with `copy`
  }
  if (!ok) {
    out.message = Utf8ToW(why);
    return out;  // the empty placeholder goes with `copy`
  }
  // From here the file has to outlive `copy`, since the desktop's program reads it after this
  // function has returned. If opening fails the report still counts as written, and the message
  // names its path.
  copy.setAutoRemove(false);
  out.written = true;
  out.path = copyPath;
  out.opened = ReportOpener()(copyPath);
  if (!out.opened) out.message = Tr("ids_reportopen") + u"\n" + copyPath;
  return out;
}

}  // namespace report
