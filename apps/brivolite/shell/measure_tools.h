// The measurement tools the main window builds in: tool bar, table, settings pages and calibration dialogs.
#pragma once

#include "calibration_dialogs.h"
#include "measure_bar.h"
#include "measure_table.h"
#include "settings_pages.h"
#include "vocabulary.h"
