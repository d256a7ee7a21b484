/*
 * Answers the measurement model from the main window, read through g_mw on each call; without a
 * current view the scale falls back to 1.0.
 */
#include "app_measure_host.h"

#include "hv_view.h"
#include "hv_widgets.h"
#include "main_window.h"
#include "map_loader.h"

bool AppMeasureHost::hasView() const { return g_mw && g_mw->currentView; }

double AppMeasureHost::viewScale() const { return hasView() ? g_mw->currentView->getScale() : 1.0; }

QString AppMeasureHost::text(const QString& key) const { return tr_key(key.toLatin1().constData()); }

QWidget* AppMeasureHost::dialogParent() const { return g_mw; }

int AppMeasureHost::message(const QString& text, int buttons) {
  // The button mask is handed on untranslated, so both sets of codes must agree.
  static_assert(kMeasureMsgYes == kMsgYes && kMeasureMsgNo == kMsgNo && kMeasureMsgOk == kMsgOk &&
                kMeasureMsgCancel == kMsgCancel);
  // The first button offered is the default: Yes before No, OK before Cancel.
  int first = 0;
  // The earliest match wins: No with Cancel gives No.
  for (int code : {kMsgYes, kMsgOk, kMsgNo, kMsgCancel})
    if (!first && (buttons & code)) first = code;
  return int(HvMessageBox(g_mw, text, unsigned(buttons), unsigned(first)).display());
}
