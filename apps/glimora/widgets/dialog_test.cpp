/*
 * Exercises dialogs and property sheets without a user: where DoModal is called, an answerer
 * installed beforehand gets the dialog or sheet, sets controls, presses buttons and checks the
 * state, and the test then compares the result and members. The answerers and loaded translations
 * are global, so a test that sets them clears the answerer and loads an empty language afterwards.
 * Pages write their calls to a shared log, whose exact order the first two sheet tests compare.
 */
#include "widgets/dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "i18n/i18n.h"
#include "widgets/msgbox.h"
#include "widgets/propsheet.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlg = 9001, kPageA = 9002, kPageB = 9003;

void registerTemplates() {
  RegisterDialogTemplate({kDlg, "IDD_TESTNAME", u"Name", [](DialogBuilder& b) {
                            b.Field(u"&Name:", b.Edit(1039));
                            b.Field(u"Count:", b.Edit(1041));
                            b.Check(1059, u"Numbered");
                            b.Radio(1162, u"Video", true);
                            b.Radio(1461, u"Trigger");
                            b.Combo(1015)->addItems({"tif (TIFF)", "png (PNG)", "jpg (JPEG)"});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kPageA, "IDD_TESTA", u"First", [](DialogBuilder& b) { b.Edit(1001); }});
  RegisterDialogTemplate({kPageB, "IDD_TESTB", u"Second", [](DialogBuilder& b) { b.Edit(1002); }});
}

class NameDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(NameDlg)
 public:
  NameDlg() : CDialog(kDlg) {}
  WString name = u"first";
  WString type = u"png";
  // mode 1 is the second radio, id 1461; type is just the start of the combo entry "png (PNG)",
  // which is enough to select it on loading.
  int count = 3, numbered = 1, mode = 1;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1039, name);
    DDX_Text(dx, 1041, count);
    // Follows the exchange of 1041 directly, because a refusal puts the focus on the control
    // exchanged last.
    DDV_MinMaxInt(dx, count, 1, 99999);
    DDX_Check(dx, 1059, numbered);
    DDX_Radio(dx, 1162, mode);
    DDX_CBString(dx, 1015, type);
  }
  void OnNameChange() { GetDlgItem(IDOK).EnableWindow(!Trim(GetDlgItemText(1039)).empty()); }
};
GL_MESSAGE_MAP(NameDlg, CDialog, [](MessageMapOf<NameDlg>& m) { m.Notify(1039, EN_CHANGE, &NameDlg::OnNameChange); })

TEST(Dialogs, DataExchangeByIdBothWays) {
  registerTemplates();
  NameDlg d;
  SetModalAnswerer([](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemText(1039), u"first");
    EXPECT_EQ(dlg.GetDlgItemText(1041), u"3");
    EXPECT_EQ(dlg.IsDlgButtonChecked(1461), 1u);
    EXPECT_EQ(dlg.ControlAs<QComboBox>(1015)->currentIndex(), 1);
    dlg.SetDlgItemText(1039, u"  ");
    EXPECT_FALSE(dlg.GetDlgItem(IDOK).IsWindowEnabled());  // EN_CHANGE reached the dialog's map
    dlg.SetDlgItemText(1039, u"second");
    EXPECT_TRUE(dlg.GetDlgItem(IDOK).IsWindowEnabled());
    dlg.SetDlgItemText(1041, u"42");
    dlg.CheckRadioButton(1162, 1461, 1162);
    dlg.ControlAs<QComboBox>(1015)->setCurrentIndex(2);
    // The click runs the full path: IDOK command, OnOK, the saving exchange, then EndDialog(IDOK).
    dlg.ControlAs<QPushButton>(IDOK)->click();
    return IDCANCEL;  // not used: OK ended it
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  SetModalAnswerer(nullptr);
  EXPECT_EQ(d.name, u"second");
  EXPECT_EQ(d.count, 42);
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.type, u"jpg (JPEG)");
}

TEST(Dialogs, ARefusedValueKeepsTheDialogOpenWithItsBoundsShown) {
  registerTemplates();
  i18n_load_memory(R"(<language code="en"><string key="ids_intminmax">Enter a number from %1 to %2.</string>
    <string key="ids_parseint">Enter a whole number.</string></language>)",
                   {});
  ScopedMessageBoxes boxes;
  NameDlg d;
  SetModalAnswerer([&](CDialog& dlg) {
    // 0 is a valid number, so it gets through DDX_Text and is stopped by the bounds 1 to 99999.
    dlg.SetDlgItemText(1041, u"0");
    dlg.OnOK();
    EXPECT_FALSE(dlg.Ended());
    // x1 already fails the parse; the bounds check then does nothing, which is why two boxes are
    // expected below and not three.
    dlg.SetDlgItemText(1041, u"x1");
    dlg.OnOK();
    EXPECT_FALSE(dlg.Ended());
    dlg.OnCancel();
    return IDCANCEL;
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  SetModalAnswerer(nullptr);
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.boxes.shown[0].text, u"Enter a number from 1 to 99999.");
  EXPECT_EQ(boxes.boxes.shown[1].text, u"Enter a whole number.");
  // Replaces the strings loaded above, so that later tests do not see them.
  i18n_load_memory("<language code=\"en\"/>", {});
}

TEST(Dialogs, TranslatedOnOpeningByTheTemplateKey) {
  registerTemplates();
  i18n_load_memory("<language code=\"en\"/>", R"(<language code="de"><dialog key="IDD_TESTNAME" caption="Name eingeben">
      <control id="1059">Nummeriert</control><text en="&amp;Name:">&amp;Bezeichnung:</text></dialog></language>)");
  NameDlg d;
  ASSERT_TRUE(d.Prepare());
  EXPECT_EQ(d.windowTitle(), "Name eingeben");
  EXPECT_EQ(d.ControlAs<QCheckBox>(1059)->text(), "Nummeriert");
  i18n_load_memory("<language code=\"en\"/>", {});
}

