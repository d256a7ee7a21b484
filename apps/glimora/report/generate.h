// Reports: a copy of a Word or Excel template filled with the date, the units, the measurement tables and
// the images, written to the temporary folder and opened with the desktop's program for it.
#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "measure/export.h"
#include "ooxml/ooxml.h"
#include "platform/workers.h"
#include "platform/wstr.h"
#include "shell/helpers.h"

namespace report {

// What one report holds: one image (with its overlays drawn in) and one measurement table per image.
struct ReportInput {
  std::vector<QImage> images;
  std::vector<ExportTable> tables;
  ExportColumns columns;
};

// The fields and contents of a report at a time: date and time, the report unit (the current length unit
// when the first table is calibrated, else the first unit), the angle unit, the headers and the tables (the
// filler takes the single-cell table fields from them). Only the visible columns are used. The pictures are
// made from the images where the report is filled.
ooxml::ReportContent BuildReportContent(const ReportInput& input, const LocalTime& now);

// The template file a profile value names: without an extension ".docx" is added ("docx" after a ".").
WString TemplateFileName(WStringView value);

struct ReportOutcome {
  bool written = false;
  bool opened = false;
  bool cancelled = false;  // by the user, in the progress dialog: nothing written, nothing to say
  WString path;     // the filled copy
  WString message;  // what the user is told when it went wrong
};

// Opens a filled report with the desktop's default program; the tests put their own in.
using ReportOpenerFn = std::function<bool(const WString& path)>;
ReportOpenerFn& ReportOpener();

// Told of each step of a fill on its worker, with the job's cancel token; the tests put their own in.
using ReportProgressFn = std::function<void(int percent, const CancelToken& cancel)>;
ReportProgressFn& ReportProgressHook();

// Makes a report from the template of that name in the template folder, or from the default template
// (profile Settings/Report) when none is given, and opens it. Missing templates are installed from the
// shipped ones first. `shippedFolder` is the "mso" folder. The copy is filled on a worker under the progress
// dialog, while the window keeps answering; Cancel there ends it with nothing written.
ReportOutcome GenerateReport(const ReportInput& input, const std::optional<WString>& templateName,
                             WStringView templateFolder, WStringView shippedFolder);

}  // namespace report
