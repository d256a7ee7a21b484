/*
 * Tests the naming rules with a fixed clock and a temporary folder, so that the expected names can
 * be written out in full. getFileName creates folders but no files, so a test calls touch wherever
 * a name has to be taken already. The counter runs on through the calls of one test and starts at
 * 0 in the next.
 */
#include "save_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Opening for writing is enough to create an empty file; the destructor closes it.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class SaveRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reads the fixture's time at each call in place of the system clock.
    rules.now = [this] { return at; };
    rules.params.imagePath = dir.path();
    rules.params.videoPath = dir.path() + "/video";
  }
  QTemporaryDir dir;
  // One-digit month, day, minute and second show that the formats pad with zeros.
  QDateTime at{QDate(2021, 3, 5), QTime(14, 7, 9)};
  SaveRules rules;
};

TEST_F(SaveRulesTest, DatedSubFoldersPrefixAndCounter) {
  rules.params.imageSubPath = 2;
  rules.params.imagePrefix = "exp_";
  rules.params.imageRule = 4;
  rules.params.imageType = 1;
  EXPECT_EQ(rules.getFileName(false), dir.path() + "/21/03/05/exp_0001.png");
  EXPECT_TRUE(QDir(dir.path() + "/21/03/05").exists());
  // The counter stands at 1, so this takes the name the next call would give.
  touch(dir.path() + "/21/03/05/exp_0002.png");
  EXPECT_EQ(rules.getFileName(false), dir.path() + "/21/03/05/exp_0002(1).png");
  touch(dir.path() + "/21/03/05/exp_0003.png");
  touch(dir.path() + "/21/03/05/exp_0003(1).png");
  EXPECT_EQ(rules.getFileName(false), dir.path() + "/21/03/05/exp_0003(2).png");
  rules.params.imageSubPath = 1;
  // The next number is 10000, which outgrows the four digits and must not be cut.
  rules.counter = 9999;
  EXPECT_EQ(rules.getFileName(false), dir.path() + "/210305/exp_10000.png");
}

TEST_F(SaveRulesTest, TheFiveNamingRulesAndTypes) {
  const struct {
    int rule;
    const char* name;
  } cases[] = {
      {0, "210305140709"}, {1, "20210305140709"}, {2, "21-03-05-14-07-09"}, {3, "2021-03-05-14-07-09"}, {4, "0001"}};
  // Rules 0 to 3 do not move the counter, so rule 4, the last, still gets 0001.
  for (const auto& c : cases) {
    rules.params.imageRule = c.rule;
    EXPECT_EQ(rules.getFileName(false), dir.path() + "/" + c.name + ".jpg") << c.rule;
  }
  EXPECT_EQ(SaveRules::getTypeString(2, false), ".tif");
  EXPECT_EQ(SaveRules::getTypeString(3, false), ".fits");
  EXPECT_EQ(SaveRules::getTypeString(9, false), ".jpg");
  EXPECT_EQ(SaveRules::getTypeString(7, true), ".ser");

  rules.params.videoRule = 3;
  EXPECT_EQ(rules.getFileName(true), dir.path() + "/video/2021-03-05-14-07-09.mp4");
}

TEST_F(SaveRulesTest, SameSecondTwiceGetsANumberOnceTheFirstExists) {
  rules.params.imageRule = 0;
  const QString first = rules.getFileName(false);
  touch(first);
  EXPECT_EQ(rules.getFileName(false), dir.path() + "/210305140709(1).jpg");
}

TEST_F(SaveRulesTest, FolderThatCannotBeMadeGivesNoName) {
  touch(dir.path() + "/file");
  // The base is a plain file, so no sub-folder can be made below it.
  rules.params.imagePath = dir.path() + "/file";
  rules.params.imageSubPath = 1;
  EXPECT_EQ(rules.getFileName(false), "");
  // With no base and no sub-folder the path is empty, which is refused before any folder is made.
  rules.params.imagePath.clear();
  rules.params.imageSubPath = 0;
  EXPECT_EQ(rules.getFileName(false), "");
}

TEST_F(SaveRulesTest, ExampleDoesNotMoveTheCounter) {
  rules.params.imagePrefix = "p";
  EXPECT_EQ(rules.exampleName(false), dir.path() + "/p0001.jpg");
  // A running-number rule is in force here, so getFileName would have moved the counter to 1.
  EXPECT_EQ(rules.counter, 0);
}

}  // namespace
