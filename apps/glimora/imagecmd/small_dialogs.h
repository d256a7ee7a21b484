// The pseudo-colour dialog with its colour strip, and the rotate and image-size dialogs.
#pragma once

#include <functional>

#include <QWidget>

#include "imagecmd/preview.h"
#include "imagecmd/small_model.h"
#include "widgets/dialog.h"

namespace imagecmd {

// The ramp between two colours over the strip's width, one column a colour.
class CPropkitGradient : public QWidget {
 public:
  explicit CPropkitGradient(QWidget* parent = nullptr);
  COLORREF start = RGB(255, 0, 0), end = RGB(255, 128, 64);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Colours a grey palette image with the ramp between two chosen colours, previewed on the view from its own
// copy of the image; Cancel puts the copy back.
class CPseudoColorDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CPseudoColorDlg)
 public:
  CPseudoColorDlg(void** slot, std::function<void()> redraw, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // A button took a new colour (the button's own notification).
  void ColorChanged();
  COLORREF StartColor() const;
  COLORREF EndColor() const;

 private:
  PreviewBackup backup_;
  std::function<void()> redraw_;
};

// The angle, direction (1 clockwise, -1 counter-clockwise) and interpolation of an arbitrary rotation.
class CRotateDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CRotateDlg)
 public:
  explicit CRotateDlg(QWidget* parent = nullptr);
  int Direction = 1;
  int Quality = 0;
  float Angle = 0;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  void enableOk() { GetDlgItem(IDOK).EnableWindow(TRUE); }
};

// A new width and height, linked while proportions are constrained, and the interpolation.
class CScaleDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CScaleDlg)
 public:
  CScaleDlg(int width, int height, int bitCount, QWidget* parent = nullptr);
  ScaleModel model;
  int Method = 1;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void widthChanged();
  void heightChanged();
  void constrainClicked();
  void reset();
  void methodChanged();
  void show(int id, int value);
  bool ready_ = false, busy_ = false;
};

void RegisterSmallDialogTemplates();

}  // namespace imagecmd
