/*
 * Carries Windows-style command and input handling on top of Qt. One half asks a command route for
 * the state of each action and copies the answer onto the QAction, either directly or whenever a
 * menu opens. The other half is a single application-wide event filter, kept in a file-level
 * pointer from Install to Uninstall, which turns Qt key and mouse events into messages. Each
 * message goes first to the pre-translate callback and then, for key presses, to the accelerator
 * callback; if either claims it, the widget never gets the event. Target and SkipAccelerators read
 * and write the filter's state, so they have meaning only while a callback runs.
 */
#include "widgets/cmdui.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "widgets/wnd.h"

// An action without the "cmdId" property is left untouched. Visibility, check mark and text change
// only when the handler set them, so an unset one keeps its value from the last pass.
void UpdateActionFromRoute(QAction* action, CCmdTarget& route) {
  const QVariant id = action->property("cmdId");
  if (!id.isValid()) return;
  CCmdUI ui(id.toUInt());
  const bool handled = route.OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui);
  action->setEnabled(handled && ui.enabled.value_or(true));
  if (ui.visible) action->setVisible(*ui.visible);
  if (ui.checked) {
    // Must come before setChecked, which has no effect on an action that is not checkable. Any
    // non-zero check state shows as checked.
    action->setCheckable(true);
    action->setChecked(*ui.checked != 0);
  }
  if (ui.text) {
    const QString old = action->text();
    const int tab = old.indexOf('\t');
    // The part after a tab is the shortcut column and survives a new title: "Open\tCtrl+O"
    // retitled "Open image" becomes "Open image\tCtrl+O". An empty title, or one that brings its
    // own tab, is taken as it is.
    action->setText(WToQt(*ui.text) + (tab >= 0 && !ui.text->empty() && ui.text->find(u'\t') == WString::npos ? old.mid(tab) : QString()));
  }
}

void UpdateMenuOnShow(QMenu* menu, std::function<CCmdTarget*()> route) {
  // The route is asked for at each opening, so the target may change between two openings; a null
  // one leaves the menu as it was. With the menu as context, the connection ends with it.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, route] {
    CCmdTarget* r = route ? route() : nullptr;
    if (!r) return;
    for (QAction* a : menu->actions())
      if (!a->menu()) UpdateActionFromRoute(a, *r);
  });
  // Only sub-menus present at this call are connected. Each then updates itself when it opens,
  // which is why the loop above passes over them.
  for (QAction* a : menu->actions())
    if (a->menu()) UpdateMenuOnShow(a->menu(), route);
}

WORD VirtualKeyOf(int k) {
  // Qt's codes for these letters and digits are the ASCII ones, which are also the Windows virtual
  // keys.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<WORD>(k);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<WORD>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Minus: return 0xBD;
    // With 0 the message still goes out, but the filter asks no accelerator.
    default: return 0;
  }
}

BYTE AccelModifiersOf(unsigned m) {
  BYTE f = 0;
  if (m & Qt::ShiftModifier) f |= FSHIFT;
  if (m & Qt::ControlModifier) f |= FCONTROL;
  if (m & Qt::AltModifier) f |= FALT;
  return f;
}

UINT MouseKeyFlagsOf(unsigned buttons, unsigned modifiers) {
  UINT f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) f |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

namespace {

UINT mouseMessage(QEvent::Type t, Qt::MouseButton b) {
  const bool left = b == Qt::LeftButton, right = b == Qt::RightButton;
  switch (t) {
    case QEvent::MouseMove: return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
    default: return 0;
  }
}

class Filter final : public QObject {
 public:
  InputRouter::PreTranslate pre;
  InputRouter::Accelerate accel;
  // An unaccepted key event travels up to the parents as the same object: seen once only. Mouse events do
  // so as copies that are not spontaneous. The next key event may be made at the same address, and the
  // widget that took the last one may be gone by then (a dialog closed): its time stamp and the focus tell a
  // new event from a travelling one, and the receiver is watched.
  const QEvent* lastKey = nullptr;
  ulong lastKeyTime = 0;
  QPointer<QWidget> lastKeyReceiver;
  QPointer<QWidget> target;
  bool skipAccel = false;

  // True when this is the last key event on its way up from its first receiver: same address, same
  // time stamp, receiver still alive, and `w` an unfocused ancestor of it. If `w` has the focus,
  // the key counts as new even when address and time match.
  bool travelling(const QKeyEvent* k, QWidget* w) const {
    QWidget* first = lastKeyReceiver.data();
    return k == lastKey && k->timestamp() == lastKeyTime && first && first != w && w != QApplication::focusWidget() &&
           w->isAncestorOf(first);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    const bool mouse = t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
                       t == QEvent::MouseButtonDblClick || t == QEvent::Wheel;
    const bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease;
    // Qt also delivers input to window objects that are not widgets; the check keeps those out and
    // makes the cast below valid.
    if ((!mouse && !key) || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (mouse && !e->spontaneous()) return false;
    if (key) {
      const auto* k = static_cast<const QKeyEvent*>(e);
      if (travelling(k, w)) return false;
      // The address is kept for comparison only and never read through, since the event is gone
      // once its delivery ends.
      lastKey = e;
      lastKeyTime = k->timestamp();
      lastKeyReceiver = w;
    }
    MSG m;
    CWnd* wnd = WndAtOrAbove(w);
    m.hwnd = wnd ? wnd->m_hWnd : nullptr;
    if (key) {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool alt = k->modifiers() & Qt::AltModifier;
      m.message = t == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      m.wParam = VirtualKeyOf(k->key());
    } else if (t == QEvent::Wheel) {
      m.message = WM_MOUSEWHEEL;
    } else {
      auto* me = static_cast<QMouseEvent*>(e);
      m.message = mouseMessage(t, me->button());
      m.wParam = MouseKeyFlagsOf(me->buttons(), me->modifiers());
      m.lParam = MAKELPARAM(static_cast<unsigned>(me->pos().x()), static_cast<unsigned>(me->pos().y()));
    }
    // A callback may open a dialog whose own event loop runs this filter again, so the outer
    // target is put back at the end.
    QPointer<QWidget> previous = target;
    target = w;
    // Cleared for each event, so a call to SkipAccelerators affects just the key being filtered.
    skipAccel = false;
    BOOL swallow = pre ? pre(m) : FALSE;
    // The accelerators come second because the pre-translate callback may swallow the key or ask
    // to skip them.
    if (!swallow && key && t == QEvent::KeyPress && !skipAccel && accel) {
      auto* k = static_cast<QKeyEvent*>(e);
      const WORD vk = VirtualKeyOf(k->key());
      if (vk && accel(vk, AccelModifiersOf(k->modifiers()), w)) swallow = TRUE;
    }
    target = previous;
    return swallow != FALSE;
  }
};

Filter* g_filter = nullptr;

}  // namespace

// A repeated call replaces the callbacks and keeps the one filter, so no event is routed twice.
// The QApplication must exist already.
void InputRouter::Install(PreTranslate pre, Accelerate accel) {
  if (!g_filter) {
    g_filter = new Filter();
    qApp->installEventFilter(g_filter);
  }
  g_filter->pre = std::move(pre);
  g_filter->accel = std::move(accel);
}

// Deletes the filter with its callbacks, so it must not be called from inside one of them.
void InputRouter::Uninstall() {
  if (!g_filter) return;
  qApp->removeEventFilter(g_filter);
  delete g_filter;
  g_filter = nullptr;
}

QWidget* InputRouter::Target() { return g_filter ? g_filter->target.data() : nullptr; }
void InputRouter::SkipAccelerators() {
  if (g_filter) g_filter->skipAccel = true;
}
