// The floating-point edit field (CNumEdit) and the spin button that steps it (CNumSpinCtrl); their rules are
// NumEditModel's.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "imagecmd/numedit_model.h"

namespace imagecmd {

class CNumEdit : public QLineEdit {
 public:
  // A change of the text notifies the dialog (EN_CHANGE), as the dialogs' own edits do.
  explicit CNumEdit(QWidget* parent = nullptr);

  NumEditModel& model() { return model_; }
  void SetLimits(float lower, float upper) {
    model_.lower = lower;
    model_.upper = upper;
  }
  void SetStep(float step) { model_.step = step; }
  float GetStep() const { return model_.step; }
  void SetShowErrors(bool on) { model_.showErrors = on; }
  // Refused (false) outside the limits.
  bool SetNumber(float value);
  float GetNumber() const { return model_.Number(QtToW(text())); }
  NumEditModel::Code Validate();
  bool StepBy(int count);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  NumEditModel model_;
};

class CNumSpinCtrl : public QWidget {
 public:
  explicit CNumSpinCtrl(QWidget* parent = nullptr);
  // The buddy's number becomes 0 when it is a CNumEdit.
  void SetBuddyEdit(QLineEdit* edit);
  QLineEdit* GetBuddyEdit() const { return buddy_; }
  void SetStep(float step);
  void SetLimits(float lower, float upper);
  bool SetNumber(float value);
  float GetNumber() const;
  // One arrow press: up (delta 1) or down (-1).
  void Press(int delta);

 private:
  CNumEdit* numEdit() const { return dynamic_cast<CNumEdit*>(buddy_.data()); }
  QPointer<QLineEdit> buddy_;
};

}  // namespace imagecmd
