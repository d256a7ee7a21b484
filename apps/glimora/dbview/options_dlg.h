// The column display dialog (which columns the record list shows) and the database options (how a typed find
// is matched, the decimals of floating-point values, the date format).
#pragma once

#include <vector>

#include "database/db.h"
#include "widgets/dialog.h"

// OK needs two shown columns.
bool CanShowColumns(const std::vector<bool>& checks);
// The definitions take the checks; each changed one is stored. True when any changed.
bool ApplyColumnVisibility(CDb& db, const std::vector<bool>& checks);

// The options as the profile section "Db" holds them (read clamped).
struct DbOptions {
  int search = 0;
  int decimals = 2;
  int dateFormat = 0;
};
DbOptions ReadDbOptions();
// Writes the options; the number format follows at once, the date format setting only when asked (an open
// frame is reopened with it; otherwise the next start reads it).
struct DbOptionsChange {
  bool search = false, decimals = false, dateFormat = false;
};
DbOptionsChange WriteDbOptions(const DbOptions& options, bool applyDateFormat);

class CDbShowDlg : public CDialog {
 public:
  explicit CDbShowDlg(CDb& db, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool changed = false;

 private:
  std::vector<bool> Checks() const;
  CDb& db_;
};

class CDbOptionDlg : public CDialog {
 public:
  explicit CDbOptionDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  DbOptionsChange change;
};

void RegisterOptionDialogs();
// Command 31653: the options, then what an open frame must show again.
void RunDbOptions();
