// The shell's templates: the main frame's menu, tool bar and accelerators, and the small dialogs of the
// shell (rename, name, progress).
#pragma once

#include <vector>

#include "platform/accel.h"
#include "widgets/dialog.h"
#include "widgets/tooltips.h"

// Registers the templates once; the astronomy edition has its own accelerators and menus.
void RegisterShellResources(bool astronomy);
AcceleratorTable MainFrameAccelerators(bool astronomy);
std::vector<ToolbarButton> MainToolbarButtons();

// The rename dialog (480, edit 1412): OK takes the trimmed text, refused with "ids_filenr" while it holds a
// forbidden file-name character; OK is enabled only while the text is not empty.
class CRecordRenameDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CRecordRenameDlg)
 public:
  explicit CRecordRenameDlg(WStringView proposed, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  WString name;

 private:
  void OnChange();
};

// The name dialog (524, "IDD_NAME", edit 1039): the trimmed text in `name`; with requireText, OK only while
// it is not empty; a text longer than maxLength is refused.
class CNameDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CNameDlg)
 public:
  CNameDlg(WStringView initial, int maxLength, bool requireText, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  WString name;
  int maxLength;
  bool requireText;

 protected:
  virtual void OnNameChange();
};
