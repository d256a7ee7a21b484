// Property sheets (pages under tabs or in a list on the left, with OK, Cancel and Apply) and wizards (one page at a time with Back,
// Next and Finish). Pages are dialogs of their own templates; a page is made when it is first shown. Ctrl+Tab
// and Ctrl+Page Down turn to the next page, with Shift or Page Up to the one before; in the list look the
// arrow keys of the list do too.
//
// OK and Apply validate the active page first (OnKillActive) and then apply every page that was shown
// (OnApply); a page that refuses keeps the sheet open on it. In a wizard each page returns the template of
// the page to go to (0: the next or previous in order, -1: stay).
#pragma once

#include <functional>
#include <vector>

#include "widgets/dialog.h"

class QDialogButtonBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class CPropertySheet;

constexpr DWORD PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8;
constexpr INT_PTR ID_WIZFINISH = 0x3025;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(int templateId, WStringView title = {});
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  virtual BOOL OnApply() {
    modified_ = false;
    return TRUE;
  }
  virtual void OnReset() {}
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  virtual BOOL OnWizardFinish() { return OnKillActive(); }
  virtual BOOL OnQueryCancel() { return TRUE; }
  void SetModified(BOOL on = TRUE);
  bool IsModified() const { return modified_; }
  CPropertySheet* Sheet() const { return sheet_; }
  // The tab text: given, else the template's caption.
  WString Title() const;

 protected:
  // Return, Enter and Esc go on to the sheet's buttons, as the keys of a page do in a system sheet.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class CPropertySheet;
  CPropertySheet* sheet_ = nullptr;
  WString title_;
  bool modified_ = false;
  bool shown_ = false;
};

// The width of the list look's column: the widest page title in the interface font, kept between 64 pixels
// and 256 at 96 DPI, with room for the list's frame and margin.
int ListLookWidth(int widestTitle, int dpi);

using SheetAnswerer = std::function<INT_PTR(CPropertySheet&)>;
void SetSheetAnswerer(SheetAnswerer a);

class CPropertySheet : public QtWnd<QDialog> {
 public:
  explicit CPropertySheet(WStringView caption, QWidget* parent = nullptr, int startPage = 0);
  ~CPropertySheet() override;

  // Pages belong to the caller and must outlive the sheet's run.
  void AddPage(CPropertyPage* page);
  void SetWizardMode() { wizard_ = true; }
  // The pages listed on the left in a column this many pixels wide instead of under tabs (before Prepare).
  void SetListLook(int width) { listWidth_ = width; }
  // The list look with the column as wide as the widest page title needs (ListLookWidth).
  void UseListLook() { listWidth_ = -1; }
  int ListWidth() const { return listWidth_; }
  bool IsWizard() const { return wizard_; }
  void SetWizardButtons(DWORD flags);
  DWORD WizardButtons() const { return wizardButtons_; }

  // IDOK, IDCANCEL, or ID_WIZFINISH for a finished wizard.
  INT_PTR DoModal();
  // Makes the sheet and shows its start page without running it (what DoModal does first).
  bool Prepare();

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int i) const { return i >= 0 && i < GetPageCount() ? pages_[static_cast<size_t>(i)] : nullptr; }
  int GetActiveIndex() const { return active_; }
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  // Leaves the active page (it may refuse) and shows another; false when refused.
  BOOL SetActivePage(int index);

  // The buttons, as a person presses them; true when the sheet ended.
  bool PressOk();
  bool PressApply();
  bool PressCancel();
  bool PressNext();
  bool PressBack();
  bool PressFinish();
  INT_PTR ResultCode() const { return result_; }
  bool Ended() const { return ended_; }

 protected:
  void reject() override { PressCancel(); }

 private:
  bool show(int index);
  void growToFit();
  QWidget* holderAt(int index) const;
  int indexOfTemplate(int templateId) const;
  bool applyAll();
  void end(INT_PTR r);
  void updateButtons();

  WString caption_;
  std::vector<CPropertyPage*> pages_;
  std::vector<int> history_;
  bool wizard_ = false;
  bool prepared_ = false;
  bool ended_ = false;
  bool modal_ = false;
  int start_ = 0;
  int active_ = -1;
  DWORD wizardButtons_ = PSWIZB_NEXT;
  INT_PTR result_ = IDCANCEL;
  int listWidth_ = 0;
  QTabWidget* tabs_ = nullptr;
  QListWidget* list_ = nullptr;  // the list look: the list and the pages' holders in stack_
  QStackedWidget* stack_ = nullptr;
  QPushButton *ok_ = nullptr, *cancel_ = nullptr, *apply_ = nullptr, *back_ = nullptr, *next_ = nullptr,
              *finish_ = nullptr;
};
