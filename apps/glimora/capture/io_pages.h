// The IO pages of the trigger sheet: line by line the direction, input, output, counter and PWM settings of
// the open native camera's IO lines, and the advanced page with the software-trigger mix and the UART.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "widgets/propsheet.h"

class CScopeApp;
struct IPylvex;

constexpr int kDlgIoControl = 174, kDlgIoAdvanced = 1691;
void RegisterIoPages();

// The camera's IO calls: IoControl (a result below 0 fails; reads fill out) and the UART.
struct IoPort {
  std::function<int(unsigned line, unsigned type, int value, int* out)> io;
  std::function<int(const uint8_t* data, int length)> uartWrite;
  std::function<int(uint8_t* buffer, int length)> uartRead;  // bytes read or an error code
};
IoPort IoPortOf(CScopeApp& app, IPylvex* camera);

class CIoControlPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CIoControlPage)
 public:
  CIoControlPage(IoPort port, int lineCount);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  // The selected line's direction as the page sees it: line 0 in, line 1 out, lines 2 and 3 by the mode.
  bool IsInputLine() const;
  void UpdateControls(bool input, int outputMode);
  void SelectLine(int line);

 private:
  void OnLineSelect();
  void OnGpioMode();
  void OnOutputMode();
  void OnReset() override;
  std::optional<int> readField(int id, int lo, int hi, bool& failed);
  IoPort port_;
  int lines_;
};

class CIoAdvancedPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CIoAdvancedPage)
 public:
  // The UART settings belong to the live frame; the trigger mix to the application.
  CIoAdvancedPage(CScopeApp& app, IoPort port, bool& uartEnable, uint8_t& baudRate, bool& lineMode);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnEnable();
  void OnBaudRate();
  void OnLineMode();
  void OnSend();
  void OnReceive();

 private:
  void enableUartControls();
  CScopeApp& app_;
  IoPort port_;
  bool& enable_;
  uint8_t& baud_;
  bool& lineMode_;
  bool ready_ = false;  // the combos are filled: a selection from here on is the user's
};
