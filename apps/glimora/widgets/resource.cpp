/*
 * Builds Qt dialogs and menus from templates held in two process-wide maps keyed by id.
 * DialogBuilder keeps a stack of open layouts: BeginRow and BeginGroup push one, EndRow and
 * EndGroup pop it, and a new control goes into the top one. Signals of edits, buttons, combo boxes
 * and spin boxes pass through notify, which looks up the owning window when the signal fires.
 * Menus are filled recursively from item trees, and their actions hand a command id to a callback.
 */
#include "widgets/resource.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <map>

#include "platform/cmdtarget.h"
#include "widgets/wnd.h"

namespace {

// A function-local static is built on first use, so templates can be registered even while other
// files' static objects are still being initialised.
std::map<int, DialogTemplate>& dialogs() {
  static std::map<int, DialogTemplate> m;
  return m;
}
std::map<int, MenuTemplate>& menus() {
  static std::map<int, MenuTemplate> m;
  return m;
}

// Notifications go to the window object that holds the control, as WM_COMMAND (id, code) sent at once.
void notify(QWidget* control, int id, WORD code) {
  if (CWnd* owner = WndAtOrAbove(control->parentWidget())) {
    // An id of -1 marks a control nobody listens to. The id travels in the low word and the code
    // in the high word: id 1001 (0x3E9) with EN_CHANGE (0x300) gives 0x030003E9, so ids must fit
    // 16 bits.
    if (id != -1 && IsWindow(owner->m_hWnd))
      ::SendMessage(owner->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code), 0);  // forwards
  }
}

void mark(QWidget* w, int id, WStringView text) {
  SetControlId(w, id);
  if (!text.empty()) w->setProperty("i18nText", WToQt(text));
}

}  // namespace

DialogBuilder::DialogBuilder(QWidget* root) : root_(root) {
  // The root must not have a layout yet, since this one installs itself on it. It stays at the
  // bottom of the stack for the builder's whole life.
  auto* v = new QVBoxLayout(root);
  layouts_.push_back(v);
}

// Controls are created as children of the root, but adding one to a group box's layout reparents
// it to the box.
void DialogBuilder::add(QWidget* w) { layouts_.back()->addWidget(w); }

QLabel* DialogBuilder::Label(int id, WStringView text) {
  auto* l = new QLabel(WToQt(text), root_);
  mark(l, id, text);
  add(l);
  return l;
}

QLineEdit* DialogBuilder::Edit(int id, bool readOnly) {
  auto* e = new QLineEdit(root_);
  mark(e, id, {});
  e->setReadOnly(readOnly);
  // textChanged also fires when code sets the text, so filling a dialog sends EN_CHANGE too; the
  // clicked signal of buttons and check boxes does not fire on setChecked.
  QObject::connect(e, &QLineEdit::textChanged, e, [e, id] { notify(e, id, EN_CHANGE); });
  add(e);
  return e;
}

QPlainTextEdit* DialogBuilder::MultiEdit(int id) {
  auto* e = new QPlainTextEdit(root_);
  mark(e, id, {});
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [e, id] { notify(e, id, EN_CHANGE); });
  add(e);
  return e;
}

QPushButton* DialogBuilder::Button(int id, WStringView text, bool isDefault) {
  auto* b = new QPushButton(WToQt(text), root_);
  mark(b, id, text);
  b->setDefault(isDefault);
  // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter would then
  // press whichever has the focus.
  b->setAutoDefault(isDefault);
  QObject::connect(b, &QPushButton::clicked, b, [b, id] { notify(b, id, BN_CLICKED); });
  add(b);
  return b;
}

QCheckBox* DialogBuilder::Check(int id, WStringView text) {
  auto* c = new QCheckBox(WToQt(text), root_);
  mark(c, id, text);
  QObject::connect(c, &QCheckBox::clicked, c, [c, id] { notify(c, id, BN_CLICKED); });
  add(c);
  return c;
}

QRadioButton* DialogBuilder::Radio(int id, WStringView text, bool groupStart) {
  auto* r = new QRadioButton(WToQt(text), root_);
  mark(r, id, text);
  // Radios of one group are exclusive among themselves only.
  QButtonGroup* group = nullptr;
  // Membership follows call order, not layout: starts at A and C in the sequence A, B, C, D give
  // the groups {A, B} and {C, D}, even across rows or group boxes.
  if (!groupStart && lastRadio_) group = lastRadio_->group();
  if (!group) {
    group = new QButtonGroup(root_);
    group->setExclusive(true);
  }
  group->addButton(r);
  lastRadio_ = r;
  QObject::connect(r, &QRadioButton::clicked, r, [r, id] { notify(r, id, BN_CLICKED); });
  add(r);
  return r;
}

QComboBox* DialogBuilder::Combo(int id, bool editable) {
  auto* c = new QComboBox(root_);
  mark(c, id, {});
  c->setEditable(editable);
  QObject::connect(c, qOverload<int>(&QComboBox::currentIndexChanged), c, [c, id] { notify(c, id, CBN_SELCHANGE); });
  if (editable) QObject::connect(c, &QComboBox::editTextChanged, c, [c, id] { notify(c, id, CBN_EDITCHANGE); });
  add(c);
  return c;
}

