/*
 * Runs a set of caller-owned pages as a tabbed or listed sheet, or as a wizard. Prepare builds the
 * frame and buttons once, and show puts a page in place, makes its controls and tells it that it
 * is active. User moves first ask the active page, which may refuse; the Press methods then apply,
 * reset or navigate, and end records the result. The look, wizard mode and tabbed or listed pages
 * must be set up before Prepare, which DoModal calls first.
 */
#include "widgets/propsheet.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QShortcut>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "widgets/resource.h"

namespace {
// While this is set, DoModal calls it instead of running the dialog's event loop, for every sheet
// in the process.
SheetAnswerer g_sheetAnswerer;
}

void SetSheetAnswerer(SheetAnswerer a) { g_sheetAnswerer = std::move(a); }

// At 96 DPI a title of 100 pixels gives 100 + 8 + 20 = 128, and one of 300 is cut to 256 and gives
// 284. The inner max keeps the upper bound from falling below 64 at a low DPI, which std::clamp
// does not allow.
int ListLookWidth(int widestTitle, int dpi) {
  return std::clamp(widestTitle, 64, std::max(64, MulDiv(256, dpi, 96))) + MulDiv(8, dpi, 96) + 20;
}

CPropertyPage::CPropertyPage(int templateId, WStringView title) : CDialog(templateId), title_(title) {}

void CPropertyPage::SetModified(BOOL on) {
  modified_ = on != FALSE;
  if (sheet_) sheet_->SetWizardButtons(sheet_->WizardButtons());  // refreshes Apply
}

WString CPropertyPage::Title() const {
  if (!title_.empty()) return title_;
  const DialogTemplate* t = FindDialogTemplate(TemplateId());
  return t ? t->caption : WString();
}

CPropertySheet::CPropertySheet(WStringView caption, QWidget* parent, int startPage)
    : QtWnd<QDialog>(parent), caption_(caption), start_(startPage) {}

CPropertySheet::~CPropertySheet() {
  // The pages are the caller's: take them out of our widgets before those go.
  for (CPropertyPage* p : pages_) {
    if (p->parentWidget()) p->setParent(nullptr);
    // Without this, a later SetModified on the page would call into a destroyed sheet.
    p->sheet_ = nullptr;
  }
}

void CPropertyPage::keyPressEvent(QKeyEvent* e) {
  // The Enter key of the number pad carries KeypadModifier, so it counts as plain too. Ignoring
  // the event lets Qt pass it to the parent widgets up to the sheet; the page is a dialog itself
  // and would otherwise act on the key.
  const bool plain = !e->modifiers() || (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
  if (sheet_ && plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
    e->ignore();
    return;
  }
  CDialog::keyPressEvent(e);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  wizardButtons_ = flags;
  updateButtons();
}

void CPropertySheet::updateButtons() {
  if (wizard_) {
    // The focus is read before any button changes, because Qt moves it away from a widget that
    // gets disabled or hidden.
    QWidget* focus = focusWidget();
    QPushButton* focusBefore = nullptr;
    for (QPushButton* b : {back_, next_, finish_})
      if (b && b == focus) focusBefore = b;
    if (back_) back_->setEnabled(wizardButtons_ & PSWIZB_BACK);
    if (next_) {
      next_->setEnabled(wizardButtons_ & PSWIZB_NEXT);
      // Next gives way to Finish unless both are asked for: BACK with FINISH (0x5) hides Next,
      // while NEXT with FINISH (0x6) shows the two side by side.
      next_->setVisible(!(wizardButtons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) || (wizardButtons_ & PSWIZB_NEXT));
    }
    if (finish_) {
      finish_->setVisible(wizardButtons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH));
      finish_->setEnabled(wizardButtons_ & PSWIZB_FINISH);
    }
    // Return presses Next while there is one, else Finish, as in a system wizard; a button hidden or
    // disabled under the focus (Next on the last page) hands the focus to that default, not to Cancel.
    QPushButton* def = nullptr;
    for (QPushButton* b : {next_, finish_})
      if (!def && b && b->isVisibleTo(this) && b->isEnabled()) def = b;
    for (QPushButton* b : {next_, finish_})
      if (b) b->setDefault(b == def);
    const bool lost = focusBefore && !(focusBefore->isVisibleTo(this) && focusBefore->isEnabled());
    if (def && lost) def->setFocus();
  } else if (apply_) {
    // Apply is available as soon as one page has unsaved changes, not just the active one.
    bool any = false;
    for (CPropertyPage* p : pages_) any = any || p->IsModified();
    apply_->setEnabled(any);
  }
}

