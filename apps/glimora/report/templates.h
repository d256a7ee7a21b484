// The report templates: the shipped ones in the "mso" folder installed into the user's template folder
// (names starting with "@" carry their target name as hex UTF-16), the template list of the report menu and
// the texts of its items.
#pragma once

#include <optional>
#include <vector>

#include "platform/wstr.h"

namespace report {

// The name a shipped file installs as; none when it is not installed (a bad "@" name, or one whose decoded
// name could leave the template folder: a path separator, "..", a drive or a root).
std::optional<WString> InstallName(WStringView shipped);

// The "mso" folder beside the program's folder: two levels up from the program file, then "mso".
WString ShippedFolder(WStringView programFile);

// The user's template folder (made when missing); false when it cannot be had.
bool ReportTemplateFolder(WString& folder);

// Copies the shipped templates that match the pattern ("*.docx" or "*.xlsx") into the template folder,
// overwriting; hidden files and folders are skipped and a failed copy does not stop the others.
void InstallReportTemplates(WStringView shippedFolder, WStringView templateFolder, WStringView pattern);

// The templates of the folder: the ".docx" files, then the ".xlsx" files, each by name; no hidden files.
std::vector<WString> FindReportTemplates(WStringView templateFolder);

// A file name as a menu item text: every "&" doubled so that it shows.
WString MenuText(WStringView name);

// The name a clone of a template is given from what the user typed: trimmed, the source's extension added
// when it has neither ".docx" nor ".xlsx"; none when it could leave the template folder (a path separator,
// "..", a drive) or is empty.
std::optional<WString> CloneName(WStringView typed, WStringView source);

}  // namespace report
