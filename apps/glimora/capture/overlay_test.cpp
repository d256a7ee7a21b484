// The video overlay sheet's records and pages and the capture options page, headless.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QLocale>
#include <QTabWidget>
#include <QSpinBox>

#include "capture/overlay.h"
#include "capture/overlay_sheet.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "widgets/msgbox.h"

// Applies one form to the same starting record under several selections. The record's sizes are 11
// to 14 and the form's 21 to 24, so each expected number shows which side it came from.
TEST(MarkerRecord, TheTypeDecidesWhichSizesAndOffsetsAnApplyTakes) {
  MarkerGeo before{};
  before.type = 4;
  before.size1 = 11;
  before.size2 = 12;
  before.size3 = 13;
  before.size4 = 14;
  before.xOffset = 7;
  before.yOffset = -7;
  // The form's tick sets bit 0 beside this one, which gives 0x101 below.
  before.flags = 0x100;  // other bits are kept
  MarkerGeoForm f;
  f.sizes = {u"21", u"22", u"23", u"24"};
  f.offsets = {u"-12", u"30"};
  f.colour = 0x00FF00;
  f.scale = true;
  f.rotation = u"45";
  const struct {
    int selection, type;
    uint32_t size1, size2, size3, size4;
    int32_t x;
  } cases[] = {
      {-1, 0, 11, 12, 13, 14, 7},  // none selected: the record's sizes and offsets stay
      {3, 3, 21, 12, 13, 14, -12},  // circle: the radius only
      {1, 1, 21, 22, 13, 14, -12},
      {4, 4, 21, 22, 23, 24, -12},
      {5, 5, 21, 22, 23, 14, -12},
      {9, 5, 21, 22, 23, 14, -12},  // beyond the list: the last type
  };
  for (const auto& c : cases) {
    f.selection = c.selection;
    const MarkerGeo g = ApplyMarkerGeo(before, f);
    EXPECT_EQ(g.type, c.type) << c.selection;
    EXPECT_EQ(g.size1, c.size1) << c.selection;
    EXPECT_EQ(g.size2, c.size2) << c.selection;
    EXPECT_EQ(g.size3, c.size3) << c.selection;
    EXPECT_EQ(g.size4, c.size4) << c.selection;
    EXPECT_EQ(g.xOffset, c.x) << c.selection;
    // The rotation, flags and colour are taken whatever the type, even for the circle, whose
    // layout hides the rotation. 45 is stored as 45000.
    EXPECT_EQ(g.rotation, 45000u);
    EXPECT_EQ(g.flags, 0x101u);
    EXPECT_EQ(g.colour, 0x00FF00u);
  }
  // The circle hides the rotation and labels size 1 as the radius.
  const MarkerLayout circle = MarkerLayoutFor(3);
  EXPECT_FALSE(circle.rotation);
  EXPECT_EQ(circle.sizes, 1);
  EXPECT_STREQ(circle.labels[0], "ids_markerradius");
  EXPECT_EQ(MarkerLayoutFor(0).sizes, 0);
  EXPECT_FALSE(MarkerLayoutFor(0).offsets);
}

// Out-of-range selections go to the nearest end: position 7 becomes 4, as positions are stored
// from 1, font size 9 becomes 6, weight -1 becomes 0, background 3 becomes 2 and date type 5
// becomes 3.
TEST(TextOverlayRecord, SelectionsAreClampedAndTheAstronomyEditionLeavesTheScaleAlone) {
  MarkerTxt before{};
  before.scaleSize = 2;
  before.scaleColour = 0x123456;
  before.showScale = 1;
  MarkerTxtForm f;
  f.position = 7;
  f.fontSize = 9;
  f.fontWeight = -1;
  f.background = 3;
  f.dateType = 5;
  f.scaleSize = 6;
  f.scale = true;
  f.scaleColour = 0xABCDEF;
  f.clarity = true;
  MarkerTxt t = ApplyMarkerTxt(before, f, false);
  EXPECT_EQ(t.position, 4);
  EXPECT_EQ(t.fontSize, 6);
  EXPECT_EQ(t.fontWeight, 0);
  EXPECT_EQ(t.background, 2);
  EXPECT_EQ(t.dateType, 3);
  EXPECT_EQ(t.scaleSize, 6);
  EXPECT_EQ(t.scaleColour, 0xABCDEFu);
  EXPECT_EQ(t.showClarity, 1u);
  f.position = -1;
  // Starts from the old record again, with the astronomy flag. The form still asks for the scale,
  // yet showScale becomes 0, while the size 2 and the colour 0x123456 come from the record and not
  // from the form.
  t = ApplyMarkerTxt(before, f, true);
  EXPECT_EQ(t.position, 1);
  EXPECT_EQ(t.showScale, 0u);
  EXPECT_EQ(t.scaleSize, 2);
  EXPECT_EQ(t.scaleColour, 0x123456u);
}

