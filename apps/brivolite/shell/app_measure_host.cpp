#include "app_measure_host.h"

#include "hv_view.h"
#include "main_window.h"
#include "map_loader.h"

bool AppMeasureHost::hasView() const { return g_mw && g_mw->currentView; }

double AppMeasureHost::viewScale() const { return hasView() ? g_mw->currentView->getScale() : 1.0; }

QString AppMeasureHost::text(const QString& key) const { return tr_key(key.toLatin1().constData()); }

QWidget* AppMeasureHost::dialogParent() const { return g_mw; }
