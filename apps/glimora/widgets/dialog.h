// Dialogs made from templates by id: modal (DoModal) or modeless (Create), translated on opening, with
// data exchange and validation by control id.
//
// Tests answer modal dialogs through SetModalAnswerer: instead of running its own loop, DoModal hands the
// initialised dialog to the answerer, which works its controls and ends it (OnOK, OnCancel, EndDialog).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/wstr.h"
#include "widgets/wnd.h"

class CDataExchange;
class CDialog;

// The answerer of modal dialogs (tests); returns the dialog's result. Null: dialogs run their own loop.
using ModalAnswerer = std::function<INT_PTR(CDialog&)>;
void SetModalAnswerer(ModalAnswerer a);
bool HasModalAnswerer();

class CDialog : public QtWnd<QDialog> {
  GL_DECLARE_MESSAGE_MAP(CDialog)
 public:
  // A dialog of a registered template; its controls are made when it opens.
  explicit CDialog(int templateId, QWidget* parent = nullptr);
  ~CDialog() override;

  // Builds, initialises and runs the dialog; IDOK, IDCANCEL or what EndDialog was given.
  virtual INT_PTR DoModal();
  // Builds, initialises and shows the dialog without a loop of its own.
  virtual BOOL Create(QWidget* parent = nullptr);
  // Builds and initialises it without showing it (what DoModal and Create do first); true once done.
  bool Prepare();

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(INT_PTR result);
  INT_PTR ResultCode() const { return result_; }
  bool Ended() const { return ended_; }

  // Controls to members (save) or members to controls; false when a control's value was refused (the focus
  // is then on it and a message told why).
  BOOL UpdateData(BOOL save = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);

  int TemplateId() const { return templateId_; }
  const std::string& TemplateKey() const;
  QWidget* Control(int id) const;
  template <typename W>
  W* ControlAs(int id) const {
    return qobject_cast<W*>(Control(id));
  }
  DlgItem GetDlgItem(int id) const { return DlgItem(Control(id)); }
  WString GetDlgItemText(int id) const;
  void SetDlgItemText(int id, WStringView text);
  // The control's text as a number; ok false when it is not one.
  int GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt(int id, int value, BOOL isSigned = TRUE);
  void CheckDlgButton(int id, int state);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first, int last, int checked);
  int GetCheckedRadioButton(int first, int last) const;
  void GotoDlgCtrl(int id);

 protected:
  void reject() override;
  void done(int r) override;

 private:
  void OnIdOk() { OnOK(); }
  void OnIdCancel() { OnCancel(); }
  bool build();

  int templateId_;
  bool built_ = false;
  bool initialised_ = false;
  bool ended_ = false;
  bool modal_ = false;
  INT_PTR result_ = IDCANCEL;
};

// One data exchange: direction, the dialog, and whether a value was refused.
class CDataExchange {
 public:
  CDataExchange(CDialog* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  bool failed = false;
  int lastControl = 0;
  // The control the next validation refers to.
  void PrepareCtrl(int id) { lastControl = id; }
  // Refuses the exchange: focus on the last control; no further DDX call acts.
  void Fail();
};

void DDX_Text(CDataExchange* dx, int id, WString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// value: the index of the checked radio among the group that starts at the control id (-1 none).
void DDX_Radio(CDataExchange* dx, int firstId, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, WString& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
// Refuse values outside [minimum, maximum] with "ids_intminmax" filled with the bounds.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minimum, UINT maximum);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange* dx, const WString& value, int count);
inline void DdvIntRange(CDataExchange* dx, int value, int minimum, int maximum) {
  DDV_MinMaxInt(dx, value, minimum, maximum);
}
