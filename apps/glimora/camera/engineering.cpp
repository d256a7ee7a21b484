#include "camera/engineering.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSpinBox>

#include <algorithm>
#include <vector>

#include "camera/camera_pane.h"
#include "camera/devices.h"
#include "capdeck/capdeck.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kDisable = 1197, kEnable = 1207, kFrameRate = 1041;
constexpr int kDirection = 1143, kRequest = 1039, kValue = 1041, kIndex = 1050, kLength = 1057, kBuffer = 1044,
              kObscure = 1059, kResult = 1141;
using ids::kMsgRebuildDevices;

bool factoryOff = true;
bool spaceDown = false;

// Follows Space for the whole application.
class SpaceWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
      spaceDown = e->type() == QEvent::KeyPress;
    return false;
  }
};

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A trimmed hexadecimal number up to `limit`; empty is 0.
bool ReadHex(const WString& text, uint32_t limit, uint32_t& value) {
  const WString t = Trim(text);
  value = 0;
  for (char16_t c : t) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
    if (value > limit) return false;
  }
  return true;
}

WString Hex(uint32_t v) { return Format(u"%x", v); }

}  // namespace

bool FactoryModeOff() { return factoryOff; }
bool SpaceHeld() { return spaceDown; }

bool VenReqBytes(const WString& text, size_t length, std::vector<uint8_t>& out) {
  out.assign(length, 0);
  if ((text.size() + 1) / 2 > length) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d >= 0) out[i / 2] = static_cast<uint8_t>(out[i / 2] | (i % 2 ? d : d << 4));
  }
  return true;
}

VenReqOutcome SendVendorRequest(const VenReqForm& f, const VenReqFn& send) {
  VenReqOutcome o;
  const WString invalid = i18n_string("ids_inputv");
  uint32_t request = 0, value = 0, index = 0, length = 0;
  const struct {
    const WString& text;
    int field;
    uint32_t& out;
  } numbers[] = {{f.request, kRequest, request}, {f.value, kValue, value}, {f.index, kIndex, index},
                 {f.length, kLength, length}};
  for (const auto& n : numbers)
    if (!ReadHex(n.text, 0xFFFF, n.out)) {
      o.badField = n.field;
      o.message = invalid;
      return o;
    }
  std::vector<uint8_t> data(length, 0);
  if (f.direction == 0 && length && !VenReqBytes(f.buffer, length, data)) {
    o.badField = kBuffer;
    o.message = invalid;
    return o;
  }
  unsigned transferred = 0;
  const HRESULT r = send(f.scramble ? 1 : 0, static_cast<uint8_t>(request & 0xFF), f.direction == 1 ? 1 : 0,
                         static_cast<uint16_t>(value), static_cast<uint16_t>(index), length ? data.data() : nullptr,
                         length, &transferred);
  o.sent = true;
  if (f.direction == 1) {
    o.setBuffer = true;
    if (r == 0) {
      o.setLength = true;
      o.lengthText = Hex(transferred);
      for (unsigned i = 0; i < transferred && i < length; ++i) o.bufferText += Format(u"%02x", data[i]);
    }
  }
  if (r == 0)
    o.resultText = u"HRESULT: OK";
  else if (static_cast<uint32_t>(r) == 0x80004005u)
    o.resultText = u"HRESULT: FAIL";
  else
    o.resultText = Format(u"HRESULT: 0x%08x", static_cast<uint32_t>(r));
  return o;
}

// ---- the dialogs ----

CSecretDlg::CSecretDlg(QWidget* parent) : CDialog(kDlgSecret, parent) {}

BOOL CSecretDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckRadioButton(kDisable, kEnable, factoryOff ? kDisable : kEnable);
  SetDlgItemInt(kFrameRate, static_cast<int>(capdeck_get_framerate()), FALSE);
  return TRUE;
}

