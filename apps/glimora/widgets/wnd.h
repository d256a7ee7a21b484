// Windows on widgets: QtWnd<QWidgetClass> is a widget that is also a window object, so that it has a
// handle, a message map and command routing, and its display operations act on the widget. Controls of
// dialogs stay plain widgets, found by their control id (the "ctrlId" property).
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/cmdtarget.h"

// The window object of a widget (set by QtWnd), or null.
CWnd* WndOfWidget(const QWidget* w);
// The nearest window object at or above the widget.
CWnd* WndAtOrAbove(const QWidget* w);
// The widget of a window object made by QtWnd, or null.
QWidget* WidgetOfWnd(const CWnd* w);

namespace wnd_internal {
void Bind(QWidget* widget, CWnd* wnd);
void Unbind(CWnd* wnd);
}  // namespace wnd_internal

template <typename QBase>
class QtWnd : public QBase, public CWnd {
 public:
  template <typename... Args>
  explicit QtWnd(Args&&... args) : QBase(std::forward<Args>(args)...) {
    wnd_internal::Bind(this, this);
    AdoptParent();
  }
  ~QtWnd() override { wnd_internal::Unbind(this); }

  QWidget* Widget() { return this; }
  // Takes the window object above the widget as the parent window (after a reparent).
  void AdoptParent() {
    QWidget* p = QBase::parentWidget();
    SetParentWnd(p ? WndAtOrAbove(p) : nullptr);
  }

  void SetWindowText(WStringView text) override { QBase::setWindowTitle(WToQt(text)); }
  WString GetWindowText() const override { return QtToW(QBase::windowTitle()); }
  void ShowWindow(int show) override {
    if (show == 0) QBase::hide();
    else if (show == 3) QBase::showMaximized();
    else QBase::show();
  }
  BOOL IsWindowVisible() const override { return QBase::isVisible() ? TRUE : FALSE; }
  void EnableWindow(BOOL enable) override { QBase::setEnabled(enable != FALSE); }
  BOOL IsWindowEnabled() const override { return QBase::isEnabled() ? TRUE : FALSE; }
  void Invalidate(BOOL erase = TRUE) override {
    CWnd::Invalidate(erase);
    QBase::update();
  }
  void UpdateWindow() override { QBase::repaint(); }
  RECT GetClientRect() const override {
    const QRect r = QBase::rect();
    return RECT{0, 0, r.width(), r.height()};
  }
  void SetFocus() override { QBase::setFocus(); }
  POINT ClientToScreen(POINT p) const override {
    const QPoint g = QBase::mapToGlobal(QPoint(p.x, p.y));
    return POINT{g.x(), g.y()};
  }
  BOOL DestroyWindow() override {
    const BOOL r = CWnd::DestroyWindow();
    QBase::hide();
    QBase::deleteLater();
    return r;
  }
};

// A control of a dialog by its id, with the window operations the code written for dialogs uses.
class DlgItem {
 public:
  explicit DlgItem(QWidget* w = nullptr) : w_(w) {}
  explicit operator bool() const { return w_ != nullptr; }
  QWidget* widget() const { return w_; }
  void EnableWindow(BOOL on) const;
  BOOL IsWindowEnabled() const;
  void ShowWindow(int show) const;
  BOOL IsWindowVisible() const;
  void SetWindowText(WStringView text) const;
  WString GetWindowText() const;
  void SetFocus() const;

 private:
  QPointer<QWidget> w_;
};

// The control with that id below the widget (the first in creation order), or null.
QWidget* FindControl(const QWidget* root, int id);
void SetControlId(QWidget* w, int id);
int ControlId(const QWidget* w);

// Reads the screen's logical resolution into the DPI the sizes are scaled by (platform/dpi.h).
void InitScreenDpi();
