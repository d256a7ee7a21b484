/*
 * Checks that an edit reaches only the half of the parameters whose kind is shown, and that a page
 * without kinds goes on editing images.
 */
#include "hv_save_panel.h"

#include <gtest/gtest.h>

#include <QRadioButton>

namespace {

TEST(SavePanel, KindsKeepTheirOwnValuesAndPageWithoutKindsEditsImages) {
  HvSavePanel page(true);
  SSParam p;
  p.imagePath = "/img";
  p.imagePrefix = "i_";
  p.videoPath = "/vid";
  p.videoPrefix = "v_";
  p.videoRule = 3;
  page.setParams(p);
  const QList<QRadioButton*> kinds = page.findChildren<QRadioButton*>();
  ASSERT_EQ(kinds.size(), 2);
  // Children are listed in creation order, so index 0 is images.
  kinds[1]->click();  // videos
  EXPECT_FALSE(kinds[0]->isChecked());
  page.onCurPrefixChanged("vv_");
  kinds[0]->click();
  page.onCurRulesChanged(1);
  const SSParam out = page.getParams();
  EXPECT_EQ(out.imagePrefix, "i_");
  EXPECT_EQ(out.videoPrefix, "vv_");
  EXPECT_EQ(out.imageRule, 1);
  EXPECT_EQ(out.videoRule, 3);

  HvSavePanel single(false);
  single.setParams(p);
  single.onCurPrefixChanged("x_");
  // There is no video button to check, so videoShown() stays false and the example keeps the image
  // path and prefix.
  single.onVideoClicked(true);
  EXPECT_EQ(single.getParams().imagePrefix, "x_");
  EXPECT_EQ(single.getParams().videoPrefix, "v_");
  EXPECT_TRUE(single.exampleText().endsWith("/img/x_0001.jpg")) << qPrintable(single.exampleText());
}

}  // namespace
