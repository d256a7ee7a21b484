// The magnification calibration window (template 244, "IDD_CALIBRATE"), modeless over an image view: it shows
// the length of the view's calibration line, takes the real length with its unit and a name, and stores
// pixels per metre as an entry of the application's calibration table; it chooses and deletes entries,
// imports and exports the table as a ".magn" file (its button menu, menu 462) and sets the end-point mode.
#pragma once

#include <QPointF>

#include <functional>

#include "widgets/dialog.h"

class CScopeView;

namespace calib {
constexpr int kDlgCalibrate = 244;
constexpr int kMenuCalibrate = 462;
constexpr int kPixels = 1601, kLength = 1602, kUnit = 1603, kName = 1604, kAdd = 1605, kEntries = 1606,
              kDelete = 1607, kEndPoints = 1608, kMenuButton = 1609;
constexpr UINT kCmdImport = 32720, kCmdExport = 32721;
// Metres per unit of the unit list (nm, µm, mm, cm, m, in).
double MetresPerUnit(int unitIndex);
void RegisterCalibrateResources();
}  // namespace calib

class CCalibrateDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCalibrateDlg)
 public:
  explicit CCalibrateDlg(CScopeView& view);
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

  CScopeView& view_;
  QPointF a_, b_;
  bool closing_ = false;
};
