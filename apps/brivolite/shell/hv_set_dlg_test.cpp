#include "hv_set_dlg.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include "map_loader.h"

namespace {

TEST(LangPanel, EighteenLanguagesAndExactCodes) {
  MapLoader ml;
  ml.insert("ids_miscte", "%s restarts; %s keeps the choice.", false);
  HvLangPanel page;
  EXPECT_EQ(page.buttons().size(), 18);
  EXPECT_EQ(page.headline(), "BrivoLite restarts; BrivoLite keeps the choice.");
  EXPECT_EQ(page.getLanguage(), "");
  page.setLanguage("ptbr");
  EXPECT_TRUE(page.buttons()[10]->isChecked());
  EXPECT_EQ(page.buttons()[10]->text(), QString::fromUtf8("Portuguese Brazil (Português (Brasil))"));
  page.setLanguage("PTBR");
  page.setLanguage("zz");
  EXPECT_EQ(page.getLanguage(), "ptbr");
  page.buttons()[3]->click();
  EXPECT_EQ(page.getLanguage(), "de");
}

TEST(SetDlg, PageButtonsShowTheirPages) {
  HvSetDlg dlg;
  EXPECT_EQ(dlg.size(), QSize(640, 480));
  EXPECT_EQ(dlg.currentPage(), 0);
  dlg.onButtonClicked(4);
  EXPECT_EQ(dlg.currentPage(), 4);
}

}  // namespace
