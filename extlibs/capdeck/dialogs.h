// The library's own dialogs (Qt): the recording wizard and its option dialogs, the watermark's position
// and angle, the sources' property and format dialogs, the diagnosis.
#pragma once

#include <string>

#include "settings.h"

class QDialog;

namespace capdeck {

class Engine;

// Runs a dialog: through the answerer when one is installed (tests), else modally. QDialog::Accepted or
// Rejected.
int RunDialog(QDialog& d);

// The recording wizard: fills path and the options; false when cancelled.
bool RecordWizard(RecordOptions& o, int& showRename, std::u16string& path);
bool RecordOptionsDialog(RecordOptions& o);
bool RecordFileOptionsDialog(RecordOptions& o);
bool RecordDirOptionsDialog(RecordOptions& o);
bool WatermarkMoveDialog(int& x, int& y);
bool WatermarkRotateDialog(int& thousandths);
// Property dialog 0 (the family's numbered properties, or the size list) or 1 (the format list).
bool SourceDialog(Engine& e, int index);
std::u16string SourceDialogText(Engine& e, int index);
void DiagnoseDialog(Engine* e);

}  // namespace capdeck
