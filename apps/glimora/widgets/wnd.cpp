/*
 * Links widgets and window objects in both directions and gives dialog controls window-style
 * operations. Bind stores the window object's address in a widget property and the widget in a
 * map, and Unbind removes both; the lookups read one or the other. DlgItem forwards to whichever
 * widget class it holds, and does nothing or returns an empty or FALSE result once that widget is
 * gone.
 */
#include "widgets/wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>

#include <unordered_map>

#include "platform/dpi.h"

namespace {
std::unordered_map<const CWnd*, QWidget*> g_widgets;  // user-interface thread only
constexpr const char* kWndProperty = "glWnd";
}  // namespace

namespace wnd_internal {
void Bind(QWidget* widget, CWnd* wnd) {
  // The number is the address of the CWnd part, which differs from the widget's own address in a
  // class that inherits both, so it may be cast back to CWnd* only.
  widget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
  g_widgets[wnd] = widget;
}
void Unbind(CWnd* wnd) {
  auto it = g_widgets.find(wnd);
  if (it == g_widgets.end()) return;
  // Setting an invalid QVariant removes the property. QtWnd calls this from its destructor, while
  // the widget part is still alive.
  it->second->setProperty(kWndProperty, QVariant());
  g_widgets.erase(it);
}
}  // namespace wnd_internal

CWnd* WndOfWidget(const QWidget* w) {
  if (!w) return nullptr;
  const QVariant v = w->property(kWndProperty);
  return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

CWnd* WndAtOrAbove(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (CWnd* c = WndOfWidget(w)) return c;
  return nullptr;
}

QWidget* WidgetOfWnd(const CWnd* w) {
  auto it = g_widgets.find(w);
  return it == g_widgets.end() ? nullptr : it->second;
}

void SetControlId(QWidget* w, int id) { w->setProperty("ctrlId", id); }
// A widget without an id reports 0, so FindControl with 0 matches the first such widget.
int ControlId(const QWidget* w) {
  const QVariant v = w ? w->property("ctrlId") : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(const QWidget* root, int id) {
  if (!root) return nullptr;
  // The search covers all depths below the root but not the root itself.
  for (QWidget* w : root->findChildren<QWidget*>())
    if (ControlId(w) == id) return w;
  return nullptr;
}

void DlgItem::EnableWindow(BOOL on) const {
  if (QWidget* w = w_.data()) w->setEnabled(on != FALSE);
}
BOOL DlgItem::IsWindowEnabled() const {
  QWidget* w = w_.data();
  return w && w->isEnabled() ? TRUE : FALSE;
}
void DlgItem::ShowWindow(int show) const {
  if (QWidget* w = w_.data()) w->setVisible(show != 0);
}
BOOL DlgItem::IsWindowVisible() const {
  // Qt counts a widget as visible only if its ancestors are too, so this is FALSE for controls of
  // a dialog not yet shown.
  QWidget* w = w_.data();
  return w && w->isVisible() ? TRUE : FALSE;
}
void DlgItem::SetFocus() const {
  if (QWidget* w = w_.data()) w->setFocus();
}

void DlgItem::SetWindowText(WStringView text) const {
  QWidget* w = w_.data();
  if (!w) return;
  const QString t = WToQt(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(t);
  else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // A text missing from a fixed list gives index -1, which clears the selection.
    if (c->isEditable()) c->setEditText(t);
    else c->setCurrentIndex(c->findText(t));
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(t.toInt());
  else w->setWindowTitle(t);
}

// A spin box's text includes its prefix and suffix, so it may not convert back to a number.
WString DlgItem::GetWindowText() const {
  QWidget* w = w_.data();
  if (!w) return {};
  QString t;
  if (auto* e = qobject_cast<QLineEdit*>(w)) t = e->text();
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) t = p->toPlainText();
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) t = b->text();
  else if (auto* l = qobject_cast<QLabel*>(w)) t = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(w)) t = g->title();
  else if (auto* c = qobject_cast<QComboBox*>(w)) t = c->currentText();
  else if (auto* s = qobject_cast<QSpinBox*>(w)) t = s->text();
  else t = w->windowTitle();
  return QtToW(t);
}

void InitScreenDpi() {
  if (!QGuiApplication::instance()) return;
  // Needs the application object; without one, or without a screen, the DPI stays as it was.
  // Adding 0.5 rounds to nearest: 95.6 becomes 96.
  if (QScreen* s = QGuiApplication::primaryScreen())
    SetScreenDpi(static_cast<int>(s->logicalDotsPerInchX() + 0.5), static_cast<int>(s->logicalDotsPerInchY() + 0.5));
}
