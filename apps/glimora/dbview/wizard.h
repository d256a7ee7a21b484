// The new-database wizard (the connection, then the column list) and the column and value-list dialogs it and
// the frame's column commands use.
#pragma once

#include "dbview/column_form.h"
#include "dbview/connect_dlg.h"
#include "widgets/propsheet.h"

class QTreeWidget;

// One column: id, caption, type, decimals, default, index, and the value list behind "Define...".
class CDbColumnDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CDbColumnDlg)
 public:
  // defs: every definition (for the checks); edited: its index or -1; idAndType: whether they may change.
  CDbColumnDlg(const std::vector<DbColumnDef>& defs, int edited, bool idAndType, DbColumnDef def, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  DbColumnDef def;

 private:
  int16_t SelectedType() const;
  void OnChange();
  void OnDefine();
  const std::vector<DbColumnDef>& defs_;
  int edited_;
  bool idAndType_;
};

// The items of a value list and whether only they are accepted.
class CDbValueDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CDbValueDlg)
 public:
  CDbValueDlg(int type, std::vector<WString> items, bool enumOnly, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  std::vector<WString> items;
  bool enumOnly;

 private:
  void OnAdd();
  void OnDelete();
  void Refill();
  int type_;
};

class CDbStep1Page : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CDbStep1Page)
 public:
  CDbStep1Page();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  // The wizard's Next leaves the page only with a complete form.
  LRESULT OnWizardNext() override { return OnKillActive() ? 0 : -1; }
  DbConnectParams form;

 private:
  void OnChange();
  ConnectForm form_{*this};
};

class CDbStep2Page : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CDbStep2Page)
 public:
  CDbStep2Page();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override { return TRUE; }
  WizardColumns columns;
  int Selected() const;
  void Select(int row);
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnUp();
  void OnDown();

 private:
  void Refill();
  void UpdateButtons();
  void UpdateFinish();
  QTreeWidget* list_ = nullptr;
};

class CDbSheet : public CPropertySheet {
 public:
  explicit CDbSheet(QWidget* parent = nullptr);
  CDbStep1Page step1;
  CDbStep2Page step2;
};

void RegisterWizardDialogs();
