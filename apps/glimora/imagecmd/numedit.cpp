/*
 * Puts the rules of NumEditModel behind a Qt line edit and gives it a spin control. Both the typed
 * and the stepped path read the field's text, let the model work out the next one and write that
 * back with setText. The spin control holds no number of its own: it passes its calls on to the
 * buddy, and they do nothing while the buddy is gone or isn't a CNumEdit.
 */
#include "imagecmd/numedit.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/msgbox.h"
#include "widgets/wnd.h"

namespace imagecmd {

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent) {
  QObject::connect(this, &QLineEdit::textChanged, this, [this] {
    // The owner is looked up at each change, so an edit with no such window above it sends
    // nothing. setText raises textChanged too, so stepping and SetNumber notify the dialog just as
    // typing does.
    if (CWnd* owner = WndAtOrAbove(parentWidget()))
      ::SendMessage(owner->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(ControlId(this)), EN_CHANGE), 0);  // forwards
  });
}

bool CNumEdit::SetNumber(float value) {
  const std::optional<WString> t = model_.TextOf(value);
  if (!t) return false;
  setText(WToQt(*t));
  return true;
}

NumEditModel::Code CNumEdit::Validate() {
  const NumEditModel::Code c = model_.Validate(QtToW(text()));
  // A lone sign is returned to the caller but raises no message, as it may be the start of a
  // number.
  if (model_.showErrors && (c == NumEditModel::kOutOfRange || c == NumEditModel::kNotNumber))
    AfxMessageBox(NumEditMessage(c), MB_OK | MB_ICONERROR);
  return c;
}

bool CNumEdit::StepBy(int count) {
  const std::optional<WString> t = model_.Stepped(QtToW(text()), count);
  if (!t) return false;
  setText(WToQt(*t));
  return true;
}

void CNumEdit::keyPressEvent(QKeyEvent* e) {
  const QString typed = e->text();
  // Keys without text and Ctrl shortcuts go straight to the base class and aren't judged.
  // Backspace is 0x08 and so is judged: emptying the field counts as no number and brings the old
  // one back.
  if (typed.isEmpty() || typed.at(0).unicode() < 0x08 || e->matches(QKeySequence::SelectAll) ||
      (e->modifiers() & Qt::ControlModifier)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (typed == " ") {
    e->accept();
    return;
  }
  // The base class edits first, because the model judges the whole text and not the single key.
  // With limits 0 to 100, typing 0 after "50" gives "500", which is refused; "50" returns
  // selected, so the next key replaces it.
  const WString before = QtToW(text());
  QLineEdit::keyPressEvent(e);
  const NumEditModel::Typed t = model_.Type(before, QtToW(text()));
  if (!t.selectAll) return;
  setText(WToQt(t.text));
  selectAll();
  if (model_.showErrors) AfxMessageBox(NumEditMessage(t.code), MB_OK | MB_ICONERROR);
}

CNumSpinCtrl::CNumSpinCtrl(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int delta : {1, -1}) {
    auto* b = new QToolButton(this);
    b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setAutoRepeat(true);
    // Without focus of their own the arrows leave the caret in the edit.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    QObject::connect(b, &QToolButton::clicked, this, [this, delta] { Press(delta); });
    column->addWidget(b);
  }
  setFixedWidth(16);
}

void CNumSpinCtrl::SetBuddyEdit(QLineEdit* edit) {
  buddy_ = edit;
  // Refused when 0 lies outside the edit's limits; its text then stays.
  if (CNumEdit* e = numEdit()) e->SetNumber(0);
}

void CNumSpinCtrl::SetStep(float step) {
  if (CNumEdit* e = numEdit()) e->SetStep(step);
}

void CNumSpinCtrl::SetLimits(float lower, float upper) {
  if (CNumEdit* e = numEdit()) e->SetLimits(lower, upper);
}

bool CNumSpinCtrl::SetNumber(float value) {
  CNumEdit* e = numEdit();
  return e && e->SetNumber(value);
}

float CNumSpinCtrl::GetNumber() const {
  CNumEdit* e = numEdit();
  return e ? e->GetNumber() : 0.0f;
}

void CNumSpinCtrl::Press(int delta) {
  if (CNumEdit* e = numEdit()) e->StepBy(delta);
}

}  // namespace imagecmd
