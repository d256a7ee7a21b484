// The exposure-time and gain entry dialogs of the camera dialogs: 135 (milliseconds, for maxima up to
// 60 s), 1378 (minutes, seconds, milliseconds and microseconds, for longer maxima), 1694 (gain).
#pragma once

#include <cstdint>

#include "widgets/dialog.h"

// Their templates, once at start-up.
void RegisterExposureDialogs();

constexpr int kDlgExposureTime = 135, kDlgExposureTimeMin = 1378, kDlgGain = 1694;

class CExposureTimeDlg : public CDialog {
 public:
  // Times in microseconds; OK leaves the entered one in `time`.
  CExposureTimeDlg(uint32_t minimum, uint32_t maximum, uint32_t current, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  uint32_t minimum, maximum, time;
};

class CExposureTimeMinDlg : public CDialog {
 public:
  CExposureTimeMinDlg(uint32_t minimum, uint32_t maximum, uint32_t current, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  uint32_t minimum, maximum, time;
};

class CGainDlg : public CDialog {
 public:
  CGainDlg(uint16_t minimum, uint16_t maximum, uint16_t current, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  uint16_t minimum, maximum, gain;
};

// The entry dialog that fits the maximum (135 up to 60 s, else 1378); true with the time on OK.
bool AskExposureTime(uint32_t minimum, uint32_t maximum, uint32_t& time, QWidget* parent = nullptr);
