// The magnification calibration window (template 244, "IDD_CALIBRATE"), modeless over a view: it shows
// the length of the view's calibration line, takes the real length with its unit and a name, and stores
// pixels per metre as an entry of the application's calibration table; it chooses and deletes entries,
// imports and exports the table as a ".magn" file (its button menu, menu 462) and sets the end-point mode.
#pragma once

#include <QFont>
#include <QPointF>

#include <functional>

#include "platform/win32.h"
#include "platform/wstr.h"
#include "widgets/dialog.h"
#include "view/view_ids.h"

class RenderTarget;

namespace calib {
constexpr int kDlgCalibrate = 244;
constexpr int kMenuCalibrate = 462;
constexpr int kPixels = 1601, kLength = 1602, kUnit = 1603, kName = 1604, kAdd = 1605, kEntries = 1606,
              kDelete = 1607, kEndPoints = 1608, kMenuButton = 1609;
using vids::kCmdExport;
using vids::kCmdImport;
// Metres per unit of the unit list (nm, µm, mm, cm, m, in).
double MetresPerUnit(int unitIndex);
void RegisterCalibrateResources();
}  // namespace calib

class CCalibrateDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCalibrateDlg)
 public:
  // Over the owner (an image view or the live view): the line is drawn on the surface, and an entry made
  // current goes to setResolution (pixels per metre, 0 for none).
  CCalibrateDlg(QWidget& owner, QWidget& surface, std::function<void(double)> setResolution);
  ~CCalibrateDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  // The view's line in image pixels.
  void SetLine(QPointF a, QPointF b);
  double PixelLength() const;
  // The text drawn above the line's middle: "123.45 px", with " = 10 µm" once a length is entered.
  WString FormatResult() const;
  // Closes the window (the view forgets it through onClosed) and deletes it later.
  void Close();
  std::function<void()> onClosed;

  // The Add button: the value pixels ÷ metres under the name (replacing an entry of that name), made
  // current; false with a message when the length is not above 0, the name is empty or too long, or the table
  // is full.
  bool AddEntry();
  // The entries list: makes the chosen entry current and the view's resolution its value.
  void ChooseEntry(int tableIndex);
  void DeleteCurrentEntry();
  bool ImportMagn();
  bool ExportMagn();

 private:
  void OnAdd() { AddEntry(); }
  void OnEntryChange();
  void OnDelete() { DeleteCurrentEntry(); }
  void OnEndPoints();
  void OnLengthChange();
  void OnImport() { ImportMagn(); }
  void OnExport() { ExportMagn(); }
  void fillEntries();
  void applyCurrent();

  QWidget& surface_;
  std::function<void(double)> setResolution_;
  QPointF a_, b_;
  bool closing_ = false;
};

// The calibration line over a view, in client pixels: the line in red; with the end-point setting a line
// through each end at right angles to it across the image rectangle, else a handle at each end; the result
// text just above the middle.
void DrawCalibrationLineD2D(RenderTarget& rt, QPointF a, QPointF b, const RECT& imageRect, WStringView result, const QFont& font);