QSpinBox* DialogBuilder::Spin(int id, int minimum, int maximum) {
  auto* s = new QSpinBox(root_);
  mark(s, id, {});
  // The range is set before the signal is connected, so a clamp is not reported: with a range of 5
  // to 10 the initial 0 becomes 5 silently.
  s->setRange(minimum, maximum);
  QObject::connect(s, qOverload<int>(&QSpinBox::valueChanged), s, [s, id] { notify(s, id, EN_CHANGE); });
  add(s);
  return s;
}

QSlider* DialogBuilder::Slider(int id, int minimum, int maximum) {
  auto* s = new QSlider(Qt::Horizontal, root_);
  mark(s, id, {});
  s->setRange(minimum, maximum);
  // No signal is connected here, so moving the handle sends no WM_COMMAND.
  add(s);
  return s;
}

QProgressBar* DialogBuilder::Progress(int id) {
  auto* p = new QProgressBar(root_);
  mark(p, id, {});
  add(p);
  return p;
}

QWidget* DialogBuilder::Custom(int id, QWidget* w) {
  w->setParent(root_);
  mark(w, id, {});
  add(w);
  return w;
}

void DialogBuilder::Field(WStringView label, QWidget* field, int labelId) {
  BeginRow();
  auto* l = new QLabel(WToQt(label), root_);
  mark(l, labelId, label);
  // The buddy link lets an & mnemonic in the label move the focus to the field. The field's own id
  // is left as it was.
  l->setBuddy(field);
  add(l);
  field->setParent(root_);
  add(field);
  EndRow();
}

void DialogBuilder::BeginRow() {
  auto* h = new QHBoxLayout();
  // The row is attached to its parent layout before it is pushed, so that widgets added to it find
  // the widget they belong to.
  layouts_.back()->addLayout(h);
  layouts_.push_back(h);
}

void DialogBuilder::EndRow() {
  // The root layout is never popped, so a surplus EndRow does nothing and add has a layout to use.
  // Rows and groups share the stack and must be closed in reverse order.
  if (layouts_.size() > 1) layouts_.pop_back();
}

QGroupBox* DialogBuilder::BeginGroup(int id, WStringView title) {
  auto* g = new QGroupBox(WToQt(title), root_);
  mark(g, id, title);
  add(g);
  auto* v = new QVBoxLayout(g);
  layouts_.push_back(v);
  return g;
}

void DialogBuilder::EndGroup() { EndRow(); }

void DialogBuilder::Stretch() { layouts_.back()->addStretch(1); }

// Drops rows and groups still open, so the buttons land in the root layout; call it last, as later
// controls would appear below them.
void DialogBuilder::OkCancel(WStringView ok, WStringView cancel) {
  while (layouts_.size() > 1) layouts_.pop_back();
  BeginRow();
  Stretch();
  Button(1, ok, true);
  Button(2, cancel);
  EndRow();
}

void RegisterDialogTemplate(DialogTemplate t) { dialogs()[t.id] = std::move(t); }
// The pointer stays valid while other templates are added; registering the same id again changes
// the object it points to.
const DialogTemplate* FindDialogTemplate(int id) {
  auto it = dialogs().find(id);
  return it == dialogs().end() ? nullptr : &it->second;
}
std::vector<int> DialogTemplateIds() {
  std::vector<int> out;
  for (const auto& [id, t] : dialogs()) out.push_back(id);
  return out;
}
void RegisterMenuTemplate(MenuTemplate t) { menus()[t.id] = std::move(t); }
std::vector<int> MenuTemplateIds() {
  std::vector<int> ids;
  for (const auto& [id, t] : menus()) ids.push_back(id);
  return ids;
}

const MenuTemplate* FindMenuTemplate(int id) {
  auto it = menus().find(id);
  return it == menus().end() ? nullptr : &it->second;
}

void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items, const AcceleratorTable* accel,
               const std::function<void(UINT)>& onCommand) {
  for (const MenuItem& item : items) {
    // Tested before the id, because a pop-up also has id 0. A pop-up without children therefore
    // comes out as a separator.
    if (!item.children.empty()) {
      QMenu* sub = menu->addMenu(WToQt(item.text));
      sub->menuAction()->setProperty("i18nText", WToQt(item.text));
      BuildMenu(sub, item.children, accel, onCommand);
      continue;
    }
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QString text = WToQt(item.text);
    const WString keys = accel ? accel->KeyText(static_cast<WORD>(item.id)) : WString();
    // Qt shows what follows the tab in the shortcut column, as in "&Open\tCtrl+O". No shortcut is
    // set on the action, so this is display only.
    if (!keys.empty()) text += "\t" + WToQt(keys);
    QAction* a = menu->addAction(text);
    a->setProperty("cmdId", item.id);
    a->setProperty("i18nText", text);
    const UINT id = item.id;
    QObject::connect(a, &QAction::triggered, a, [onCommand, id] {
      if (onCommand) onCommand(id);
    });
  }
}

void BuildMenuBar(QMenuBar* bar, const MenuTemplate& t, const AcceleratorTable* accel,
                  const std::function<void(UINT)>& onCommand) {
  // Without this a second call would append the pop-ups after the existing ones.
  bar->clear();
  for (const MenuItem& popup : t.popups) {
    QMenu* m = bar->addMenu(WToQt(popup.text));
    m->menuAction()->setProperty("i18nText", WToQt(popup.text));
    BuildMenu(m, popup.children, accel, onCommand);
  }
}
