// The connection form (driver, server, user, password, database name, automatic connection) of the connect
// dialog and of the new-database wizard's first page: filled from the profile, OK only for a complete form.
#pragma once

#include "database/kinds.h"
#include "dbview/db_ids.h"
#include "widgets/dialog.h"
#include "widgets/resource.h"


// Builds the form's controls into a dialog template (the wizard's page adds the name hint).
void BuildConnectForm(DialogBuilder& b, bool withHint);

// The form over the controls of a dialog or page.
class ConnectForm {
 public:
  explicit ConnectForm(CDialog& owner) : owner_(owner) {}
  // Drivers into the list, the profile's values into the fields.
  void InitControls();
  // The fields as parameters (each trimmed); false without a driver.
  bool ReadControls(DbConnectParams& out) const;
  // Whether OK may be pressed; enables it.
  bool UpdateOkState();

 private:
  CDialog& owner_;
};

class CDbConnectDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CDbConnectDlg)
 public:
  explicit CDbConnectDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  DbConnectParams form;

 private:
  void OnChange() { form_.UpdateOkState(); }
  ConnectForm form_{*this};
};

void RegisterConnectDialog();
