// The export options: the font they give for an image's height from the profile, the dialog's controls,
// its translation, and when callers show it.
#include "view/export_options.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "i18n/i18n.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "view/view_module.h"

namespace {

using namespace export_options;

// Every test starts with an empty profile and an app that is not yet started; the test calls
// start() itself, which lets it choose the language.
class ExportOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is one shared instance, so values written by an earlier test would otherwise be
    // read by the next.
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
  }
  void TearDown() override {
    // The answerer may hold references to locals of the finished test, so it must not outlive it.
    SetModalAnswerer(nullptr);
    if (started) app.ExitInstance();
    i18n_load_memory("", "");
  }
  // The assignment inside the assertion is meant: it tells TearDown whether ExitInstance is due.
  void start(const char16_t* language = u"en") { ASSERT_TRUE(started = app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE, language))); }
  // The default of -1 tells a missing entry from a stored 0, which is a valid weight.
  int stored(const char16_t* entry) { return app.GetProfileInt(u"ExportOptions", entry, -1); }

  CScopeApp app;
  bool started = false;
};

// Each row is stored, read back through the constructor and compared. For the height 512 the base
// is 512 × 16 ÷ 1024 = 8, the zoom 999 is cut to 400 and the size is 8 × 400 ÷ 100 = 32; the
// weight -3 ends at 0, which is 400.
TEST_F(ExportOptions, FontFollowsTheImageHeightAndTheClampedProfileValues) {
  start();
  const struct {
    int height, zoom, weight;  // -1: not in the profile
    int base, size, wantZoom, wantWeight, fontWeight;
  } cases[] = {
      {2048, 50, -1, 32, 16, 50, 1, 700},    // the edge case of the dialog: half of 32 pixels, bold by default
      {1024, -1, -1, 16, 16, 100, 1, 700},   // nothing stored: 100 % of 16
      {1000, 100, 0, 15, 15, 100, 0, 400},   // 1000 × 16 ÷ 1024 truncated
      {4096, 10, 7, 64, 16, 25, 2, 900},     // below and above the ranges: clamped
      {512, 999, -3, 8, 32, 400, 0, 400},
      {30, 100, 2, 0, 0, 100, 2, 900},       // a small image has no base size
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that a row marked -1 meets the default and not the value of the row
    // before.
    ProfileStore::Instance().Clear();
    if (c.zoom >= 0) app.WriteProfileInt(u"ExportOptions", u"fontzoom", c.zoom);
    // Compared with -1 and not with 0 as the zoom is, since one row stores a negative weight.
    if (c.weight != -1) app.WriteProfileInt(u"ExportOptions", u"fontweight", c.weight);
    const ExportFontOptions o(c.height, app);
    SCOPED_TRACE(c.height);
    EXPECT_EQ(o.baseFontSize, c.base);
    EXPECT_EQ(o.fontSize, c.size);
    EXPECT_EQ(o.zoom, c.wantZoom);
    EXPECT_EQ(o.weight, c.wantWeight);
    EXPECT_EQ(o.FontWeight(), c.fontWeight);
  }
}

