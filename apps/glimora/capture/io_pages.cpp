/*
 * Builds the two IO pages of the trigger sheet and carries their values to and from the camera
 * through an IoPort, a set of functions that a test can replace. The IO control page reads a
 * line's settings when the line is selected and writes them back on apply, after checking the
 * typed numbers. The advanced page works differently: its UART settings go to the profile and the
 * camera as soon as they are changed, and only the software-trigger mix waits for apply. In the IO
 * calls a setting is written with the number that follows its read number, for example 11 to read
 * the debouncer and 12 to write it.
 */
#include "capture/io_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "brivo/pylvex.hpp"
#include "capture/capture_files.h"
#include "capture/live_texts.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

// These ids tie the templates, the message maps and the handlers together, and the page tests use
// the same numbers directly, so a changed id has to be changed there too.
constexpr int kLine = 1615, kGpio = 1608, kFormat = 1609, kDebounce = 1614, kActivation = 1612, kInverter = 1610,
              kCounterSource = 1616, kCounterValue = 1618, kOutputMode = 1619, kTriggerDelay = 1624,
              kStrobeMode = 1621, kStrobeDelay = 1622, kStrobeDuration = 1613, kUserValue = 1620, kPwmSource = 1617,
              kReset = 1623;
constexpr int kMix = 1059, kUartOn = 1172, kBaud = 1143, kLineMode = 1147, kTx = 1041, kSend = 1101, kRx = 1050,
              kRecv = 1131;

QComboBox* Combo(const CDialog& d, int id) { return d.ControlAs<QComboBox>(id); }
// A missing combo counts as index 0, while a combo with nothing selected gives Qt's -1.
int Selected(const CDialog& d, int id) {
  const QComboBox* c = Combo(d, id);
  return c ? c->currentIndex() : 0;
}
void Select(CDialog& d, int id, int index) {
  if (QComboBox* c = Combo(d, id)) c->setCurrentIndex(index);
}
// Items are appended, so a second call for the same combo extends its list; the line list relies
// on this for its fourth entry.
void Fill(CDialog& d, int id, std::initializer_list<const char*> keys) {
  if (QComboBox* c = Combo(d, id))
    for (const char* k : keys) c->addItem(WToQt(CaptureKeyText(k)));
}

}  // namespace

void RegisterIoPages() {
  RegisterDialogTemplate({kDlgIoControl, "IDD_IOCONTROL", u"IO Control", [](DialogBuilder& b) {
                            // The rows in their order: a combo, an edit, or the read-only format text.
                            enum Kind { kCombo, kEdit, kText };
                            const struct {
                              const char16_t* label;
                              Kind kind;
                              int id;
                            } rows[] = {{u"Line Select:", kCombo, kLine},         {u"GPIO Mode:", kCombo, kGpio},
                                        {u"Format:", kText, kFormat},             {u"Debouncer Time:", kEdit, kDebounce},
                                        {u"Input Activation:", kCombo, kActivation}, {u"Output Inverter:", kCombo, kInverter},
                                        {u"Counter Source:", kCombo, kCounterSource}, {u"Counter Value:", kEdit, kCounterValue},
                                        {u"Output Mode:", kCombo, kOutputMode},   {u"Trigger Delay:", kEdit, kTriggerDelay},
                                        {u"Strobe Delay Mode:", kCombo, kStrobeMode}, {u"Strobe Delay Time:", kEdit, kStrobeDelay},
                                        {u"Strobe Duration:", kEdit, kStrobeDuration}, {u"User Value:", kEdit, kUserValue},
                                        {u"PWM Source:", kCombo, kPwmSource}};
                            for (const auto& r : rows) {
                              QWidget* w = r.kind == kCombo ? static_cast<QWidget*>(b.Combo(r.id))
                                                            : static_cast<QWidget*>(b.Edit(r.id, r.kind == kText));
                              b.Field(r.label, w);
                            }
                            b.Field(u"Counter Reset:", b.Button(kReset, u"Reset"));
                          }});
  RegisterDialogTemplate({kDlgIoAdvanced, "IDD_IOADVANCED", u"Advanced", [](DialogBuilder& b) {
                            b.Check(kMix, u"Always enable software trigger");
                            b.BeginGroup(0, u"UART");
                            b.Check(kUartOn, u"Enable");
                            b.Field(u"Baud Rate:", b.Combo(kBaud));
                            b.Field(u"Line Mode:", b.Combo(kLineMode));
                            b.BeginRow();
                            b.Field(u"Tx:", b.Edit(kTx));
                            b.Button(kSend, u"Send");
                            b.EndRow();
                            b.BeginRow();
                            b.Field(u"Rx:", b.Edit(kRx, true));
                            b.Button(kRecv, u"Recv");
                            b.EndRow();
                            b.EndGroup();
                            b.Stretch();
                          }});
}

