// What the composition tests and walks share: the event pump, modal dialogs left to run to their end, and a
// painted scene with enough detail for registration to find.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/message.h"
#include "widgets/dialog.h"
#include "widgets/propsheet.h"

namespace compose {

inline void PumpEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  MessageQueue::Instance().Pump();
}

// Every modal dialog runs, the events pumped, until it ends by itself or `ms` milliseconds have passed.
inline void RunDialogsToTheirEnd(int ms) {
  SetModalAnswerer([ms](CDialog& d) -> INT_PTR {
    for (int i = 0; i < ms && !d.Ended(); ++i) {
      PumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return d.ResultCode();
  });
}

// `blobs` blobs and lines of pseudo-random colours over a diagonal shading, the same for the same arguments.
inline QImage PaintedScene(int width, int height, int blobs) {
  QImage scene(width, height, QImage::Format_RGB888);
  QPainter g(&scene);
  QLinearGradient shade(0, 0, width, height);
  shade.setColorAt(0, QColor(60, 90, 120));
  shade.setColorAt(1, QColor(200, 170, 110));
  g.fillRect(scene.rect(), shade);
  g.setRenderHint(QPainter::Antialiasing);
  uint32_t r = 12345;
  const auto next = [&](int n) {
    r = r * 1664525u + 1013904223u;
    return static_cast<int>((r >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < blobs; ++i) {
    const QColor c(next(256), next(256), next(256));
    const int x = next(width), y = next(height), d = 4 + next(40);
    if (i % 3 == 0) {
      g.setPen(QPen(c, 1 + next(3)));
      g.drawLine(x, y, x + next(80) - 40, y + next(80) - 40);
    } else {
      g.setPen(Qt::NoPen);
      g.setBrush(c);
      g.drawEllipse(x, y, d, d);
    }
  }
  g.end();
  return scene;
}

// Where a keyboard user's key lands in a wizard: with `inPage`, the first control of the active page that
// takes the focus (as after a click into it); otherwise the sheet's own focus (a button after a press).
inline QWidget* FocusInPage(CPropertySheet& sheet, bool inPage) {
  if (inPage)
    if (CPropertyPage* page = sheet.GetActivePage())
      for (QWidget* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled()) {
          w->setFocus();
          return w;
        }
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus : &sheet;
}

}  // namespace compose
