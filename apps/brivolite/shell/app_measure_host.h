// What the measurement model asks of the application, answered from the main window: the current view's
// scale, the language map, the default pens, its message box and the window as the parent of its questions.
#pragma once

#include "measure_host.h"

class AppMeasureHost : public MeasureHost {
 public:
  bool hasView() const override;
  double viewScale() const override;
  QString text(const QString& key) const override;
  QWidget* dialogParent() const override;
  // The application's message box, its codes being the model's.
  int message(const QString& text, int buttons) override;
};