// The single-digit month, day and time fields check the padding with zeros: 3 must appear as 03
// and 9 as 09.
TEST(TextOverlayRecord, DateSamplesShowTheTimeOfDayAndTheNumericDate) {
  const auto s = DateSamples({2026, 3, 7, 9, 5, 4, 0});
  const WString sample = i18n_string("ids_sample");
  EXPECT_EQ(s[2], Format(u"%s (%s: 2026-03-07 09:05:04)", i18n_string("ids_overlaydate1"), sample));
  EXPECT_NE(s[0].find(u" 09:05:04)"), WString::npos);
  // rfind with start position 0 can match only at the beginning, so this asks whether the sample
  // starts with the label.
  EXPECT_EQ(s[1].rfind(i18n_string("ids_overlaydatelong"), 0), 0u);
}

// The default locale is set to US English while the loaded language changes. "Dezember" can then
// come only from the language, not from the locale.
TEST(TextOverlayRecord, TheDateSamplesFollowTheLanguageNotTheSystem) {
  const QLocale system = QLocale();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    const char* language;
    const char16_t* month;
  } cases[] = {{"de", u"Dezember"}, {"en", u"December"}};
  for (const auto& c : cases) {
    i18n_load_memory(R"(<language code="en"/>)", std::string("<language code=\"") + c.language + "\"/>");
    const auto s = DateSamples({2026, 12, 28, 14, 5, 4, 0});
    EXPECT_NE(s[1].find(c.month), WString::npos) << c.language << ": " << WToUtf8(s[1]);
  }
  // An empty second argument drops the case's language again. This and the default locale are
  // shared by the whole test program, so both are put back for later tests.
  i18n_load_memory(R"(<language code="en"/>)", {});
  QLocale::setDefault(system);
}

// Spaces around the number are accepted, and 0 is valid. 2147483647 is the largest value an int
// holds, so one more is refused, as are signs, units and fractions.
TEST(CaptureOptions, OnlyAWholeNumberIsTakenAsTheResolution) {
  EXPECT_EQ(ParseCaptureDpi(u" 300 "), 300);
  EXPECT_EQ(ParseCaptureDpi(u"0"), 0);
  EXPECT_EQ(ParseCaptureDpi(u"2147483647"), 2147483647);
  for (const char16_t* bad : {u"", u"-1", u"12a", u"2147483648", u"3.5"})
    EXPECT_FALSE(ParseCaptureDpi(bad)) << WToUtf8(bad);
}