void CSecretDlg::OnOK() {
  factoryOff = IsDlgButtonChecked(kDisable) == BST_CHECKED;
  capdeck_factorymode(factoryOff ? 0 : 1);
  if (CScopeApp* app = theApp())
    if (app->net.Strelnet_PriFlag) app->net.Strelnet_PriFlag(factoryOff ? 0 : 32, 32);
  BOOL ok = FALSE;
  const int rate = GetDlgItemInt(kFrameRate, &ok, FALSE);
  if (ok) capdeck_set_framerate(static_cast<unsigned>(rate));
  EndDialog(IDOK);
}

CVenReqDlg::CVenReqDlg(IPylvex* camera, QWidget* parent) : CDialog(kDlgVenReq, parent), cam_(camera) {
  send = [this](uint8_t s, uint8_t rq, uint8_t d, uint16_t v, uint16_t i, void* p, unsigned n, unsigned* t) -> HRESULT {
    return cam_ ? cam_->VenReq(s, rq, d, v, i, p, n, t) : E_UNEXPECTED;
  };
}

BOOL CVenReqDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* c = ControlAs<QComboBox>(kDirection)) c->setCurrentIndex(0);
  return TRUE;
}

void CVenReqDlg::OnOK() {
  if (!cam_) return;
  VenReqForm f;
  f.scramble = IsDlgButtonChecked(kObscure) == BST_CHECKED;
  f.direction = std::max(0, ControlAs<QComboBox>(kDirection)->currentIndex());
  f.request = GetDlgItemText(kRequest);
  f.value = GetDlgItemText(kValue);
  f.index = GetDlgItemText(kIndex);
  f.length = GetDlgItemText(kLength);
  f.buffer = GetDlgItemText(kBuffer);
  const VenReqOutcome o = SendVendorRequest(f, send);
  if (o.badField) {
    GotoDlgCtrl(o.badField);
    AfxMessageBox(o.message, MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (o.setLength) SetDlgItemText(kLength, o.lengthText);
  if (o.setBuffer) SetDlgItemText(kBuffer, o.bufferText);
  SetDlgItemText(kResult, o.resultText);
}

void RegisterEngineeringDialogs() {
  RegisterDialogTemplate({kDlgSecret, "IDD_SECRET", u"Secret", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Factory Mode");
                            b.Radio(kDisable, u"Disable", true);
                            b.Radio(kEnable, u"Enable");
                            b.EndGroup();
                            b.Field(u"Frame rate (%):", b.Spin(kFrameRate, 1, 10000));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgVenReq, "IDD_VENREQ", u"VenReq", [](DialogBuilder& b) {
                            QComboBox* d = b.Combo(kDirection);
                            d->addItems({"OUT", "IN"});
                            b.Field(u"Direction:", d);
                            b.Field(u"Request:", b.Edit(kRequest));
                            b.Field(u"Value:", b.Edit(kValue));
                            b.Field(u"Index:", b.Edit(kIndex));
                            b.Field(u"Length:", b.Edit(kLength));
                            b.Field(u"Buffer:", b.Edit(kBuffer));
                            b.Check(kObscure, u"Obscure");
                            b.Label(kResult, u"RESULT:");
                            b.OkCancel(u"Send", u"Cancel");
                          }});
  static SpaceWatch* watch = nullptr;
  if (!watch && qApp) {
    watch = new SpaceWatch;
    qApp->installEventFilter(watch);
  }
  // Hidden: only with the engineering setting on and while Space is held.
  auto allowed = [] { return theApp() && theApp()->engineering && SpaceHeld(); };
  CMainFrame::Map().Command(kCmdSecretDlg, std::function<void(CMainFrame&)>([allowed](CMainFrame& frame) {
    if (!allowed()) return;
    const bool before = factoryOff;
    CSecretDlg d(&frame);
    if (d.DoModal() == IDOK && before != factoryOff && RefreshCameraList())
      frame.PostMessage(kMsgRebuildDevices, 0, 1);
  }));
  CMainFrame::Map().Command(kCmdVenReqDlg, std::function<void(CMainFrame&)>([allowed](CMainFrame& frame) {
    CCameraPane* pane = TheCameraPane();
    if (!allowed() || !pane || !pane->State().Native()) return;
    CVenReqDlg d(pane->State().Native(), &frame);
    d.DoModal();
  }));
}
