// The windows of the table configuration editors, thin over the rules in dialogs.h: the names of column
// and row types, the choice of one measurable type, a new measurement type, the lists of measurement,
// column and row types, a new Lua object and the Lua object manager.
#pragma once

#include <optional>
#include <vector>

#include "shell/resources.h"
#include "table/config.h"
#include "table/dialogs.h"
#include "table/listpage.h"
#include "widgets/propsheet.h"

class CListCtrlCy;
class QListWidget;

namespace table {

// The editors' templates (1625, 1626, 1632–1635, 1637); once at start-up.
void RegisterTableDialogs();

// The name of a new column or row type (template 524): OK refuses a name the list or a built-in column has.
template <typename Record>
class CTypeNameDlg : public CNameDlg {
 public:
  explicit CTypeNameDlg(const std::vector<Record>& list, QWidget* parent = nullptr);
  void OnOK() override;

 private:
  const std::vector<Record>& list_;
};
using CColumnNameDlg = CTypeNameDlg<ColtypeRecord>;
using CRowNameDlg = CTypeNameDlg<RowtypeRecord>;

// One measurable type (1626); `code` after OK.
class CLuaobjDlg : public CDialog {
 public:
  explicit CLuaobjDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  MeaType code = 0;
};

// A new measurement type (1632): a name and at least two members.
class CAddMeatypeDlg : public CDialog {
 public:
  explicit CAddMeatypeDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  AddMeatypePresenter result;

 private:
  void UpdateOkButton();
  QListWidget* list_ = nullptr;
  std::vector<MeatypeRecord> stored_;  // the measurement types as they were when the editor opened
};

// The measurement types (1633) over a copy; OK commits it.
class CMeatypeDlg : public CDialog {
 public:
  explicit CMeatypeDlg(std::vector<MeatypeRecord> copy, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  const std::vector<MeatypeRecord>& Copy() const { return copy_; }

 private:
  void FillList();
  std::vector<MeatypeRecord> copy_;
  CListCtrlCy* list_ = nullptr;
};

// The column types (1635) or row types (1637) over a copy; the caller commits.
template <typename Record>
class CTypeListDlg : public CDialog {
 public:
  CTypeListDlg(int templateId, std::vector<Record> copy, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  std::vector<Record>& Copy() { return copy_; }

 private:
  std::vector<Record> copy_;
  QListWidget* list_ = nullptr;
};
using CColtypeDlg = CTypeListDlg<ColtypeRecord>;
using CRowtypeDlg = CTypeListDlg<RowtypeRecord>;

// A new Lua object (1625): column, object, value kind and script file; `result` after OK.
class CLuaDlg : public CDialog {
 public:
  CLuaDlg(const std::vector<LuaobjRecord>& existing, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  std::optional<LuaobjRecord> result;

 private:
  void UpdateOkButton();
  const std::vector<LuaobjRecord>& existing_;
  LuaDialogPresenter presenter_;
};

// The Lua objects (1634) over a copy; OK commits it.
class CLuamanDlg : public CDialog {
 public:
  explicit CLuamanDlg(std::vector<LuaobjRecord> copy, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  const std::vector<LuaobjRecord>& Copy() const { return copy_; }

 private:
  void AddRow(const LuaobjRecord& r);
  std::vector<LuaobjRecord> copy_;
  CListCtrlCy* list_ = nullptr;
};

// The measure list page (540) of the measurement defaults: statistics rows, the column list and the editors.
class CMeasureListPage : public CPropertyPage {
 public:
  CMeasureListPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  // Refills the column list from the layout copy (reading the check marks back first unless told to keep
  // the copy's visibility) and selects the column of the key.
  void FillColumnList(const ColumnKey* key, bool keepChecks);
  MeasureListPageModel& Model() { return model_; }
  QListWidget* ColumnList() const { return list_; }

  void OnUp();
  void OnDown();
  void OnDefault();
  void OnCustomObject();
  void OnCustomColumn();
  void OnCustomRow();
  void OnCustomCalculation();
  void OnImport();
  void OnExport();

 private:
  void ReadChecks();
  void UpdateMoveButtons();
  void Move(int (MeasureListPageModel::*step)(int));
  MeasureListPageModel model_;
  QListWidget* list_ = nullptr;
};

}  // namespace table
