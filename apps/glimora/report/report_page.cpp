/*
 * Runs the preferences page that lists the report templates of the user's folder and lets the user
 * open, copy, delete or restore them. OnInitDialog loads the default's name and the folder, then
 * hands over to Refill, which reads the folder again and rebuilds the list; the commands that
 * change the files or the default end there too. File operations take effect on disk at once,
 * while a changed default stays in memory until OnApply writes it to the profile.
 */
#include "report/report_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QListWidget>

#include <algorithm>

#include "i18n/i18n.h"
#include "report/generate.h"
#include "report/templates.h"
#include "shell/app.h"
#include "shell/resources.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace report {

namespace {

// Falls back to the English text when the language table lacks the key.
WString Text(const char* key, const char16_t* english) { return i18n_has(key) ? WString(i18n_string(key)) : WString(english); }

WString ShippedFolderOfProgram() { return ShippedFolder(QtToW(QCoreApplication::applicationFilePath())); }

}  // namespace

void RegisterReportPageTemplate() {
  RegisterDialogTemplate({kDlgReports, "IDD_REPORTS", u"Reports", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Report templates");
                            b.Label(IDC_STATIC, u"F10 makes the report of the default template.");
                            auto* list = new QListWidget;
                            list->setMinimumHeight(160);
                            b.Custom(kTemplateList, list);
                            b.BeginRow();
                            b.Button(kSetDefault, u"Set as &Default");
                            b.Button(kEdit, u"&Edit");
                            b.Button(kClone, u"&Clone...");
                            b.Button(kDelete, u"De&lete");
                            b.Stretch();
                            b.Button(kReset, u"&Reset");
                            b.EndRow();
                            b.EndGroup();
                            b.Stretch();
                          }});
}

GL_MESSAGE_MAP(CReportPage, CPropertyPage, [](MessageMapOf<CReportPage>& m) {
  m.Command(kSetDefault, &CReportPage::SetDefault)
      .Command(kEdit, &CReportPage::Edit)
      .Command(kClone, &CReportPage::Clone)
      .Command(kDelete, &CReportPage::Delete)
      .Command(kReset, &CReportPage::Reset);
})

CReportPage::CReportPage(CScopeApp& app) : CPropertyPage(kDlgReports, Text("ids_reportpage", u"Reports")), app_(app) {
  RegisterReportPageTemplate();
}

QListWidget* CReportPage::List() const { return ControlAs<QListWidget>(kTemplateList); }

WString CReportPage::PathOf(WStringView name) const {
  return QtToW(QDir(WToQt(folder_)).filePath(WToQt(WString(name))));
}

BOOL CReportPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  program_ = app_.AppProgramName.empty() ? WString(u"Glimora") : app_.AppProgramName;
  // The program name stands in both for a missing profile entry and for one stored empty.
  const WString value = app_.GetProfileString(u"Settings", u"Report", program_);
  default_ = TemplateFileName(value.empty() ? program_ : value);
  // The result is not checked here: an empty folder_ means there is no folder, and Refill and
  // Reset test for that.
  ReportTemplateFolder(folder_);
  // An empty folder gets the shipped templates, as at start-up.
  if (!folder_.empty() && FindReportTemplates(folder_).empty()) {
    InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.docx");
    InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.xlsx");
  }
  // The list is also the context object, so both connections end with it.
  QObject::connect(List(), &QListWidget::itemSelectionChanged, List(), [this] { UpdateButtons(); });
  QObject::connect(List(), &QListWidget::itemDoubleClicked, List(), [this] { Edit(); });
  Refill(default_);
  return TRUE;
}

// Expects folder_ and default_ to be up to date. `select` must not view into templates_, which is
// replaced first; the callers pass copies or default_.
void CReportPage::Refill(WStringView select) {
  templates_ = folder_.empty() ? std::vector<WString>{} : FindReportTemplates(folder_);
  QListWidget* list = List();
  list->clear();
  const WString mark = Tr("ids_reportdefault");
  for (const WString& name : templates_) {
    // The default's row carries a mark after its name, so an item's text is not always a file
    // name; Selected goes by row instead.
    auto* item = new QListWidgetItem(WToQt(name == default_ ? name + u"  " + mark : name), list);
    if (name != default_) continue;
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
  }
  // Rows and templates_ share one order, so the position found is the row: the third name gives
  // row 2. A name no longer in the folder selects the first row.
  const auto at = std::find(templates_.begin(), templates_.end(), WString(select));
  if (at != templates_.end()) list->setCurrentRow(static_cast<int>(at - templates_.begin()));
  else if (!templates_.empty()) list->setCurrentRow(0);
  // Called directly as well, so the buttons are also right when the list is empty and no row gets
  // selected.
  UpdateButtons();
}

