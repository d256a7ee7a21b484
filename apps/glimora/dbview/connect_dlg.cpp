/*
 * Builds and runs the form that asks for the connection parameters. ConnectForm fills the controls
 * from the profile and reads them back into DbConnectParams, and the same completeness check
 * decides whether OK is enabled and whether it is accepted. CDbConnectDlg feeds it the change
 * notifications and, on OK, saves the parameters to the profile.
 */
#include "dbview/connect_dlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "dbview/db_status.h"
#include "widgets/resource.h"

void BuildConnectForm(DialogBuilder& b, bool withHint) {
  b.Field(u"&Driver:", b.Combo(dbids::kDriver));
  b.Field(u"&Server:", b.Edit(dbids::kHost));
  b.Field(u"&User:", b.Edit(dbids::kUser));
  QLineEdit* password = b.Edit(dbids::kPassword);
  password->setEchoMode(QLineEdit::Password);
  b.Field(u"&Password:", password);
  b.Field(u"Data&base:", b.Edit(dbids::kDatabase));
  // The hint depends on the caller: the connect dialog registered below leaves it out.
  if (withHint)
    b.Label(dbids::kNameHint, u"A database name consists of letters and digits and does not begin with a digit.");
  b.Check(dbids::kAutoConnect, u"Connect &automatically at start-up");
}

void ConnectForm::InitControls() {
  auto* drivers = owner_.ControlAs<QComboBox>(dbids::kDriver);
  const DbConnectParams p = ReadConnectParamsFromProfile();
  std::vector<WString> list;
  // A failure to list the drivers is shown, and the form is still filled with whatever the list
  // holds.
  ShowDbStatus(ListOdbcDrivers(list));
  drivers->clear();
  for (const WString& d : list) drivers->addItem(WToQt(d));
  drivers->setCurrentIndex(DefaultDriverIndex(list, p.driver));
  owner_.SetDlgItemText(dbids::kHost, p.host);
  owner_.SetDlgItemText(dbids::kUser, p.user);
  owner_.SetDlgItemText(dbids::kPassword, p.password);
  owner_.SetDlgItemText(dbids::kDatabase, p.database);
  owner_.CheckDlgButton(dbids::kAutoConnect, p.autoConnect ? 1 : 0);
  // Comes last, so the first state of OK reflects the values just loaded.
  UpdateOkState();
}

bool ConnectForm::ReadControls(DbConnectParams& out) const {
  auto* drivers = owner_.ControlAs<QComboBox>(dbids::kDriver);
  // A combo box without a selection reports index -1. The check comes before any assignment, so
  // out is unchanged when this returns false.
  if (!drivers || drivers->currentIndex() < 0) return false;
  out.driver = QtToW(drivers->currentText());
  out.host = Trim(owner_.GetDlgItemText(dbids::kHost));
  out.user = Trim(owner_.GetDlgItemText(dbids::kUser));
  out.password = Trim(owner_.GetDlgItemText(dbids::kPassword));
  out.database = Trim(owner_.GetDlgItemText(dbids::kDatabase));
  out.autoConnect = owner_.IsDlgButtonChecked(dbids::kAutoConnect) != 0;
  return true;
}

bool ConnectForm::UpdateOkState() {
  DbConnectParams p;
  const bool ok = ReadControls(p) && ConnectParamsComplete(p);
  // The button is optional here: where there is none, the result still tells the caller whether
  // the input is complete.
  if (QWidget* b = owner_.Control(IDOK)) b->setEnabled(ok);
  return ok;
}

GL_MESSAGE_MAP(CDbConnectDlg, CDialog, [](MessageMapOf<CDbConnectDlg>& m) {
  m.Notify(dbids::kDriver, CBN_SELCHANGE, &CDbConnectDlg::OnChange);
  // Each text field that feeds the parameters reports its edits, so OK follows the input with
  // every change.
  for (int id : {dbids::kHost, dbids::kUser, dbids::kPassword, dbids::kDatabase}) m.Notify(id, EN_CHANGE, &CDbConnectDlg::OnChange);
})

CDbConnectDlg::CDbConnectDlg(QWidget* parent) : CDialog(dbids::kDlgConnect, parent) {}

BOOL CDbConnectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  form_.InitControls();
  return TRUE;
}

void CDbConnectDlg::OnOK() {
  // Reads the controls again into the member form, where the values remain after the dialog has
  // closed. Incomplete input keeps the dialog open.
  if (!form_.ReadControls(form) || !ConnectParamsComplete(form)) return;
  // A failed save is shown but does not hold the dialog back: it still ends with IDOK.
  ShowDbStatus(SaveConnectParamsToProfile(form));
  EndDialog(IDOK);
}

void RegisterConnectDialog() {
  // The id is the one the CDbConnectDlg constructor hands to CDialog, which ties this layout to
  // the class.
  RegisterDialogTemplate({dbids::kDlgConnect, "IDD_DBSTEP1", u"Connect to Database", [](DialogBuilder& b) {
                            BuildConnectForm(b, false);
                            b.OkCancel();
                          }});
}