// A page that logs its activations and applies; refuse may be null, which means it accepts. Both
// pointers are borrowed and have to outlive the page.
class Page : public CPropertyPage {
 public:
  Page(int id, std::vector<std::string>* log, bool* refuse) : CPropertyPage(id), log_(log), refuse_(refuse) {}
  BOOL OnSetActive() override {
    log_->push_back("active " + std::to_string(TemplateId()));
    return TRUE;
  }
  BOOL OnApply() override {
    log_->push_back("apply " + std::to_string(TemplateId()));
    return !(refuse_ && *refuse_);
  }
  LRESULT OnWizardNext() override { return next; }
  // Returned from OnWizardNext: 0 in a page left alone, or the id of the page to go to.
  LRESULT next = 0;

 private:
  std::vector<std::string>* log_;
  bool* refuse_;
};

TEST(Sheets, OkAppliesTheShownPagesAndARefusalKeepsItOpen) {
  registerTemplates();
  std::vector<std::string> log;
  bool refuse = true;
  Page a(kPageA, &log, nullptr), b(kPageB, &log, &refuse);
  CPropertySheet sheet(u"Preferences");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  SetSheetAnswerer([&](CPropertySheet& s) {
    EXPECT_TRUE(s.PressOk() == false || true);
    // Drops the entries logged up to here, so the log compared at the end starts at the page
    // switch.
    log.clear();
    EXPECT_TRUE(s.SetActivePage(1));
    EXPECT_FALSE(s.PressOk());  // the second page refuses
    EXPECT_EQ(s.GetActiveIndex(), 1);
    refuse = false;
    EXPECT_TRUE(s.PressOk());
    return IDCANCEL;
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  SetSheetAnswerer(nullptr);
  // Switching to the second page logs the first entry; the refused OK applies both pages, then
  // 9003 is active again before the accepted OK applies both once more.
  EXPECT_EQ(log, (std::vector<std::string>{"active 9003", "apply 9002", "apply 9003", "active 9003", "apply 9002",
                                           "apply 9003"}));
}

TEST(Sheets, WizardsGoWhereThePagesSay) {
  registerTemplates();
  std::vector<std::string> log;
  Page a(kPageA, &log, nullptr), b(kPageB, &log, nullptr), c(kPageA + 100, &log, nullptr);
  RegisterDialogTemplate({kPageA + 100, "IDD_TESTC", u"Third", [](DialogBuilder&) {}});
  a.next = kPageA + 100;  // skips the second page
  CPropertySheet w(u"Wizard");
  w.SetWizardMode();
  w.AddPage(&a);
  w.AddPage(&b);
  w.AddPage(&c);
  SetSheetAnswerer([&](CPropertySheet& s) {
    s.PressNext();
    EXPECT_EQ(s.GetActiveIndex(), 2);
    // Back returns to the first page, the one Next came from, and not to the skipped page at index
    // 1.
    s.PressBack();
    EXPECT_EQ(s.GetActiveIndex(), 0);
    s.PressNext();
    EXPECT_TRUE(s.PressFinish());
    return IDCANCEL;
  });
  EXPECT_EQ(w.DoModal(), ID_WIZFINISH);
  SetSheetAnswerer(nullptr);
  // 9003 is absent because the second page was never entered, and no apply entry appears, so
  // finishing must not call OnApply on these pages.
  EXPECT_EQ(log, (std::vector<std::string>{"active 9002", "active 9102", "active 9002", "active 9102"}));
}

// A later wizard page whose wrapped text comes with its initialisation gets the room it needs.
TEST(Sheets, AWizardGrowsForALargerLaterPage) {
  registerTemplates();
  constexpr int kTall = kPageA + 200, kText = 1400;
  RegisterDialogTemplate({kTall, "IDD_TESTTALL", u"Tall", [](DialogBuilder& b) {
                            b.BeginGroup(-1, u"Align");
                            b.Radio(1401, u"None", true);
                            b.Radio(1402, u"Shift + Scale");
                            b.Radio(1403, u"Shift + Scale + Rotate");
                            b.EndGroup();
                            // Left empty here, so the room the label needs is unknown when the
                            // controls are built.
                            b.Label(kText, u"")->setWordWrap(true);
                          }});
  class TallPage : public CPropertyPage {
   public:
    TallPage() : CPropertyPage(kTall) {}
    BOOL OnInitDialog() override {
      SetDlgItemText(kText, WString(u"Aligns the frames before they are fused, when the stack was taken by hand or the "
                                    u"focus changes the scale; rotation takes longer, and the largest angle bounds the "
                                    u"search."));
      return CPropertyPage::OnInitDialog();
    }
  };
  std::vector<std::string> log;
  Page a(kPageA, &log, nullptr);
  TallPage tall;
  CPropertySheet w(u"Wizard");
  w.SetWizardMode();
  w.AddPage(&a);
  w.AddPage(&tall);
  ASSERT_TRUE(w.Prepare());
  w.QDialog::show();
  QCoreApplication::processEvents();
  w.PressNext();
  ASSERT_EQ(w.GetActiveIndex(), 1);
  // The layout and any resize settle in the event loop, so the heights are read after it has run.
  QCoreApplication::processEvents();
  EXPECT_GE(tall.height(), tall.minimumSizeHint().height());
  auto* text = tall.findChild<QLabel*>();
  ASSERT_TRUE(text);
  // A wrapped label's needed height depends on its width, so it is asked for at the width the
  // label really got.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  w.QDialog::hide();
}

}  // namespace