bool CPropertySheet::Prepare() {
  if (prepared_) return true;
  // Nothing is marked as prepared yet, so the call can be repeated once pages have been added.
  if (pages_.empty()) return false;
  prepared_ = true;
  setWindowTitle(WToQt(caption_));
  auto* v = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout();
  auto button = [&](const char* key, const char16_t* english) {
    auto* b = new QPushButton(i18n_has(key) ? WToQt(i18n_string(key)) : WToQt(english), this);
    buttons->addWidget(b);
    return b;
  };
  if (wizard_) {
    stack_ = new QStackedWidget(this);
    v->addWidget(stack_);
    buttons->addStretch(1);
    back_ = button("ids_wizback", u"< &Back");
    next_ = button("ids_wiznext", u"&Next >");
    finish_ = button("ids_wizfinish", u"&Finish");
    cancel_ = button("ids_cancel", u"Cancel");
    connect(back_, &QPushButton::clicked, this, [this] { PressBack(); });
    connect(next_, &QPushButton::clicked, this, [this] { PressNext(); });
    connect(finish_, &QPushButton::clicked, this, [this] { PressFinish(); });
  } else {
    // A negative width asks for measuring, a positive one is used as given, and 0 means tabs.
    if (listWidth_ < 0) {
      const QFontMetrics metrics(font());
      int widest = 0;
      for (CPropertyPage* p : pages_) widest = std::max(widest, metrics.horizontalAdvance(WToQt(p->Title())));
      listWidth_ = ListLookWidth(widest, ScreenDpiX());
    }
    if (listWidth_ > 0) {
      auto* row = new QHBoxLayout();
      list_ = new QListWidget(this);
      list_->setObjectName("sheetList");
      list_->setFixedWidth(listWidth_);
      stack_ = new QStackedWidget(this);
      row->addWidget(list_);
      row->addWidget(stack_, 1);
      v->addLayout(row);
    } else {
      tabs_ = new QTabWidget(this);
      v->addWidget(tabs_);
    }
    buttons->addStretch(1);
    ok_ = button("ids_ok", u"OK");
    cancel_ = button("ids_cancel", u"Cancel");
    apply_ = button("ids_apply", u"&Apply");
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(apply_, &QPushButton::clicked, this, [this] { PressApply(); });
    for (CPropertyPage* p : pages_) {
      // The pages' places exist from the start; a page's controls are made when it is first shown.
      auto* holder = new QWidget();
      holder->setLayout(new QVBoxLayout());
      holder->layout()->setContentsMargins(0, 0, 0, 0);
      if (list_) {
        list_->addItem(WToQt(p->Title()));
        stack_->addWidget(holder);
      } else {
        tabs_->addTab(holder, WToQt(p->Title()));
      }
    }
    // The signals are connected after the filling, since adding the first tab already changes the
    // current index and would activate a page too early.
    if (list_)
      connect(list_, &QListWidget::currentRowChanged, this, [this](int i) {
        // When the page refuses to be left, the selection jumps back; that raises the signal again
        // with i equal to active_, which ends the exchange.
        if (i >= 0 && i != active_ && !SetActivePage(i)) list_->setCurrentRow(active_);
      });
    else
      connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
        if (i != active_ && !SetActivePage(i)) tabs_->setCurrentIndex(active_);
      });
  }
  connect(cancel_, &QPushButton::clicked, this, [this] { PressCancel(); });
  v->addLayout(buttons);
  if (!wizard_) {
    // The keys that turn the pages, under tabs or in the list.
    auto turn = [this](int by) {
      const int n = GetPageCount();
      // Adding n keeps the remainder from going negative: with four pages, one step back from page
      // 0 is (0 - 1 + 4) % 4 = 3.
      if (n > 1) SetActivePage((active_ + by + n) % n);
    };
    for (const char* k : {"Ctrl+Tab", "Ctrl+PgDown"})
      connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, this, [turn] { turn(1); });
    for (const char* k : {"Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"})
      connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, this, [turn] { turn(-1); });
  }
  show(start_ >= 0 && start_ < GetPageCount() ? start_ : 0);
  updateButtons();
  return true;
}

// A wizard's pages join the sheet one by one: a later, larger page (or one whose wrapped texts came with its
// initialisation) widens and heightens the sheet rather than being squeezed into the first page's size.
void CPropertySheet::growToFit() {
  if (!layout()) return;
  // The layout has to take in the new page first, or the size hints would still be those of the
  // old content. The sheet only grows here, and the height is worked out for the new width because
  // wrapped texts need fewer lines when wider.
  layout()->activate();
  const int w = std::max(width(), sizeHint().width());
  const int h = std::max(height(), hasHeightForWidth() ? heightForWidth(w) : sizeHint().height());
  if (w != width() || h != height()) resize(w, h);
}