// Empty when no row is current (currentRow is then -1); the commands take that as nothing to do.
WString CReportPage::Selected() const {
  const int row = List()->currentRow();
  return row >= 0 && static_cast<size_t>(row) < templates_.size() ? templates_[static_cast<size_t>(row)] : WString();
}

void CReportPage::UpdateButtons() {
  const WString s = Selected();
  GetDlgItem(kSetDefault).EnableWindow(!s.empty() && s != default_);
  for (int id : {kEdit, kClone, kDelete}) GetDlgItem(id).EnableWindow(!s.empty());
}

// Marks the page modified so that OnApply stores the choice.
void CReportPage::SetDefault() {
  const WString s = Selected();
  if (s.empty() || s == default_) return;
  default_ = s;
  Refill(s);
  SetModified();
}

void CReportPage::Edit() {
  const WString s = Selected();
  // A double click gets here without passing the button's enabled state.
  if (s.empty()) return;
  const WString path = PathOf(s);
  if (!ReportOpener()(path)) AfxMessageBox(Tr("ids_templateopen") + u"\n" + path, MB_OK | MB_ICONWARNING);
}

void CReportPage::Clone() {
  const WString source = Selected();
  if (source.empty()) return;
  const size_t dot = source.rfind(u'.');
  // Proposes the name without its extension plus the word for a copy: "Glimora.docx" gives
  // "Glimora" and that word.
  CNameDlg dlg(source.substr(0, dot) + u" " + Tr("ids_templatecopy"), 0, true, this);
  if (dlg.DoModal() != IDOK) return;
  const std::optional<WString> name = CloneName(dlg.name, source);
  if (!name) {
    AfxMessageBox(Tr("ids_templatename"), MB_OK | MB_ICONWARNING);
    return;
  }
  // QFile::copy does not overwrite and would just fail, so a taken name is caught first and gets
  // its own message.
  if (QFileInfo::exists(WToQt(PathOf(*name)))) {
    AfxMessageBox(Tr("ids_errsamename"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!QFile::copy(WToQt(PathOf(source)), WToQt(PathOf(*name)))) {
    AfxMessageBox(Tr("ids_templatecopyfail") + u"\n" + PathOf(*name), MB_OK | MB_ICONWARNING);
    return;
  }
  Refill(*name);
}

// Removes the file once the user confirms; cancelling the sheet later does not bring it back.
void CReportPage::Delete() {
  const WString s = Selected();
  if (s.empty()) return;
  if (AfxMessageBox(i18n_format(Tr("ids_templatedelete"), {s}), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (!QFile::remove(WToQt(PathOf(s)))) {
    AfxMessageBox(Tr("ids_templatedeletefail") + u"\n" + PathOf(s), MB_OK | MB_ICONWARNING);
    return;
  }
  // The default gone, the application's own is the default again; an empty folder gets the shipped ones.
  if (s == default_) {
    default_ = TemplateFileName(program_);
    SetModified();
  }
  if (FindReportTemplates(folder_).empty()) {
    InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.docx");
    InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.xlsx");
  }
  Refill(default_);
}

void CReportPage::Reset() {
  if (folder_.empty()) return;
  if (AfxMessageBox(Tr("ids_templatereset"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Taken before Refill clears the list, so the same template is selected again afterwards.
  const WString keep = Selected();
  InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.docx");
  InstallReportTemplates(ShippedFolderOfProgram(), folder_, u"*.xlsx");
  Refill(keep);
}

BOOL CReportPage::OnApply() {
  // Writes only after a change, so a fallback default worked out on opening is not stored by
  // itself.
  if (IsModified()) app_.WriteProfileString(u"Settings", u"Report", default_);
  return CPropertyPage::OnApply();
}

}  // namespace report