TEST(OverlaySheet, TheMarkerPageShowsTheTypesFieldsAndStoresItsRecord) {
  RegisterOverlaySheet();
  MarkerGeo start{};
  start.type = 1;
  start.colour = kMarkerDefaultColour;
  start.size1 = 30;
  start.size2 = 40;
  start.rotation = 90000;
  // The page copies the store's record in its constructor, so the store has to be set before the
  // page is made.
  marker_set_markergeo(&start);
  CMarkerGeoPage page;
  ASSERT_TRUE(page.Prepare());
  EXPECT_FALSE(page.IsModified());  // filled, not changed
  // The page is never put on screen, so isVisible() would be false throughout; isVisibleTo asks
  // only whether the control is hidden within the page.
  EXPECT_TRUE(page.ControlAs<QSpinBox>(1298)->isVisibleTo(&page));
  EXPECT_EQ(page.ControlAs<QSpinBox>(1298)->value(), 90);
  page.ControlAs<QComboBox>(1143)->setCurrentIndex(3);  // circle
  // Sends the list's notification by hand, which leads to OnTypeChanged and so to the new layout.
  page.SendMessage(WM_COMMAND, MAKEWPARAM(1143, CBN_SELCHANGE));
  EXPECT_TRUE(page.IsModified());
  EXPECT_FALSE(page.ControlAs<QSpinBox>(1298)->isVisibleTo(&page));
  EXPECT_TRUE(page.ControlAs<QSpinBox>(1077)->isVisibleTo(&page));
  EXPECT_FALSE(page.ControlAs<QSpinBox>(1084)->isVisibleTo(&page));
  EXPECT_EQ(page.GetDlgItemText(1076), WString(i18n_string("ids_markerradius")));
  EXPECT_TRUE(page.OnApply());
  MarkerGeo stored{};
  marker_get_markergeo(&stored);
  EXPECT_EQ(stored.type, 3);
  EXPECT_EQ(stored.size1, 30u);
  EXPECT_EQ(stored.size2, 40u);  // not a circle's: kept
  EXPECT_EQ(stored.colour, kMarkerDefaultColour);
}

// An application is created first because the page reads and writes its options through theApp().
// The first apply is refused with one message box, and the second, with a valid number, goes
// through.
TEST(OverlaySheet, TheCaptureOptionsPageRefusesAResolutionThatIsNoNumber) {
  CScopeApp app;
  RegisterOverlaySheet();
  ScriptedMessageBoxes boxes;
  SetMessageBoxes(&boxes);
  CVideoMsicPage page(false);
  ASSERT_TRUE(page.Prepare());
  EXPECT_EQ(page.ControlAs<QComboBox>(1143)->currentIndex(), 1);  // "yes" by default
  page.SetDlgItemText(1041, u"72dpi");
  EXPECT_FALSE(page.OnApply());
  // Stops the test here if no box was shown, as the next line reads the first entry.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, WString(i18n_string("ids_integerinvalid")));
  page.SetDlgItemText(1041, u"300");
  page.CheckDlgButton(1059, BST_CHECKED);
  EXPECT_TRUE(page.OnApply());
  EXPECT_EQ(app.GetProfileInt(u"Settings", u"CaptureDPI", 0), 300);
  EXPECT_EQ(marker_get_captureafter(), 1);
  // The recorder is a local object, so it is unhooked before it goes out of scope.
  SetMessageBoxes(nullptr);
}

// At 96 dpi the title's width is held between 64 and 256: 10 gives 64 + 8 + 20 = 92. At 192 dpi
// the upper limit and the 8 double, but the 20 does not, so 600 gives 512 + 16 + 20 = 548.
TEST(OverlaySheet, ThePagesAreListedOnTheLeftAsWideAsTheWiderTitle) {
  const struct {
    int widest, dpi, width;
  } cases[] = {{10, 96, 64 + 8 + 20}, {100, 96, 100 + 8 + 20}, {400, 96, 256 + 8 + 20}, {400, 192, 400 + 16 + 20},
               {600, 192, 512 + 16 + 20}};
  for (const auto& c : cases) EXPECT_EQ(OverlayListWidth(c.widest, c.dpi), c.width) << c.widest << " " << c.dpi;
  // The sheet lists its two pages (text overlay first) and a click in the list turns the page.
  RegisterOverlaySheet();
  CVideoOverlaySheet sheet(false);
  ASSERT_TRUE(sheet.Prepare());
  auto* list = sheet.findChild<QListWidget*>();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->width(), sheet.ListWidth());
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(QtToW(list->item(0)->text()), WString(i18n_string("ids_markertxt")));
  // The list takes the place of the tabs, so no tab widget may be left in the sheet.
  EXPECT_EQ(sheet.findChild<QTabWidget*>(), nullptr);
  EXPECT_FALSE(sheet.text.IsModified());  // opened, nothing changed yet
  // Changing the row stands in for the click and has to switch the active page as well as what is
  // visible.
  list->setCurrentRow(1);
  EXPECT_EQ(sheet.GetActivePage(), &sheet.marker);
  EXPECT_TRUE(sheet.marker.isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.text.isVisibleTo(&sheet));
}