// One dialog is taken through opening, moving, Defaults and OK, then a second through cancel. The
// height 2048 gives a base of 32, so the sizes expected are 16 at 50 percent, 48 at 150, 32 at 100
// and 64 at 200.
TEST_F(ExportOptions, DialogShowsTheValuesFollowsTheTrackbarResetsAndStoresOnOkOnly) {
  start();
  app.WriteProfileInt(u"ExportOptions", u"fontzoom", 50);
  app.WriteProfileInt(u"ExportOptions", u"fontweight", 2);
  CExportOptionsDlg d(2048, app);
  ASSERT_TRUE(d.Prepare());
  auto* slider = d.ControlAs<QSlider>(kZoom);
  auto* weight = d.ControlAs<QComboBox>(kWeight);
  ASSERT_TRUE(slider && weight);
  EXPECT_EQ(d.GetDlgItemText(kBaseSize), u"32");
  EXPECT_EQ(d.GetDlgItemText(kFontSize), u"16");
  EXPECT_EQ(slider->minimum(), 25);
  EXPECT_EQ(slider->maximum(), 400);
  EXPECT_EQ(slider->tickInterval(), 25);
  EXPECT_EQ(slider->value(), 50);
  ASSERT_EQ(weight->count(), 3);
  EXPECT_EQ(weight->itemText(1), "Bold");
  EXPECT_EQ(weight->currentIndex(), 2);

  // Emits valueChanged just as dragging does, so this covers the way through WM_HSCROLL to
  // OnScroll.
  slider->setValue(150);
  EXPECT_EQ(d.GetDlgItemText(kFontSize), u"48");
  EXPECT_EQ(d.options.fontSize, 48);
  // Moving alone stores nothing.
  EXPECT_EQ(stored(u"fontzoom"), 50);

  ::SendMessage(d.m_hWnd, WM_COMMAND, static_cast<WPARAM>(kDefaults), 0);
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(weight->currentIndex(), 1);
  EXPECT_EQ(d.GetDlgItemText(kFontSize), u"32");
  EXPECT_EQ(d.options.zoom, 100);

  slider->setValue(200);
  // Nothing reacts to this change; the 400 expected below proves that OnOK reads the box.
  weight->setCurrentIndex(0);
  d.OnOK();
  ASSERT_TRUE(d.Ended());
  EXPECT_EQ(d.ResultCode(), IDOK);
  EXPECT_EQ(d.options.fontSize, 64);
  EXPECT_EQ(d.options.FontWeight(), 400);
  EXPECT_EQ(stored(u"fontzoom"), 200);
  EXPECT_EQ(stored(u"fontweight"), 0);

  CExportOptionsDlg cancelled(2048, app);
  ASSERT_TRUE(cancelled.Prepare());
  cancelled.ControlAs<QSlider>(kZoom)->setValue(300);
  cancelled.OnCancel();
  // Still the 200 of the first dialog: the 300 changed only the options of the cancelled one.
  EXPECT_EQ(stored(u"fontzoom"), 200);
}

TEST_F(ExportOptions, DialogIsTranslated) {
  start(u"de");
  CExportOptionsDlg d(1024, app);
  ASSERT_TRUE(d.Prepare());
  EXPECT_EQ(d.windowTitle(), "Exportoptionen");
  EXPECT_EQ(d.GetDlgItemText(kDefaults), u"Standard");
  EXPECT_EQ(d.GetDlgItemText(IDCANCEL), u"Abbrechen");
  // The weight names are looked up in OnInitDialog and not in the template, so they need a check
  // of their own.
  EXPECT_EQ(d.ControlAs<QComboBox>(kWeight)->itemText(2), "Extrafett");
  // The template gives this caption no control id, so it is found by its text among the child
  // labels.
  bool fontSizeLabel = false;
  for (const QLabel* l : d.findChildren<QLabel*>()) fontSizeLabel = fontSizeLabel || l->text() == "Schriftgröße:";
  EXPECT_TRUE(fontSizeLabel);
}

TEST_F(ExportOptions, CallersShowItOnlyForObjectsWithShowDlgSetAndGiveUpOnCancel) {
  start();
  int shown = 0;
  INT_PTR answer = IDCANCEL;
  // Answers in place of the user and counts the calls. It captures by reference, so each row below
  // can set its own answer.
  SetModalAnswerer([&](CDialog& d) {
    ++shown;
    EXPECT_EQ(d.TemplateId(), kDlgExportOptions);
    d.EndDialog(answer);
    return answer;
  });
  const struct {
    int showDlg;  // -1: not stored (1)
    bool objects;
    INT_PTR answer;
    bool shows, goesOn;
  } cases[] = {
      {-1, true, IDCANCEL, true, false}, {1, true, IDOK, true, true}, {0, true, IDCANCEL, false, true},
      {1, false, IDCANCEL, false, true}, {-1, false, IDCANCEL, false, true},
  };
  // Rows that expect no dialog carry IDCANCEL, so a dialog shown by mistake would also turn the
  // result to false.
  for (const auto& c : cases) {
    ProfileStore::Instance().Clear();
    if (c.showDlg >= 0) app.WriteProfileInt(u"ExportOptions", u"ShowDlg", c.showDlg);
    shown = 0;
    answer = c.answer;
    CExportOptionsDlg d(1024, app);
    EXPECT_EQ(ConfirmExportOptions(d, app, c.objects), c.goesOn) << c.showDlg << " " << c.objects;
    EXPECT_EQ(shown, c.shows ? 1 : 0) << c.showDlg << " " << c.objects;
  }
}

}  // namespace
