// The insert dialog (one editor per user column, started from the column's default or the value entered last)
// and the command "Insert into Database" of the image views and the thumbnail view.
#pragma once

#include <functional>

#include "dbview/insert_form.h"
#include "widgets/dialog.h"

class CScopeView;

class CDbInserDlg : public CDialog {
 public:
  explicit CDbInserDlg(const std::vector<DbColumnDef>& defs, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  // After OK: one value per user column.
  std::vector<DbFieldValue> values;
  // Stores the record when OK is pressed; the dialog ends only once it has (none: it ends at once).
  std::function<DbStatus(std::vector<DbFieldValue>&)> store;
  const std::vector<InsertRow>& Rows() const { return rows_; }
  // The editor of row j (a line edit, combo box, date editor, or the file row's line edit).
  QWidget* Editor(int j) const { return j >= 0 && j < static_cast<int>(editors_.size()) ? editors_[static_cast<size_t>(j)] : nullptr; }

 private:
  const std::vector<DbColumnDef>& defs_;
  std::vector<InsertRow> rows_;
  std::vector<QWidget*> editors_;
};

// The image of a view as a stored image: its file's bytes when it shows a file, else a PNG of it.
bool ViewImageBlob(CScopeView& view, DbImageBlob& out);
// Asks for the values and stores the views' images as one new record (the form stays until it is stored or
// cancelled); the frame shows its page again.
bool InsertViewsIntoDatabase(const std::vector<CScopeView*>& views);
void RegisterInsertCommand();
