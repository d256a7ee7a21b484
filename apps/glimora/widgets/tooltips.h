// The program's tool bars: buttons and combo boxes by command id, whose tool tips come from one process-wide
// table of translated texts (entries are added when absent, never replaced), else from the button's text.
#pragma once

#include <QToolBar>

#include <map>
#include <vector>

#include "platform/wstr.h"
#include "widgets/wnd.h"

class QComboBox;

// The process-wide command-to-text table of the tool tips.
class ToolTipTextMap {
 public:
  static bool Add(UINT id, WStringView text);  // false when the id already has a text
  static const WString* Find(UINT id);
  static void Clear();  // tests
};

// A button's text without accelerator marks and trailing dots ("&Open..." gives "Open").
WString PlainButtonText(WStringView text);

struct ToolbarButton {
  UINT id = 0;     // 0: a separator
  WString text;    // English; translated by the command's menu text when the translation has one
  QString icon;    // a theme icon name or a resource path
};

class CMFCToolBarEx : public QtWnd<QToolBar> {
 public:
  explicit CMFCToolBarEx(int id, const QString& title, QWidget* parent = nullptr);
  // Adds the buttons; a press calls onCommand with the id.
  void LoadButtons(const std::vector<ToolbarButton>& buttons, const std::function<void(UINT)>& onCommand);
  // A combo box of the tool bar, with its command id; a choice sends WM_COMMAND (id, CBN_SELENDOK) to notify.
  QComboBox* AddCombo(UINT id, int width, CWnd* notify, bool editable = false);
  QAction* ButtonAction(UINT id) const;
  QComboBox* Combo(UINT id) const;
  // The tool tip a button shows now.
  QString ToolTipOf(UINT id) const;
  // Re-reads the tool tips (after the table or the language changed).
  void RefreshToolTips();

 private:
  std::map<UINT, QAction*> actions_;
  std::map<UINT, QComboBox*> combos_;
  std::map<UINT, WString> texts_;
};
