// The fixture of tests that build the main window: no libraries bound, the text map in place, and the
// settings store empty before and after, so that no test sees what another stored.
#pragma once

#include <gtest/gtest.h>

#include <QSettings>

#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lib = nullptr;
    clearSettings();
  }
  void TearDown() override { clearSettings(); }
  static void clearSettings() { QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).clear(); }
  MapLoader ml;
};