// The functions hold plain pointers to the camera and to the application's library table, so a
// port must not be used after either is gone. Without a camera all three functions stay empty, and
// the pages test for that before they call. A UART function that the library does not offer
// answers -1, like a failed call.
IoPort IoPortOf(CScopeApp& app, IPylvex* cam) {
  IoPort p;
  if (!cam) return p;
  p.io = [cam](unsigned line, unsigned type, int value, int* out) { return static_cast<int>(cam->IoControl(line, type, value, out)); };
  CameraLibrary* lib = &app.camera;
  p.uartWrite = [lib, cam](const uint8_t* data, int n) {
    return lib->writeUart ? static_cast<int>(lib->writeUart(reinterpret_cast<HPylvex>(cam), data, n)) : -1;
  };
  p.uartRead = [lib, cam](uint8_t* buffer, int n) {
    return lib->readUart ? static_cast<int>(lib->readUart(reinterpret_cast<HPylvex>(cam), buffer, n)) : -1;
  };
  return p;
}

// ---- IO control ----

GL_MESSAGE_MAP(CIoControlPage, CPropertyPage, [](MessageMapOf<CIoControlPage>& m) {
  m.Notify(kLine, CBN_SELCHANGE, &CIoControlPage::OnLineSelect)
      .Notify(kGpio, CBN_SELCHANGE, &CIoControlPage::OnGpioMode)
      .Notify(kOutputMode, CBN_SELCHANGE, &CIoControlPage::OnOutputMode)
      .Command(kReset, &CIoControlPage::OnReset);
})

CIoControlPage::CIoControlPage(IoPort port, int lineCount)
    : CPropertyPage(kDlgIoControl, CaptureKeyText("ids_ioctrl")), port_(std::move(port)), lines_(lineCount) {}

