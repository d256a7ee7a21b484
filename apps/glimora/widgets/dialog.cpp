/*
 * Builds dialogs from registered templates, runs them modally or modelessly, and moves values
 * between controls and members. DoModal and Create both pass through Prepare, which makes the
 * controls once and then calls OnInitDialog; EndDialog records the result and closes the window.
 * UpdateData creates a CDataExchange and hands it to DoDataExchange, where a derived class lists
 * its DDX and DDV calls. Those calls share the exchange's failed flag and last control id, so the
 * first refusal stops the later ones, and a DDV call must directly follow the DDX call of its
 * control.
 */
#include "widgets/dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

#include "i18n/i18n.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {
ModalAnswerer g_answerer;
}

void SetModalAnswerer(ModalAnswerer a) { g_answerer = std::move(a); }
bool HasModalAnswerer() { return static_cast<bool>(g_answerer); }

GL_MESSAGE_MAP(CDialog, CWnd, [](MessageMapOf<CDialog>& m) {
  // Both commands reach the virtual OnOK and OnCancel through small forwarders, so a derived class
  // changes them by overriding, without map entries of its own.
  m.Command(IDOK, &CDialog::OnIdOk).Command(IDCANCEL, &CDialog::OnIdCancel);
})

CDialog::CDialog(int templateId, QWidget* parent) : QtWnd<QDialog>(parent), templateId_(templateId) {}
CDialog::~CDialog() = default;

const std::string& CDialog::TemplateKey() const {
  static const std::string none;
  const DialogTemplate* t = FindDialogTemplate(templateId_);
  return t ? t->key : none;
}

bool CDialog::build() {
  if (built_) return true;
  const DialogTemplate* t = FindDialogTemplate(templateId_);
  if (!t) return false;
  setWindowTitle(WToQt(t->caption));
  setProperty("i18nText", WToQt(t->caption));
  DialogBuilder b(this);
  if (t->build) t->build(b);
  built_ = true;
  return true;
}

bool CDialog::Prepare() {
  if (!build()) return false;
  if (!initialised_) {
    // The flags are set before OnInitDialog runs: an EndDialog call made in there leaves ended_
    // true, and DoModal then skips its loop.
    initialised_ = true;
    ended_ = false;
    OnInitDialog();
  }
  return true;
}

// Members are copied to the controls here, so an override that sets members does so before calling
// this one, or runs UpdateData(FALSE) itself.
BOOL CDialog::OnInitDialog() {
  if (!TemplateKey().empty()) i18n_dialog(this, TemplateKey().c_str());
  UpdateData(FALSE);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  if (!Prepare()) return -1;
  modal_ = true;
  if (g_answerer) {
    const INT_PTR r = g_answerer(*this);
    // An answerer that already ended the dialog, for example through OnOK, keeps that result; its
    // return value counts just when nothing ended it.
    if (!ended_) EndDialog(r);
  } else if (!ended_) {
    QDialog::exec();
  }
  modal_ = false;
  initialised_ = false;  // a second DoModal initialises again
  return result_;
}

BOOL CDialog::Create(QWidget* parent) {
  if (parent) {
    // Qt::Dialog keeps the window top-level; reparenting without window flags would turn it into a
    // child widget inside the parent.
    setParent(parent, windowFlags() | Qt::Dialog);
    AdoptParent();
  }
  if (!Prepare()) return FALSE;
  QDialog::show();
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(INT_PTR result) {
  result_ = result;
  ended_ = true;
  // Three cases: in its own modal loop, done() makes exec return; a modeless dialog, or one ended
  // from OnInitDialog while modal_ is still false, is hidden; under an answerer there is no loop
  // to leave, so recording the result is enough. Qt's result is an int, while result_ keeps the
  // full INT_PTR.
  if (modal_ && !g_answerer) QDialog::done(static_cast<int>(result));
  else if (!modal_) QDialog::hide();
}

void CDialog::reject() {
  // Esc and the close button are the Cancel command, as the system sends it.
  ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // forwards the system's Cancel
}

void CDialog::done(int r) {
  result_ = r;
  ended_ = true;
  QDialog::done(r);
}

BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return dx.failed ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

QWidget* CDialog::Control(int id) const { return FindControl(this, id); }

WString CDialog::GetDlgItemText(int id) const { return GetDlgItem(id).GetWindowText(); }
void CDialog::SetDlgItemText(int id, WStringView text) { GetDlgItem(id).SetWindowText(text); }

// Parses in 64 bits and then checks the 32-bit range. Unsigned 4294967295 passes and comes back as
// the int -1, which DDX_Text for UINT casts back to 4294967295; signed, the same text is refused.
// Empty or unparsable text gives 0, so ok is needed to tell it from a real 0.
int CDialog::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const {
  const QString t = WToQt(Trim(GetDlgItemText(id)));
  bool good = false;
  const long long v = t.toLongLong(&good);
  good = good && (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
  if (ok) *ok = good ? TRUE : FALSE;
  return good ? static_cast<int>(v) : 0;
}

void CDialog::SetDlgItemInt(int id, int value, BOOL isSigned) {
  SetDlgItemText(id, isSigned ? Format(u"%d", value) : Format(u"%u", static_cast<unsigned>(value)));
}

void CDialog::CheckDlgButton(int id, int state) {
  if (auto* b = ControlAs<QAbstractButton>(id)) b->setChecked(state != 0);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  auto* b = ControlAs<QAbstractButton>(id);
  return b && b->isChecked() ? 1u : 0u;
}

// Ids in the range without a button are passed over, so gaps are allowed: with 1162 and 1461 as
// the two radios the loop tries 300 ids.
void CDialog::CheckRadioButton(int first, int last, int checked) {
  for (int id = first; id <= last; ++id) CheckDlgButton(id, id == checked ? 1 : 0);
}

int CDialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

void CDialog::GotoDlgCtrl(int id) {
  if (QWidget* w = Control(id)) {
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  }
}

// ---- data exchange ----

void CDataExchange::Fail() {
  failed = true;
  if (m_pDlgWnd) m_pDlgWnd->GotoDlgCtrl(lastControl);
}

namespace {

// Guards the DDX and DDV calls: after one refusal the rest do nothing, so the user gets one
// message and later members keep their old values, while members exchanged earlier already hold
// the new ones.
bool active(CDataExchange* dx) { return dx && dx->m_pDlgWnd && !dx->failed; }

void refuse(CDataExchange* dx, const char* key) {
  AfxMessageBox(i18n_string(key), MB_ICONWARNING);
  dx->Fail();
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, WString& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = dx->m_pDlgWnd->GetDlgItemText(id);
  else dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    dx->m_pDlgWnd->SetDlgItemInt(id, value);
    return;
  }
  BOOL ok = FALSE;
  const int v = dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE);
  if (!ok) return refuse(dx, "ids_parseint");
  value = v;
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    dx->m_pDlgWnd->SetDlgItemText(id, Format(u"%u", value));
    return;
  }
  BOOL ok = FALSE;
  const int v = dx->m_pDlgWnd->GetDlgItemInt(id, &ok, FALSE);
  if (!ok) return refuse(dx, "ids_parseuint");
  value = static_cast<UINT>(v);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    // Fifteen significant digits show 0.1 as 0.1 and not as 0.10000000000000001.
    dx->m_pDlgWnd->SetDlgItemText(id, QtToW(QString::number(value, 'g', 15)));
    return;
  }
  bool ok = false;
  const double v = WToQt(Trim(dx->m_pDlgWnd->GetDlgItemText(id))).toDouble(&ok);
  if (!ok || !std::isfinite(v)) return refuse(dx, "ids_parsereal");
  value = v;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
  else dx->m_pDlgWnd->CheckDlgButton(id, value);
}

