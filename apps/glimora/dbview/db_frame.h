// The database frame: a child frame of the main frame with the record list of the current database (one page at
// a time) above its find tool bar (page moves, page box, find field and text, time range, options).
#pragma once

#include <functional>

#include "dbview/db_ids.h"
#include "dbview/find_bar.h"
#include "dbview/record_list.h"
#include "widgets/mdi.h"
#include "widgets/tooltips.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QTableView;


// How the report templates' pop-up is filled (item ui.m_nID, enabled or not); without it the items stay off.
void SetDbReportMenuUpdate(std::function<void(CCmdUI&, bool enabled)> update);

class CDbFrame : public CMDIChildWnd {
  GL_DECLARE_MESSAGE_MAP(CDbFrame)
 public:
  explicit CDbFrame(CDb& db, QWidget* parent = nullptr);
  ~CDbFrame() override;
  UINT ActivationMessage() const override;

  DbRecordList& Records() { return *records_; }
  QTableView* List() const { return list_; }
  CMFCToolBarEx* FindBar() const { return bar_; }
  QComboBox* FindField() const { return findField_; }
  QComboBox* FindText() const { return findText_; }
  QLineEdit* PageBox() const { return pageBox_; }
  QDateTimeEdit* TimeFrom() const { return from_; }
  QDateTimeEdit* TimeTo() const { return to_; }

  // Rebuilds the list's columns (after a column command) and their widths.
  void SetupColumns();
  void UpdateColumnWidths();
  // Rows per page from the list's height; the current page again when it changed.
  void RecalcLayout();
  void FillFindFields();
  // The database goes: the frame lists nothing more.
  void Detach();
  // The tool bar's handlers.
  void OnFind();
  void OnDateRange();
  void OnGoToPage();
  // After every fill: page box, sort mark, button states.
  void AfterFill();

  // The cell of the last right click (-1: none) and the rows selected, in list order.
  int contextRow = -1, contextColumn = -1;
  std::vector<int> SelectedRows() const;
  // The record commands on the context cell and the selection.
  void OnDeleteRecords();
  void OnCellDoubleClick(int row, int column);
  void ShowContextMenu(int row, int column, const QPoint& global);
  void ShowHeaderMenu(int column, const QPoint& global);
  // The column commands on the context column.
  void OnHideColumn();
  void OnSelectColumns();
  void OnAddColumn();
  void OnModifyColumn();
  void OnDeleteColumn();
  // The list's usable width, which column width shares refer to.
  int UsableWidth() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  LRESULT OnQuery(WPARAM page, LPARAM);
  LRESULT OnInputError(WPARAM type, LPARAM outOfRange);
  LRESULT OnColumnOrderChanged(WPARAM, LPARAM);
  void AfterColumnChange(int change);
  void Move(DbRecordList::Move m);
  void PostQuery();
  int TextWidth(int column) const;

  DbRecordList* records_;
  QTableView* list_;
  CMFCToolBarEx* bar_;
  QLineEdit* pageBox_ = nullptr;
  QComboBox* findField_ = nullptr;
  QComboBox* findText_ = nullptr;
  QDateTimeEdit* from_ = nullptr;
  QDateTimeEdit* to_ = nullptr;
  FindHistory history_;
  bool settingWidths_ = false;
  HWND mainFrame_ = nullptr;
  int resizedColumn_ = -1;
};

// The frame while it exists, else null.
CDbFrame* TheDbFrame();