// Does not ask the page being left; callers do that where it is needed. applyAll relies on this to
// turn straight to a page that refused.
bool CPropertySheet::show(int index) {
  CPropertyPage* p = GetPage(index);
  if (!p) return false;
  // A dialog is a window of its own by default; as a plain widget it can sit inside the sheet.
  p->setWindowFlags(Qt::Widget);
  if (wizard_) {
    if (stack_->indexOf(p) < 0) stack_->addWidget(p);
    p->AdoptParent();
    p->Prepare();
    stack_->setCurrentWidget(p);
    growToFit();
  } else {
    QWidget* holder = holderAt(index);
    if (p->parentWidget() != holder) {
      p->setParent(holder);
      holder->layout()->addWidget(p);
      p->AdoptParent();
    }
    p->Prepare();
    p->QDialog::show();
    active_ = index;  // no second activation from the tab's or the list's signal
    if (list_) {
      stack_->setCurrentIndex(index);
      if (list_->currentRow() != index) list_->setCurrentRow(index);
    } else if (tabs_->currentIndex() != index) {
      tabs_->setCurrentIndex(index);
    }
  }
  active_ = index;
  // From here on the page takes part in OnApply and OnReset. OnSetActive comes after active_ is
  // set, so the page finds itself active when it asks the sheet or sets the wizard buttons.
  p->shown_ = true;
  p->OnSetActive();
  updateButtons();
  return true;
}

// Not for wizards: they have no tabs, and their stack is filled in the order of first showing, so
// its positions need not match page numbers.
QWidget* CPropertySheet::holderAt(int index) const { return list_ ? stack_->widget(index) : tabs_->widget(index); }

int CPropertySheet::indexOfTemplate(int templateId) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (pages_[static_cast<size_t>(i)]->TemplateId() == templateId) return i;
  return -1;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (!GetPage(index)) return FALSE;
  // Choosing the active page again succeeds without validating it.
  if (index == active_) return TRUE;
  if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) return FALSE;
  return show(index) ? TRUE : FALSE;
}

bool CPropertySheet::applyAll() {
  CPropertyPage* cur = GetActivePage();
  // Only the active page is validated here; those left through SetActivePage passed their check on
  // leaving.
  if (cur && !cur->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* p = pages_[static_cast<size_t>(i)];
    // A page that was never shown has not been prepared by the sheet and has no edits to store.
    if (!p->shown_) continue;
    if (!p->OnApply()) {
      show(i);
      return false;
    }
  }
  updateButtons();
  return true;
}

void CPropertySheet::end(INT_PTR r) {
  result_ = r;
  ended_ = true;
  // Outside DoModal, or with an answerer, no event loop is running, so the result is just
  // recorded.
  if (modal_ && !g_sheetAnswerer) QDialog::done(static_cast<int>(r));
}

bool CPropertySheet::PressOk() {
  if (!applyAll()) return false;
  end(IDOK);
  return true;
}

bool CPropertySheet::PressApply() { return applyAll(); }

bool CPropertySheet::PressCancel() {
  // Esc and the window's close button arrive here too, through reject, so the active page can veto
  // them as well.
  if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnQueryCancel()) return false;
  for (CPropertyPage* p : pages_)
    if (p->shown_) p->OnReset();
  end(IDCANCEL);
  return true;
}

bool CPropertySheet::PressNext() {
  CPropertyPage* cur = GetActivePage();
  if (!cur) return false;
  const LRESULT to = cur->OnWizardNext();
  if (to == -1) return false;
  // An unknown template gives -1, for which GetPage returns null, and the wizard stays where it
  // is.
  const int target = to == 0 ? active_ + 1 : indexOfTemplate(static_cast<int>(to));
  if (!GetPage(target)) return false;
  // Stores the path really taken: after a jump from page 0 to page 3, Back returns to 0 and not to
  // 2.
  history_.push_back(active_);
  show(target);
  return false;
}

bool CPropertySheet::PressBack() {
  CPropertyPage* cur = GetActivePage();
  if (!cur) return false;
  const LRESULT to = cur->OnWizardBack();
  if (to == -1) return false;
  int target;
  if (to == 0) {
    // On the first page there is no path to go back along, so the press does nothing.
    if (history_.empty()) return false;
    target = history_.back();
    history_.pop_back();
  } else {
    target = indexOfTemplate(static_cast<int>(to));
  }
  if (!GetPage(target)) return false;
  show(target);
  return false;
}

bool CPropertySheet::PressFinish() {
  CPropertyPage* cur = GetActivePage();
  // No page's OnApply runs when a wizard finishes; the last page's OnWizardFinish decides alone,
  // and by default it validates that page.
  if (!cur || !cur->OnWizardFinish()) return false;
  end(ID_WIZFINISH);
  return true;
}

INT_PTR CPropertySheet::DoModal() {
  if (!Prepare()) return -1;
  ended_ = false;
  modal_ = true;
  if (g_sheetAnswerer) {
    const INT_PTR r = g_sheetAnswerer(*this);
    // The answerer's return value counts only if it did not end the sheet itself by pressing a
    // button.
    if (!ended_) end(r);
  } else {
    QDialog::exec();
  }
  modal_ = false;
  return result_;
}