void DDX_Radio(CDataExchange* dx, int firstId, int& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(firstId);
  auto* first = dx->m_pDlgWnd->ControlAs<QRadioButton>(firstId);
  if (!first || !first->group()) return;
  // The index is the button's place in the group, not its id: with radios 1162 and 1461, value 1
  // means 1461.
  const auto buttons = first->group()->buttons();
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (int i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) value = i;
  } else {
    for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == value);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  auto* c = dx->m_pDlgWnd->ControlAs<QComboBox>(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate) value = c->currentIndex();
  else c->setCurrentIndex(value);
}

void DDX_CBString(CDataExchange* dx, int id, WString& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  auto* c = dx->m_pDlgWnd->ControlAs<QComboBox>(id);
  if (!c) return;
  if (dx->m_bSaveAndValidate) {
    value = QtToW(c->currentText());
  } else if (c->isEditable()) {
    c->setEditText(WToQt(value));
  } else {
    // The first entry that starts with the text, as a list box selects.
    const QString t = WToQt(value);
    // Loading "png" selects "png (PNG)"; saving later stores that whole text. An empty text
    // matches the first entry, and a text no entry starts with leaves the selection as it was.
    for (int i = 0; i < c->count(); ++i)
      if (c->itemText(i).startsWith(t, Qt::CaseInsensitive)) {
        c->setCurrentIndex(i);
        break;
      }
  }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  if (!active(dx)) return;
  dx->PrepareCtrl(id);
  auto* s = dx->m_pDlgWnd->ControlAs<QSlider>(id);
  if (!s) return;
  if (dx->m_bSaveAndValidate) value = s->value();
  else s->setValue(value);
}

// Checks on saving alone, both bounds included. After DDX_Text the member already holds the new
// number, so a refusal leaves it there while OnOK keeps the dialog open.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
  if (!active(dx) || !dx->m_bSaveAndValidate) return;
  if (value >= minimum && value <= maximum) return;
  const WString text = i18n_format(i18n_string("ids_intminmax"), {Format(u"%d", minimum), Format(u"%d", maximum)});
  AfxMessageBox(text, MB_ICONWARNING);
  dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum) {
  if (!active(dx) || !dx->m_bSaveAndValidate) return;
  if (value >= minimum && value <= maximum) return;
  const WString text = i18n_format(i18n_string("ids_intminmax"), {Format(u"%u", minimum), Format(u"%u", maximum)});
  AfxMessageBox(text, MB_ICONWARNING);
  dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum) {
  if (!active(dx) || !dx->m_bSaveAndValidate) return;
  if (value >= minimum && value <= maximum) return;
  const WString text = i18n_format(i18n_string("ids_realminmax"), {Format(u"%g", minimum), Format(u"%g", maximum)});
  AfxMessageBox(text, MB_ICONWARNING);
  dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const WString& value, int count) {
  if (!active(dx) || !dx->m_bSaveAndValidate) return;
  if (static_cast<int>(value.size()) <= count) return;
  AfxMessageBox(i18n_format(i18n_string("ids_maxchars"), {Format(u"%d", count)}), MB_ICONWARNING);
  dx->Fail();
}
