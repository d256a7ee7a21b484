/*
 * Holds two camera tool windows, one choosing a watermark bitmap and one showing the mean grey of
 * a rectangle. The watermark dialog reads the file on OK and passes its bytes to the capture
 * library. The grey window has two paths: a live source posts values that OnValue displays, while
 * a still image is computed when the window opens or the rectangle moves. Both templates must be
 * registered before the dialogs are created.
 */
#include "camera/tool_dialogs.h"

#include "camera/modeless.h"

#include <QLineEdit>

#include "i18n/i18n.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {
// The same number twice does no harm, as the two controls belong to different templates.
constexpr int kFile = 1039, kAverage = 1039;
}  // namespace

void RegisterToolDialogs() {
  RegisterDialogTemplate({kDlgWatermark, "IDD_WATERMARK", u"Video Watermark", [](DialogBuilder& b) {
                            b.Field(u"Image File:", b.Custom(kFile, new CMFCEditBrowseCtrlEx));
                            b.Label(IDC_STATIC,
                                    u"Use Shift + Up/Down/Left/Right arrow key to move the watermark.\r\nUse Shift + "
                                    u"Ctrl + Left/Right arrow key to rotate the watermark.");
                            b.Label(IDC_STATIC,
                                    u"For 32 bits bmp, use the alpha channel.\r\nFor 24 bits bmp, use the first pixel "
                                    u"as the color key.");
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgGreyCalibration, "IDD_GREYCALIBRATION", u"Gray Calibration", [](DialogBuilder& b) {
                            b.Field(u"Average Gray:", b.Edit(kAverage, true));
                            b.BeginRow();
                            b.Stretch();
                            b.Button(IDOK, u"OK", true);
                            b.EndRow();
                          }});
}

// ---- the watermark ----

CWatermarkDlg::CWatermarkDlg(HCAPDECK handle, QWidget* parent) : CDialog(kDlgWatermark, parent), h_(handle) {}

BOOL CWatermarkDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* browse = dynamic_cast<CMFCEditBrowseCtrlEx*>(Control(kFile)))
    browse->EnableFileBrowseButton(u"bmp", u"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||");
  return TRUE;
}

// The dialog closes through CDialog::OnOK, so a path that returns without that call keeps it open
// for another choice.
void CWatermarkDlg::OnOK() {
  const WString path = Trim(GetDlgItemText(kFile));
  if (path.empty()) {
    // An empty name is a valid choice: null takes the watermark away.
    capdeck_set_water(h_, nullptr);
    CDialog::OnOK();
    return;
  }
  std::vector<uint8_t> image;
  switch (ReadWatermarkFile(path, image)) {
    case WatermarkRead::kOk:
      // The bytes belong to a local vector and are freed when this method returns.
      capdeck_set_water(h_, image.data());
      CDialog::OnOK();
      return;
    case WatermarkRead::kBitCount:
      AfxMessageBox(i18n_string("ids_watermarkdlg24bit"), MB_OK | MB_ICONINFORMATION);
      return;
    case WatermarkRead::kBadFile:
      // Puts the focus back on the file name, so it can be corrected once the message is closed.
      GotoDlgCtrl(kFile);
      AfxMessageBox(Format(u"%s: %s", i18n_string("ids_erropenfile"), path), MB_OK | MB_ICONINFORMATION);
      return;
  }
}

// ---- the grey calibration ----

GL_MESSAGE_MAP(CGreycalibrationDlg, CDialog,
               [](MessageMapOf<CGreycalibrationDlg>& m) { m.On(kMsgGreyValue, &CGreycalibrationDlg::OnValue); })

CGreycalibrationDlg::CGreycalibrationDlg(HCAPDECK handle, const GreyRect& rect, ImageFn image, QWidget* parent)
    : CDialog(kDlgGreyCalibration, parent), grey_(handle, m_hWnd), image_(std::move(image)), rect_(rect) {}

CGreycalibrationDlg::~CGreycalibrationDlg() = default;  // the measurement stops with grey_

BOOL CGreycalibrationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (grey_.Live())
    grey_.SetRect(rect_);
  else
    SetRect(nullptr);
  return TRUE;
}

// Stores the rectangle first, because both paths below use rect_. With null, the stored one is
// measured again.
void CGreycalibrationDlg::SetRect(const GreyRect* r) {
  if (r) rect_ = *r;
  if (grey_.Live()) {
    grey_.SetRect(rect_);
    return;
  }
  // A missing image callback counts as no image, given to StillText as a null pointer with size 0.
  const auto [dib, size] = image_ ? image_() : std::pair<const void*, size_t>{nullptr, 0};
  SetDlgItemText(kAverage, GreyCalibration::StillText(dib, size, rect_));
}

// Handles the message posted for a live measurement; the raw value becomes text in
// GreyCalibration.
LRESULT CGreycalibrationDlg::OnValue(WPARAM value, LPARAM) {
  SetDlgItemText(kAverage, GreyCalibration::ValueText(value));
  return 0;
}

WString CGreycalibrationDlg::ValueText() const { return GetDlgItemText(kAverage); }

void CGreycalibrationDlg::Close() {
  // The window is deleted later, so the measurement is stopped here instead of running on until
  // the destructor.
  grey_.Stop();
  CloseModeless(*this, onClosed);
}
