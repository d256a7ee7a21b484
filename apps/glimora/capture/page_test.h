// The fixture of the capture pages' tests: an application with its profile in memory, the message boxes
// answered and recorded, and the page templates registered.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "capture/auto_wizard.h"
#include "capture/batch_dialogs.h"
#include "capture/io_pages.h"
#include "capture/record_pages.h"
#include "capture/save_pages.h"
#include "capture/sequencer_page.h"
#include "capture/trigger_sheet.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "widgets/msgbox.h"

class CapturePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    app.SetRegistryKey(u"Glimora");
    RegisterBatchDialogs();
    RegisterAutoWizard();
    RegisterSequencerPage();
    RegisterIoPages();
    RegisterTriggerSheet();
    RegisterRecordPages();
    RegisterSavePages();
  }
  void TearDown() override { SetSheetAnswerer(nullptr); }
  // The text of the last box shown (the key's word: no language is loaded).
  std::string LastBox() const { return boxes.boxes.shown.empty() ? "" : WToUtf8(boxes.boxes.shown.back().text); }
  CScopeApp app;
  ScopedMessageBoxes boxes;
};
