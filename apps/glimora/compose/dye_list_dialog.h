// The dye-list editor window (main window command "&Edit Dye List..."), thin over DyeEditor, and the
// places of the dye files.
#pragma once

#include <optional>

#include "compose/dye_dialogs.h"
#include "widgets/dialog.h"

namespace compose {

void RegisterDyeListResources();
// The user's copy (in the application-data folder) and the installed list.
std::optional<WString> UserDyeFile();
WString InstalledDyeFile();
// The list the readers use: the user's copy, else the installed one.
std::optional<DyeFile> ReadDyes(DyeReader reader);

// "Red: 255, Green: 000, Blue: 003" in the language in force.
WString ColourComponentsText(uint32_t colour);

class CDialogDyeList : public CDialog {
 public:
  explicit CDialogDyeList(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;  // "Close"
  DyeEditor editor;

 private:
  void show();
};

}  // namespace compose
