// What the measurement model asks of the application, answered from the main window: the current view's
// scale, the language map, the default pens and the window as the parent of its questions.
#pragma once

#if __has_include("measure_host.h")
#include "measure_host.h"

class AppMeasureHost : public MeasureHost {
 public:
  bool hasView() const override;
  double viewScale() const override;
  QString text(const QString& key) const override;
  QWidget* dialogParent() const override;
};
#define BRIVOLITE_HAVE_MEASURE_HOST 1
#else
class AppMeasureHost {};
#endif