BOOL CIoControlPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Fill(*this, kLine, {"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0"});
  // The combo's index is used as the line number, so the fourth line has to be appended after the
  // first three.
  if (lines_ > 3) Fill(*this, kLine, {"ids_ioctrlg1"});
  Fill(*this, kGpio, {"ids_ioctrlip", "ids_ioctrlop"});
  Fill(*this, kActivation, {"ids_ioctrlpo", "ids_ioctrlne"});
  Fill(*this, kInverter, {"ids_no", "ids_yes"});
  Fill(*this, kCounterSource, {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"});
  Fill(*this, kOutputMode, {"ids_ioctrlft", "ids_ioctrlea", "ids_ioctrlsb", "ids_ioctrluo"});
  Fill(*this, kStrobeMode, {"ids_ioctrlpd", "ids_ioctrldl"});
  // This is only a preset: SelectLine below replaces it when the camera reports a strobe mode.
  Select(*this, kStrobeMode, 1);
  Fill(*this, kPwmSource, {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"});
  SelectLine(0);
  int v = 0;
  if (port_.io && port_.io(0, 21, 0, &v) >= 0) SetDlgItemInt(kCounterValue, v);
  if (port_.io && port_.io(0, 29, 0, &v) >= 0) Select(*this, kPwmSource, v);
  if (port_.io && port_.io(0, 19, 0, &v) >= 0) Select(*this, kCounterSource, v);
  return TRUE;
}

// For the switchable lines the answer comes from the combo and not from the camera, so a direction
// that is chosen but not yet applied already counts.
bool CIoControlPage::IsInputLine() const {
  const int line = Selected(*this, kLine);
  if (line == 0) return true;
  if (line == 1) return false;
  return Selected(*this, kGpio) == 0;
}

// The strobe fields need an output in mode 2 and the user value an output in mode 3; the input
// fields need an input. The output mode combo itself is not handled here, so callers that change
// the direction must enable or disable it themselves.
void CIoControlPage::UpdateControls(bool input, int outputMode) {
  for (int id : {kStrobeMode, kStrobeDelay, kStrobeDuration}) GetDlgItem(id).EnableWindow(!input && outputMode == 2);
  GetDlgItem(kUserValue).EnableWindow(!input && outputMode == 3);
  for (int id : {kActivation, kDebounce, kTriggerDelay}) GetDlgItem(id).EnableWindow(input);
  GetDlgItem(kInverter).EnableWindow(!input);
}

void CIoControlPage::SelectLine(int line) {
  Select(*this, kLine, line);
  const unsigned l = static_cast<unsigned>(line);
  auto read = [&](unsigned type, int& v) { return port_.io && port_.io(l, type, 0, &v) >= 0; };
  int modes = 0, v = 0;
  // A failed read leaves modes at 0, which takes the else branch below: the line is shown as an
  // output and its direction cannot be changed.
  read(1, modes);
  bool input;
  // Bit 1 stands for input and bit 2 for output. With 3 the line can be switched, so its present
  // direction is read as well, 0 being input; with 1 it is a fixed input and with 2 a fixed
  // output.
  if ((modes & 3) == 3) {
    GetDlgItem(kGpio).EnableWindow(TRUE);
    int dir = 0;
    read(3, dir);
    Select(*this, kGpio, dir ? 1 : 0);
    input = dir == 0;
  } else {
    Select(*this, kGpio, (modes & 1) ? 0 : 1);
    GetDlgItem(kGpio).EnableWindow(FALSE);
    input = (modes & 1) != 0;
  }
  SetDlgItemText(kFormat, CaptureKeyText(line < 2 ? "ids_ioctrloc" : "ids_ioctrltt"));
  // Here and below, a setting that the camera does not report leaves its control as it was,
  // including a value shown for the line selected before.
  if (read(9, v)) Select(*this, kActivation, v);
  if (read(11, v)) SetDlgItemInt(kDebounce, v);
  if (read(15, v)) SetDlgItemInt(kTriggerDelay, v);
  if (read(7, v)) Select(*this, kInverter, v);
  int outputMode = 0;
  if (!read(31, outputMode)) outputMode = 0;
  Select(*this, kOutputMode, outputMode);
  if (read(33, v)) Select(*this, kStrobeMode, v);
  if (read(35, v)) SetDlgItemInt(kStrobeDelay, v);
  if (read(37, v)) SetDlgItemInt(kStrobeDuration, v);
  if (read(39, v)) SetDlgItemInt(kUserValue, v);
  GetDlgItem(kOutputMode).EnableWindow(!input);
  UpdateControls(input, outputMode);
  SetModified(TRUE);
}

void CIoControlPage::OnLineSelect() { SelectLine(Selected(*this, kLine)); }

void CIoControlPage::OnGpioMode() {
  UpdateControls(IsInputLine(), Selected(*this, kOutputMode));
  GetDlgItem(kOutputMode).EnableWindow(!IsInputLine());
  SetModified(TRUE);
}

void CIoControlPage::OnOutputMode() {
  UpdateControls(IsInputLine(), Selected(*this, kOutputMode));
  SetModified(TRUE);
}

void CIoControlPage::OnReset() {
  // The reset goes out at once and does not wait for apply.
  if (port_.io) port_.io(0, 24, 0, nullptr);
}

// An empty field and a bad one both return nullopt; only failed tells them apart. Empty means that
// the setting is left alone, while a bad field gets the focus and a message box. The flag is never
// cleared here, so the caller starts it at false. Both limits are compared as unsigned numbers and
// must not be negative; they are themselves allowed, so for 0 to 20000 the text 20000 passes and
// 20001 fails.
std::optional<int> CIoControlPage::readField(int id, int lo, int hi, bool& failed) {
  const WString t = Trim(GetDlgItemText(id));
  if (t.empty()) return std::nullopt;
  uint32_t v = 0;
  if (!ParseDialogUnsigned(t, v)) {
    GotoDlgCtrl(id);
    AfxMessageBox(CaptureKeyText("ids_inputv"), MB_OK | MB_ICONINFORMATION);
    failed = true;
    return std::nullopt;
  }
  if (v < static_cast<uint32_t>(lo) || v > static_cast<uint32_t>(hi)) {
    GotoDlgCtrl(id);
    AfxMessageBox(CaptureKeyText("ids_outofrange"), MB_OK | MB_ICONINFORMATION);
    failed = true;
    return std::nullopt;
  }
  return static_cast<int>(v);
}

BOOL CIoControlPage::OnApply() {
  if (!port_.io) return CPropertyPage::OnApply();
  const unsigned line = static_cast<unsigned>(Selected(*this, kLine));
  auto write = [&](unsigned l, unsigned type, int value) { port_.io(l, type, value, nullptr); };
  int modes = 0;
  port_.io(line, 1, 0, &modes);
  bool output;
  if ((modes & 3) == 3) {
    // A switchable line gets its direction first, since the settings that follow are chosen by it.
    const int dir = Selected(*this, kGpio) == 1 ? 1 : 0;
    write(line, 4, dir);
    output = dir == 1;
  } else {
    output = (modes & 2) != 0;
  }
  bool failed = false;
  if (!output) {
    write(line, 10, Selected(*this, kActivation) == 1 ? 1 : 0);
    if (auto v = readField(kDebounce, 0, 20000, failed)) write(line, 12, *v);
    if (failed) return FALSE;
    if (auto v = readField(kTriggerDelay, 0, 5000000, failed)) write(0, 16, *v);
    if (failed) return FALSE;
  } else {
    write(line, 8, Selected(*this, kInverter));
    const int mode = Selected(*this, kOutputMode);
    write(line, 32, mode);
    if (mode == 2) {
      if (auto v = readField(kStrobeDuration, 0, 5000000, failed)) write(0, 38, *v);
      if (failed) return FALSE;
      if (auto v = readField(kStrobeDelay, 0, 5000000, failed)) write(0, 36, *v);
      if (failed) return FALSE;
      write(0, 34, Selected(*this, kStrobeMode) == 1 ? 1 : 0);
    } else if (mode == 3) {
      if (auto v = readField(kUserValue, 0, 7, failed)) write(0, 40, *v);
      if (failed) return FALSE;
    }
  }
  if (auto v = readField(kCounterValue, 1, 1023, failed)) write(0, 22, *v);
  if (failed) return FALSE;
  write(line, 30, Selected(*this, kPwmSource));
  write(line, 20, Selected(*this, kCounterSource));
  // The open page is remembered only when every field has passed, because each failure returns
  // earlier.
  if (CPropertySheet* s = Sheet()) AfxGetApp()->WriteProfileInt(u"IoControl", u"Page", s->GetActiveIndex());
  return CPropertyPage::OnApply();
}

// ---- advanced ----

GL_MESSAGE_MAP(CIoAdvancedPage, CPropertyPage, [](MessageMapOf<CIoAdvancedPage>& m) {
  m.Command(kUartOn, &CIoAdvancedPage::OnEnable)
      .Notify(kBaud, CBN_SELCHANGE, &CIoAdvancedPage::OnBaudRate)
      .Notify(kLineMode, CBN_SELCHANGE, &CIoAdvancedPage::OnLineMode)
      .Command(kSend, &CIoAdvancedPage::OnSend)
      .Command(kRecv, &CIoAdvancedPage::OnReceive);
})

CIoAdvancedPage::CIoAdvancedPage(CScopeApp& app, IoPort port, bool& uartEnable, uint8_t& baudRate, bool& lineMode)
    : CPropertyPage(kDlgIoAdvanced, CaptureKeyText("ids_adv")), app_(app), port_(std::move(port)), enable_(uartEnable),
      baud_(baudRate), lineMode_(lineMode) {}

// This reads enable_ and not the check box, so OnEnable has to update the flag before it calls
// here. The baud rate and line mode combos stay usable while the UART is off.
void CIoAdvancedPage::enableUartControls() {
  for (int id : {kTx, kSend, kRecv}) GetDlgItem(id).EnableWindow(enable_);
}

BOOL CIoAdvancedPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (QComboBox* c = Combo(*this, kBaud))
    for (const char* b : {"9600", "19200", "38400", "57600", "115200"}) c->addItem(b);
  if (QComboBox* c = Combo(*this, kLineMode)) c->addItems({"TX(GPIO_0)/RX(GPIO_1)", "TX(GPIO_1)/RX(GPIO_0)"});
  CheckDlgButton(kMix, app_.triggerMix ? 1 : 0);
  CheckDlgButton(kUartOn, enable_ ? 1 : 0);
  enableUartControls();
  // The list ends at index 4, so a stored 7 is shown as 4; baud_ itself keeps its value.
  Select(*this, kBaud, std::min<int>(baud_, 4));
  Select(*this, kLineMode, lineMode_ ? 1 : 0);
  // Until this point the selection handlers return at once. Set any earlier, filling the combos
  // could store their first entry over the user's baud rate and line mode.
  ready_ = true;
  if (port_.io) {
    port_.io(0, 42, enable_ ? 1 : 0, nullptr);
    port_.io(0, 44, baud_, nullptr);
    port_.io(0, 46, lineMode_ ? 1 : 0, nullptr);
  }
  return TRUE;
}

void CIoAdvancedPage::OnEnable() {
  const bool on = IsDlgButtonChecked(kUartOn) != 0;
  if (on != enable_) {
    enable_ = on;
    app_.WriteProfileInt(u"Settings", u"UartEnable", on ? 1 : 0);
    if (port_.io) port_.io(0, 42, on ? 1 : 0, nullptr);
  }
  // Selections made while the UART was off were not stored or sent, so both are taken over now.
  // When it has just been switched off, the two calls return without doing anything.
  OnBaudRate();
  OnLineMode();
  enableUartControls();
}

void CIoAdvancedPage::OnBaudRate() {
  if (!enable_ || !ready_) return;
  baud_ = static_cast<uint8_t>(std::clamp(Selected(*this, kBaud), 0, 4));
  app_.WriteProfileInt(u"Settings", u"UartBaudrate", baud_);
  if (port_.io) port_.io(0, 44, baud_, nullptr);
}

void CIoAdvancedPage::OnLineMode() {
  if (!enable_ || !ready_) return;
  lineMode_ = Selected(*this, kLineMode) == 1;
  app_.WriteProfileInt(u"Settings", u"UartLinemode", lineMode_ ? 1 : 0);
  if (port_.io) port_.io(0, 46, lineMode_ ? 1 : 0, nullptr);
}

// The text is read as hexadecimal and only its low byte is sent: 1A2 sends A2, and an empty field
// sends 0. Signs are refused separately because strtoul would accept them; any unread rest of the
// text is refused through end.
void CIoAdvancedPage::OnSend() {
  const std::string t = WToUtf8(Trim(GetDlgItemText(kTx)));
  unsigned long v = 0;
  if (!t.empty()) {
    char* end = nullptr;
    v = std::strtoul(t.c_str(), &end, 16);
    if (*end != '\0' || t[0] == '-' || t[0] == '+') {
      GotoDlgCtrl(kTx);
      AfxMessageBox(CaptureKeyText("ids_inputv"), MB_OK | MB_ICONINFORMATION);
      return;
    }
  }
  const uint8_t byte = static_cast<uint8_t>(v & 0xFF);
  if (port_.uartWrite) port_.uartWrite(&byte, 1);
}

// Two received bytes are shown as one value of four digits, the first byte being the low one on a
// little-endian machine: 34 12 appears as 1234. Any other result is shown with eight digits, so a
// single byte gives 00000001 and an error of -5 gives fffffffb.
void CIoAdvancedPage::OnReceive() {
  uint8_t buffer[2] = {0, 0};
  const int n = port_.uartRead ? port_.uartRead(buffer, 2) : -1;
  if (n == 2) {
    uint16_t value = 0;
    std::memcpy(&value, buffer, 2);
    SetDlgItemText(kRx, Format(u"%04hx", value));
  } else {
    SetDlgItemText(kRx, Format(u"%08x", static_cast<unsigned>(n)));
  }
}

BOOL CIoAdvancedPage::OnApply() {
  const bool mix = IsDlgButtonChecked(kMix) != 0;
  if (mix != (app_.triggerMix != 0)) {
    app_.triggerMix = mix ? 1 : 0;
    app_.WriteProfileInt(u"Settings", u"TriggerMix", app_.triggerMix);
    if (CWnd* main = AfxGetMainWnd()) {
      // The messages are posted, so the main window handles them after this handler has returned,
      // and only when the mix has really changed.
      main->PostMessage(ids::kMsgLiveLayout, 1);
      main->PostMessage(ids::kMsgLiveLayout, 2);
    }
  }
  return CPropertyPage::OnApply();
}
