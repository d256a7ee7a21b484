// The grid divide dialog: the image divided into a number of equal parts, or lines spaced by a length in a
// calibrated unit; the view's "&Divide..." command turns the answer into its grid.
#pragma once

#include <optional>

#include "platform/wstr.h"
#include "widgets/dialog.h"

class CScopeView;

namespace imagecmd {

// What a typed answer means: parts (2..32767) or a spacing (length / the unit's ratio, a finite positive
// single-precision value); kInput for a text that is not a number, kRange for one outside those ranges.
struct DivideAnswer {
  enum Verdict { kOk, kInput, kRange } verdict = kInput;
  int parts = 0;
  double spacing = 0;
};
DivideAnswer ParseDivide(WStringView text, bool byCount, double ratio);

class CDivideDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CDivideDlg)
 public:
  explicit CDivideDlg(QWidget* parent = nullptr);
  bool CountOnly = false;  // set by the caller: only a number of parts
  bool astronomy = false;
  bool ByCount = true;
  int Parts = 0;
  double Spacing = 0;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void textChanged();
};

// The command: the dialog, then grid mode 3 with one divide record, kept in the profile.
void DivideImage(CScopeView& view);

void RegisterDivideTemplate();

}  // namespace imagecmd
