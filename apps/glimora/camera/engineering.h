// The engineering dialogs: the capture library's factory mode and frame-rate percentage (CSecretDlg), and
// one raw USB vendor request to the open library camera (CVenReqDlg). Both open only with the engineering
// setting ("Settings"/"Engineering", off by default) and while Space is held, from commands 31585 and 31586.
#pragma once

#include <cstdint>
#include <functional>

#include "brivo/pylvex.hpp"
#include "camera/camera_ids.h"
#include "platform/wstr.h"
#include "widgets/dialog.h"

// What the vendor-request dialog holds (numbers in hexadecimal).
struct VenReqForm {
  bool scramble = false;
  int direction = 0;  // 0 OUT, 1 IN
  WString request, value, index, length, buffer;
};

struct VenReqOutcome {
  bool sent = false;
  int badField = 0;       // the field that refused its text (focus and the message), 0 when none
  WString message;        // the message shown for it
  WString lengthText;     // IN: the transferred count
  WString bufferText;     // IN: the bytes received
  bool setLength = false, setBuffer = false;
  WString resultText;     // "HRESULT: ..."
};

using VenReqFn = std::function<HRESULT(uint8_t scramble, uint8_t request, uint8_t direction, uint16_t value,
                                       uint16_t index, void* data, unsigned length, unsigned* transferred)>;

// Reads the form, refusing text a field cannot hold (a length above 65535, OUT data beyond the length), and
// sends the request.
VenReqOutcome SendVendorRequest(const VenReqForm& form, const VenReqFn& send);

// The bytes of an OUT buffer text: pairs of characters, high then low four bits (other characters add
// nothing); empty when it needs more than `length` bytes.
bool VenReqBytes(const WString& text, size_t length, std::vector<uint8_t>& out);

constexpr int kDlgSecret = 347, kDlgVenReq = 1598;
using camera_ids::kCmdSecretDlg;
using camera_ids::kCmdVenReqDlg;

class CSecretDlg : public CDialog {
 public:
  explicit CSecretDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CVenReqDlg : public CDialog {
 public:
  CVenReqDlg(IPylvex* camera, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;  // "Send": the dialog stays open
  VenReqFn send;

 private:
  IPylvex* cam_;
};

// Whether the factory mode is off (the application's flag, not stored).
bool FactoryModeOff();
// The templates and the two main-frame commands.
void RegisterEngineeringDialogs();
// Whether Space is held (the application follows the key).
bool SpaceHeld();
