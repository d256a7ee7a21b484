// What the walks under Xvfb do as a user does: find a command in the menu bar, work a modal dialog once it
// is up, click, drag, and drag a slider's handle with the mouse.
#pragma once

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <functional>

#include "platform/win32.h"

namespace glimora_shot {

// The menu bar's action of a command (any depth), and the pop-up it sits in.
inline QAction* MenuAction(QMenuBar* bar, UINT id, QMenu** popup = nullptr) {
  std::function<QAction*(QMenu*)> in = [&](QMenu* m) -> QAction* {
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        if (QAction* f = in(a->menu())) return f;
      } else if (a->property("cmdId").toUInt() == id) {
        if (popup) *popup = m;
        return a;
      }
    }
    return nullptr;
  };
  for (QAction* a : bar->actions())
    if (a->menu())
      if (QAction* f = in(a->menu())) return f;
  return nullptr;
}

// Once a modal window of type W is up (polled; a minute at most), hands it to `act`.
template <typename W>
void WhenModal(std::function<void(W&)> act) {
  auto* timer = new QTimer(qApp);
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, elapsed, act] {
    auto* w = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (!w && elapsed->elapsed() < 60000) return;
    timer->stop();
    timer->deleteLater();
    delete elapsed;
    if (w) act(*w);
  });
  timer->start(50);
}

// One mouse event at `at`, sent to the widget and handled.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

// A left click at `at`, with these keys held.
inline void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

// A press at `from`, moves in steps with the left button held, and the release at `to`, sent to the widget.
inline void DragWith(QWidget* w, QPoint from, QPoint to) {
  auto send = [w](QEvent::Type t, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(t, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 8; ++i) send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

// Takes the slider's handle with the mouse, drags it to `fraction` of its groove and lets it go.
inline void DragSlider(QSlider* s, double fraction) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = opt.sliderValue = s->value();
  const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
  const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
  DragWith(s, handle.center(), QPoint(groove.left() + static_cast<int>(groove.width() * fraction), handle.center().y()));
}

}  // namespace glimora_shot
