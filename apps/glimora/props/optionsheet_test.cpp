// The measurement defaults sheet: the page it opens on, "Defaults" with Cancel, and the pages' apply steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

#include "measure/services.h"
#include "platform/dpi.h"
#include "props/optionsheet.h"
#include "table/defaults.h"
#include "widgets/msgbox.h"

using namespace props;

namespace {
// The settings, the shape defaults and both callbacks live outside the fixture, so each test
// starts from reset values and puts everything back afterwards. The sheet answerer plays the user:
// it gets the open sheet, works its pages and returns the closing code.
class OptionSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMeasureSettings();
    table::ResetShapeDefaults();
    SetMeasureEventCallback([this](int e, HWND, const void*) { events.push_back(e); });
  }
  void TearDown() override {
    // Both callbacks go before the resets; the event callback holds this fixture's address, which
    // is gone after the test.
    SetSheetAnswerer(nullptr);
    SetMeasureEventCallback(nullptr);
    ResetMeasureSettings();
    table::ResetShapeDefaults();
  }
  std::vector<int> events;
  ScopedMessageBoxes boxes;
};
}  // namespace

TEST_F(OptionSheet, DefaultsThenCancelChangesNothing) {
  // A copy, not a reference, so that it keeps the old values for the comparison after the sheet
  // has closed.
  const auto before = table::Defaults().values;
  int active = -1;
  SetSheetAnswerer([&](CPropertySheet& s) {
    active = s.GetActiveIndex();
    auto* page = dynamic_cast<CPropPage*>(s.GetActivePage());
    EXPECT_NE(page, nullptr);
    // The defaults land on the page's own state and mark it modified, which is why Cancel can drop
    // them without an event.
    if (page) page->OnDefaults();
    EXPECT_TRUE(page && page->IsModified());
    s.PressCancel();
    return IDCANCEL;
  });
  EXPECT_FALSE(ShowMeasureDefaults(4));
  EXPECT_EQ(active, 4);
  EXPECT_EQ(table::Defaults().values, before);
  EXPECT_TRUE(events.empty());
}

TEST_F(OptionSheet, TheAngleUnitPageOpensOnPageTwoAndAppliesItsUnit) {
  // Starting at 1 makes picking entry 0 a real change that the apply step has to store.
  Settings().angleUnit = 1;
  SetSheetAnswerer([&](CPropertySheet& s) {
    auto* page = dynamic_cast<CAunitPage*>(s.GetActivePage());
    EXPECT_NE(page, nullptr);
    if (page) page->ControlAs<QComboBox>(1143)->setCurrentIndex(0);
    s.PressOk();
    return IDOK;
  });
  EXPECT_TRUE(ShowMeasureDefaults(2));
  EXPECT_EQ(Settings().angleUnit, 0);
  EXPECT_EQ(events, std::vector<int>{19});
}

TEST_F(OptionSheet, AFontSizeOutsideItsRangeKeepsTheSheetOpen) {
  bool refused = false;
  SetSheetAnswerer([&](CPropertySheet& s) {
    auto* page = dynamic_cast<CGeneralPage*>(s.GetActivePage());
    EXPECT_NE(page, nullptr);
    if (!page) return IDCANCEL;
    page->ControlAs<QLineEdit>(1039)->setText("200");
    // PressOk reports false for 200 and the sheet stays usable; the same sheet then takes 12 and
    // closes. A single event 20 comes out, so the refused try announced nothing.
    refused = !s.PressOk();
    page->ControlAs<QLineEdit>(1039)->setText("12");
    page->ControlAs<QComboBox>(1143)->setCurrentIndex(4);
    EXPECT_TRUE(s.PressOk());
    return IDOK;
  });
  EXPECT_TRUE(ShowMeasureDefaults(0));
  EXPECT_TRUE(refused);
  EXPECT_EQ(Settings().labelFontSize, 12);
  EXPECT_EQ(Settings().decimals, 4);
  EXPECT_EQ(events, std::vector<int>{20});
}

// The sheet lists its five pages on the left, as wide as the widest title needs; the mouse, the list's arrow
// keys and Ctrl+Tab turn the pages.
TEST_F(OptionSheet, ThePagesAreListedOnTheLeftAndTurnedByMouseAndKeys) {
  // The text part is bounded: 10 is raised to 64, 100 is kept, and 600 at 192 dpi is cut to 512.
  // The 8 doubles to 16 with the dpi, while the 20 stays as it is.
  EXPECT_EQ(ListLookWidth(10, 96), 64 + 8 + 20);
  EXPECT_EQ(ListLookWidth(100, 96), 100 + 8 + 20);
  EXPECT_EQ(ListLookWidth(600, 192), 512 + 16 + 20);
  SetSheetAnswerer([&](CPropertySheet& s) {
    auto* list = s.findChild<QListWidget*>("sheetList");
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(s.findChild<QTabWidget*>(), nullptr);
    if (!list) return IDCANCEL;
    EXPECT_EQ(list->count(), 5);
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) widest = std::max(widest, QFontMetrics(s.font()).horizontalAdvance(list->item(i)->text()));
    EXPECT_EQ(list->width(), ListLookWidth(widest, ScreenDpiX()));
    s.QDialog::show();
    QApplication::setActiveWindow(&s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(s.GetActiveIndex(), 3);
    EXPECT_TRUE(s.GetActivePage()->isVisibleTo(&s));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(s.GetActiveIndex(), 4);
    // Page 4 is the last, so Ctrl+Tab wraps round to page 0 and the list's row has to follow.
    QTest::keyClick(&s, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(s.GetActiveIndex(), 0);
    EXPECT_EQ(list->currentRow(), 0);
    s.PressCancel();
    return IDCANCEL;
  });
  EXPECT_FALSE(ShowMeasureDefaults(1));
}
