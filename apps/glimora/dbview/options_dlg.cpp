#include "dbview/options_dlg.h"

#include <i18n/i18n.h>

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>

#include "database/records.h"
#include "database/session.h"
#include "dbview/db_status.h"
#include "dbview/db_frame.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlgShow = 1707, kDlgOption = 1703;
constexpr int kList = 1136, kNormal = 1197, kSql = 1207, kSqlHint = 1141, kDecimals = 1143, kDateFormat = 1147;

}  // namespace

bool CanShowColumns(const std::vector<bool>& checks) { return std::count(checks.begin(), checks.end(), true) >= 2; }

bool ApplyColumnVisibility(CDb& db, const std::vector<bool>& checks) {
  bool changed = false;
  for (size_t i = 0; i < db.columns.size() && i < checks.size(); ++i) {
    if (db.columns[i].visible == checks[i]) continue;
    db.columns[i].visible = checks[i];
    changed = true;
    RunDbCommand([&] { return SaveColumnVisibility(db, db.columns[i]); });
  }
  return changed;
}

DbOptions ReadDbOptions() {
  DbOptions o;
  if (CWinApp* app = AfxGetApp()) {
    o.search = app->GetProfileInt(u"Db", u"Search", 0);
    o.decimals = std::clamp(app->GetProfileInt(u"Db", u"Decimal", 2), 0, 6);
    o.dateFormat = std::clamp(app->GetProfileInt(u"Db", u"DateFormat", 0), 0, 8);
  }
  return o;
}

DbOptionsChange WriteDbOptions(const DbOptions& options, bool applyDateFormat) {
  const DbOptions old = ReadDbOptions();
  DbOptionsChange c;
  CWinApp* app = AfxGetApp();
  if (!app) return c;
  const int dateFormat = std::clamp(options.dateFormat, 0, 8), decimals = std::clamp(options.decimals, 0, 6);
  const int search = options.search ? 1 : 0;
  app->WriteProfileInt(u"Db", u"DateFormat", dateFormat);
  app->WriteProfileInt(u"Db", u"Decimal", decimals);
  app->WriteProfileInt(u"Db", u"Search", search);
  c.dateFormat = dateFormat != old.dateFormat;
  c.decimals = decimals != old.decimals;
  c.search = search != (old.search ? 1 : 0);
  DbSettings().decimals = decimals;
  if (CScopeApp* s = theApp()) {
    s->dbDecimals = decimals;
    s->dbNumberFormat = DbSettings().NumberFormat();
  }
  if (applyDateFormat) {
    DbSettings().dateFormat = dateFormat;
    if (CScopeApp* s = theApp()) s->dbDateFormat = dateFormat;
  }
  return c;
}

// ---- column display ----

CDbShowDlg::CDbShowDlg(CDb& db, QWidget* parent) : CDialog(kDlgShow, parent), db_(db) {}

BOOL CDbShowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = ControlAs<QListWidget>(kList);
  for (const DbColumnDef& d : db_.columns) {
    auto* item = new QListWidgetItem(WToQt(d.caption), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(d.visible ? Qt::Checked : Qt::Unchecked);
  }
  QObject::connect(list, &QListWidget::itemChanged, list, [this] { GetDlgItem(IDOK).EnableWindow(CanShowColumns(Checks())); });
  GetDlgItem(IDOK).EnableWindow(CanShowColumns(Checks()));
  return TRUE;
}

std::vector<bool> CDbShowDlg::Checks() const {
  std::vector<bool> checks;
  auto* list = ControlAs<QListWidget>(kList);
  for (int i = 0; list && i < list->count(); ++i) checks.push_back(list->item(i)->checkState() == Qt::Checked);
  return checks;
}

void CDbShowDlg::OnOK() {
  const std::vector<bool> checks = Checks();
  if (!CanShowColumns(checks)) return;
  changed = ApplyColumnVisibility(db_, checks);
  EndDialog(IDOK);
}

// ---- options ----

CDbOptionDlg::CDbOptionDlg(QWidget* parent) : CDialog(kDlgOption, parent) {}

BOOL CDbOptionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const DbOptions o = ReadDbOptions();
  SetDlgItemText(kSqlHint, i18n_string("ids_sqllike"));
  CheckRadioButton(kNormal, kSql, o.search ? kSql : kNormal);
  auto* decimals = ControlAs<QComboBox>(kDecimals);
  for (int i = 0; i <= 6; ++i) decimals->addItem(QString::number(i));
  decimals->setCurrentIndex(o.decimals);
  auto* dates = ControlAs<QComboBox>(kDateFormat);
  for (const char* f : {"YYYY-MM-DD", "YYYY/MM/DD", "YY-MM-DD", "YY/MM/DD", "MM/DD/YYYY", "MM/DD/YY", "YYYY.MM.DD", "YY.MM.DD"})
    dates->addItem(f);
  dates->setCurrentIndex(std::min(o.dateFormat, 7));
  return TRUE;
}

void CDbOptionDlg::OnOK() {
  DbOptions o;
  o.dateFormat = std::max(0, ControlAs<QComboBox>(kDateFormat)->currentIndex());
  o.decimals = std::max(0, ControlAs<QComboBox>(kDecimals)->currentIndex());
  o.search = IsDlgButtonChecked(kNormal) ? 0 : 1;
  // The date format applies at once only where the frame is made again with it.
  change = WriteDbOptions(o, TheDbFrame() != nullptr);
  EndDialog(IDOK);
}

void RunDbOptions() {
  CScopeApp* app = theApp();
  CDbOptionDlg dlg(app ? app->MainFrame() : nullptr);
  if (dlg.DoModal() != IDOK) return;
  CDbFrame* f = TheDbFrame();
  if (!f) return;
  if (dlg.change.dateFormat) {
    ShowDbStatus(DbSession::Instance().Reopen());
    return;
  }
  if (!DbSession::Instance().IsOpen()) return;
  if (dlg.change.search && !f->Records().Find().text.empty()) {
    f->FindText()->setEditText({});
    f->OnFind();
  } else if (dlg.change.decimals) {
    f->Records().ShowPage(f->Records().Page());
  }
}

void RegisterOptionDialogs() {
  RegisterDialogTemplate({kDlgShow, "IDD_DBSHOW", u"Columns", [](DialogBuilder& b) {
                            auto* list = new QListWidget;
                            list->setMinimumSize(260, 240);
                            b.Custom(kList, list);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgOption, "IDD_DBOPTION", u"Database Options", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Find");
                            b.Radio(kNormal, u"&Normal (* matches any text)", true);
                            b.Radio(kSql, u"&SQL pattern");
                            b.Label(kSqlHint, u"");
                            b.EndGroup();
                            b.Field(u"&Decimals:", b.Combo(kDecimals));
                            b.Field(u"Date &format:", b.Combo(kDateFormat));
                            b.OkCancel();
                          }});
}
