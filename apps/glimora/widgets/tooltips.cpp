/*
 * Fills tool bars with buttons and combo boxes by command id and works out their tool tips.
 * LoadButtons and AddCombo record the actions in maps; RefreshToolTips then walks these and asks
 * ToolTipOf for each text, which prefers the process-wide table to the button's own text. AddCombo
 * sets no tip itself, so it shows one only after the next refresh.
 */
#include "widgets/tooltips.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>

namespace {
std::map<UINT, WString>& table() {
  static std::map<UINT, WString> t;
  return t;
}
}  // namespace

bool ToolTipTextMap::Add(UINT id, WStringView text) { return table().emplace(id, WString(text)).second; }
// The pointer survives later additions but not Clear.
const WString* ToolTipTextMap::Find(UINT id) {
  auto it = table().find(id);
  return it == table().end() ? nullptr : &it->second;
}
void ToolTipTextMap::Clear() { table().clear(); }

// "Save && &Close...\tCtrl+S" becomes "Save & Close": a doubled & yields one, a single & is
// dropped, the tab ends the text, and trailing dots and spaces go last.
WString PlainButtonText(WStringView text) {
  WString out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\t') break;
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
  return out;
}

CMFCToolBarEx::CMFCToolBarEx(int id, const QString& title, QWidget* parent) : QtWnd<QToolBar>(title, parent) {
  SetDlgCtrlID(id);
  // QMainWindow recognises tool bars by object name when it saves and restores its state, so ids
  // should differ between bars.
  setObjectName(QString("toolbar%1").arg(id));
}

void CMFCToolBarEx::LoadButtons(const std::vector<ToolbarButton>& buttons, const std::function<void(UINT)>& onCommand) {
  for (const ToolbarButton& b : buttons) {
    if (b.id == 0) {
      addSeparator();
      continue;
    }
    QIcon icon = b.icon.startsWith(':') || b.icon.startsWith('/') ? QIcon(b.icon) : QIcon::fromTheme(b.icon);
    QAction* a = addAction(icon, WToQt(PlainButtonText(b.text)));
    a->setProperty("cmdId", b.id);
    const UINT id = b.id;
    connect(a, &QAction::triggered, this, [onCommand, id] {
      if (onCommand) onCommand(id);
    });
    actions_[b.id] = a;
    texts_[b.id] = b.text;
  }
  RefreshToolTips();
}

QComboBox* CMFCToolBarEx::AddCombo(UINT id, int width, CWnd* notify, bool editable) {
  auto* c = new QComboBox(this);
  c->setEditable(editable);
  c->setMinimumWidth(width);
  SetControlId(c, static_cast<int>(id));
  QAction* a = addWidget(c);
  a->setProperty("cmdId", id);
  HWND target = notify ? notify->m_hWnd : nullptr;
  // The handle is kept and tested at each choice, as the target may be gone by then. activated
  // fires for the user's choices only, not for setCurrentIndex.
  connect(c, qOverload<int>(&QComboBox::activated), this, [target, id] {
    if (IsWindow(target)) ::SendMessage(target, WM_COMMAND, MAKEWPARAM(id, 9 /* CBN_SELENDOK */), 0);  // forwards
  });
  combos_[id] = c;
  actions_[id] = a;
  return c;
}

QAction* CMFCToolBarEx::ButtonAction(UINT id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

QComboBox* CMFCToolBarEx::Combo(UINT id) const {
  auto it = combos_.find(id);
  return it == combos_.end() ? nullptr : it->second;
}

QString CMFCToolBarEx::ToolTipOf(UINT id) const {
  if (const WString* t = ToolTipTextMap::Find(id)) return WToQt(*t);
  auto it = texts_.find(id);
  return it == texts_.end() ? QString() : WToQt(PlainButtonText(it->second));
}

void CMFCToolBarEx::RefreshToolTips() {
  for (auto& [id, a] : actions_) {
    a->setToolTip(ToolTipOf(id));
    // The mouse rests on the combo box itself, so the tip on its action would not be enough.
    if (Combo(id)) Combo(id)->setToolTip(ToolTipOf(id));
  }
}
