// The trigger option sheet of the live frame: what happens with triggered images (the options page), the
// exposure sequencer, and the camera's IO lines and UART when it has them.
#pragma once

#include <memory>

#include "capture/io_pages.h"
#include "capture/sequencer_page.h"

class CScopeApp;

constexpr int kDlgSequenceOptions = 1611;
void RegisterTriggerSheet();

// The triggered images: shown in the video window (0), in a new window (1) or saved to disk (2), and where
// and under which names they are saved.
class CSequenceOptionsPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CSequenceOptionsPage)
 public:
  CSequenceOptionsPage(CScopeApp& app, int captureFormat);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void UpdateSample();
  void EnableControls();
  int handling = 0;
  std::vector<WString> fileTypes;

 private:
  void OnHandling(int h);
  CScopeApp& app_;
  bool raw_;
  bool initialised_ = false;
  WString folder_, prefix_, fileType_;
  int nameFormat_ = 4, scheme_ = 0;
};

struct TriggerSheetInput {
  int captureFormat = 0;
  IPylvex* camera = nullptr;
  int ioLines = 0;
  bool sequencerSupported = false;
  int* sequencerMode = nullptr;
  SequencerRecord* record = nullptr;
  WString model;
  bool* uartEnable = nullptr;
  uint8_t* uartBaud = nullptr;
  bool* uartLineMode = nullptr;
};

// The pages are made before the sheet and go after it.
struct TriggerSheetPages {
  TriggerSheetPages(CScopeApp& app, const TriggerSheetInput& in);
  std::unique_ptr<CSequenceOptionsPage> options;
  std::unique_ptr<CSequencerPage> sequencer;
  std::unique_ptr<CIoControlPage> io;          // only with IO lines
  std::unique_ptr<CIoAdvancedPage> advanced;   // only with the camera's sequencer
};

class CTriggerSheet : public TriggerSheetPages, public CPropertySheet {
 public:
  // The start page is "IoControl"/"Page", within 0..1.
  CTriggerSheet(CScopeApp& app, const TriggerSheetInput& in, QWidget* parent = nullptr);
};
