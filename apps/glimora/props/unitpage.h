// The length-unit page of the measurement defaults (its own copy of the unit table, the current unit chosen
// by the radio column), the dialog that adds a user unit, and the one-line text dialog of the text object.
#pragma once

#include "props/unitedit.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/propsheet.h"

namespace props {

constexpr int kDlgUnit = 1360, kDlgAddUnit = 533, kDlgText = 1361;
void RegisterUnitTemplates();

class CUnitPage final : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CUnitPage)
 public:
  CUnitPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnAdd();
  void OnRemove();
  // A click on a row's radio column (column 1) makes its unit the page's current one.
  void OnRowClicked(int row, int column);
  CListCtrlCy* List() const { return list_; }
  const table::UnitTable& Copy() const { return units_; }

 private:
  void Fill();
  void UpdateRemove();
  table::UnitTable units_;
  CListCtrlCy* list_ = nullptr;
};

class CAddunitDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CAddunitDlg)
 public:
  explicit CAddunitDlg(const table::UnitTable& units, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  WString name, symbol;
  double ratio = 1.0;

 private:
  void OnEdited();
  const table::UnitTable& units_;
};

class CTextDlg final : public CDialog {
 public:
  explicit CTextDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Showing the dialog focuses the edit as a tab would, which selects all: the caret goes back to the end.
  void setVisible(bool visible) override;
  WString text;

 private:
  void CaretToEnd();
};

// The text object's dialog over the view: true for OK with the edited text.
bool RunTextDialog(HWND view, WString& text);

}  // namespace props
