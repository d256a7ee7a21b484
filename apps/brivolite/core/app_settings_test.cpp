/*
 * Checks AppSettings against real INI files in a temporary directory, and the mapping from locale
 * to language code. Each fixture test prepares the file, through QSettings, through save or as raw
 * text, and then has a fresh AppSettings load it. The cases cover an empty store, the defaults the
 * dialogs inherit, a full round trip, arrays shorter than expected and calibration entries that
 * must be dropped.
 */
#include "app_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Gives each type its own colour, so a test can tell which index was asked for: type 7 is (7, 14,
// 21). The largest component, 72 for type 24, stays within 255.
QColor typeColour(int type) { return QColor::fromRgb(type, 2 * type, 3 * type); }

// GoogleTest builds a new fixture for each test, so each starts with its own directory and no
// store file.
class SettingsTest : public ::testing::Test {
 protected:
  // QSettings cannot be copied; returning it by value works because the object is constructed
  // directly in the caller's variable.
  QSettings store() { return QSettings(dir.filePath("store.ini"), QSettings::IniFormat); }
  AppSettings loaded(const QLocale& locale = QLocale(QLocale::English)) {
    QSettings s(dir.filePath("store.ini"), QSettings::IniFormat);
    AppSettings a;
    a.load(s, typeColour, locale);
    return a;
  }
  QTemporaryDir dir;
};

TEST_F(SettingsTest, EmptyStoreGivesDefaults) {
  const AppSettings a = loaded();
  EXPECT_EQ(a.workDir, QDir::homePath());
  EXPECT_EQ(a.triggerShowMode, 0);
  EXPECT_EQ(a.calibrationIndex, 1);
  EXPECT_TRUE(a.measureWithLayer);
  EXPECT_EQ(a.panelWidth, 360);
  EXPECT_EQ(a.saveParams.imagePath, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  EXPECT_EQ(a.saveParams.videoPath, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
  EXPECT_EQ(a.saveParams.imageRule, 4);
  EXPECT_EQ(a.saveParams.videoRule, 4);
  EXPECT_EQ(a.saveParams.imageType, 0);
  EXPECT_EQ(a.saveParams.imageSubPath, 0);
  EXPECT_TRUE(a.saveParams.imagePrefix.isEmpty());
  EXPECT_EQ(a.ioParam, IOParam{});
  EXPECT_EQ(a.language, "en");
  EXPECT_EQ(a.measureStates, QVector<bool>(measureColumnNames().size(), true).toList());
  ASSERT_EQ(a.shapeProperties.size(), 25);
  EXPECT_EQ(a.shapeProperties[7].color, typeColour(7));
  EXPECT_EQ(a.shapeProperties[7].width, 0);
  EXPECT_TRUE(a.calibrations.isEmpty());
}

// A store from before the dialogs kept their own rules: both start from the quick save's.
TEST_F(SettingsTest, DialogRulesStartAsTheQuickSaves) {
  {
    // The inner scope ends the QSettings object, whose destructor writes pending changes to the
    // file, before loaded() opens it.
    QSettings s = store();
    s.setValue("SavePath_Image", "/img");
    s.setValue("SavePrefix_Image", "ip");
    s.setValue("SaveType_Image", 2);
  }
  const AppSettings a = loaded();
  // Compares the whole records, so the video half copied from the quick save is covered along with
  // the image rules.
  EXPECT_EQ(a.triggerParams, a.saveParams);
  EXPECT_EQ(a.timeLapseParams, a.saveParams);
  EXPECT_EQ(a.timeLapseParams.imagePath, "/img");
  EXPECT_EQ(a.timeLapseParams.imageType, 2);
}

TEST_F(SettingsTest, EveryKeyRoundTrips) {
  AppSettings a;
  a.workDir = "/work/dir";
  a.triggerShowMode = 2;
  a.measureWithLayer = false;
  a.panelWidth = 500;
  a.saveParams = {"/img", 1, "ip", 2, 3, "/vid", 2, "vp", 0, 1};
  // The video half repeats that of saveParams, here and in the next line. It has no keys of its
  // own and comes back as the quick save's, so other values would fail the comparison.
  a.triggerParams = {"/trig", 2, "tp", 1, 1, "/vid", 2, "vp", 0, 1};
  a.timeLapseParams = {"/lapse", 0, "lp", 4, 2, "/vid", 2, "vp", 0, 1};
  a.ioParam.debouncerTimeIso = 1;
  a.ioParam.debouncerTimeG0 = 2;
  a.ioParam.triggerDelay = 3;
  a.ioParam.strobeDelayTime = 4;
  a.ioParam.strobeDuration = 5;
  a.ioParam.counterValue = 6;
  a.ioParam.userValue = 7;
  a.language = "ptbr";
  a.measureStates = QVector<bool>(measureColumnNames().size(), true).toList();
  a.measureStates[3] = false;
  // One entry per shape type, with colours inside the valid range: the last, i = 24, is (240, 0,
  // 231).
  for (int i = 0; i < 25; ++i) a.shapeProperties << tagShapeProperty{i % 4, i % 3, QColor(10 * i, 0, 255 - i)};
  Calibration c;
  c.magnification = "10x";
  // The fraction is one eighth, which a double holds exactly, so the exact comparison below is
  // fair.
  c.resolution = 1234567.125;
  c.unit = 2;
  a.calibrations << c;
  {
    QSettings s = store();
    // Passes 2 while a.calibrationIndex is still 1, which shows that the argument is what gets
    // stored.
    a.save(s, 2);
  }
  // A German locale would give "de" if the stored language were ignored.
  const AppSettings b = loaded(QLocale(QLocale::German));
  EXPECT_EQ(b.workDir, a.workDir);
  EXPECT_EQ(b.triggerShowMode, 2);
  EXPECT_EQ(b.calibrationIndex, 2);
  EXPECT_FALSE(b.measureWithLayer);
  EXPECT_EQ(b.panelWidth, 500);
  EXPECT_EQ(b.saveParams, a.saveParams);
  EXPECT_EQ(b.triggerParams, a.triggerParams);
  EXPECT_EQ(b.timeLapseParams, a.timeLapseParams);
  EXPECT_EQ(b.ioParam, a.ioParam);
  EXPECT_EQ(b.language, "ptbr");
  EXPECT_EQ(b.measureStates, a.measureStates);
  ASSERT_EQ(b.shapeProperties.size(), 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(b.shapeProperties[i].color, a.shapeProperties[i].color) << i;
    EXPECT_EQ(b.shapeProperties[i].width, a.shapeProperties[i].width) << i;
    EXPECT_EQ(b.shapeProperties[i].style, a.shapeProperties[i].style) << i;
  }
  ASSERT_EQ(b.calibrations.size(), 1);
  EXPECT_EQ(b.calibrations[0].magnification, "10x");
  EXPECT_EQ(b.calibrations[0].resolution, 1234567.125);
  EXPECT_EQ(b.calibrations[0].unit, 2);
}

TEST_F(SettingsTest, ShortArraysListsOfOtherLengthAndEmptyCalibrations) {
  {
    QSettings s = store();
    // Two entries, each with only one of its keys: the first must take the default colour, the
    // second has its own, and the types beyond them rely wholly on defaults.
    s.beginWriteArray("Default_Property", 2);
    s.setArrayIndex(0);
    s.setValue("DefaultWidth", 3);
    s.setArrayIndex(1);
    s.setValue("DefaultColor", QColor(Qt::blue));
    s.endArray();
    s.beginWriteArray("Calibration", 0);
    s.endArray();
    s.setValue("MeasureState_Type", false);
  }
  AppSettings a = loaded();
  ASSERT_EQ(a.shapeProperties.size(), 25);
  EXPECT_EQ(a.shapeProperties[0].width, 3);
  EXPECT_EQ(a.shapeProperties[1].color, QColor(Qt::blue));
  EXPECT_EQ(a.shapeProperties[24].color, typeColour(24));
  EXPECT_TRUE(a.calibrations.isEmpty());
  // Makes the list one shorter than the column names, so save must leave the column states alone.
  a.measureStates.removeLast();
  {
    QSettings s = store();
    a.save(s, 0);
  }
  QSettings s = store();
  EXPECT_EQ(s.value("Default_Property/size").toInt(), 25);
  EXPECT_EQ(s.value("Calibration/size").toInt(), 0);
  EXPECT_FALSE(s.value("MeasureState_Type").toBool());  // not rewritten from a list of the wrong length
  // Loading filled in true for this column, but no key may appear for it, since no states were
  // written.
  EXPECT_FALSE(s.contains("MeasureState_Visible"));
}

// The stored count of calibrations is not trusted, and entries that do not read are left out.
TEST_F(SettingsTest, AHugeCalibrationCountAndUnreadableEntriesAreSkipped) {
  // Opening with WriteOnly truncates, so each call replaces the whole store. A failed ASSERT
  // inside the lambda leaves the lambda, not the test.
  const auto write = [this](const QByteArray& text) {
    QFile f(dir.filePath("store.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("[Calibration]\nsize=100000000\n");
  EXPECT_TRUE(loaded().calibrations.isEmpty());
  // Entries count from 1 in the file and from 0 in setArrayIndex. The first has a resolution that
  // is no number, the second no name, the third a negative resolution; only the fourth is kept.
  write("[Calibration]\nsize=100000000\n1\\Magnification=10X\n1\\Resolution=abc\n2\\Resolution=5\n"
        "3\\Magnification=20X\n3\\Resolution=-1\n4\\Magnification=40X\n4\\Resolution=2e6\n4\\Unit=2\n");
  const AppSettings a = loaded();
  ASSERT_EQ(a.calibrations.size(), 1);
  EXPECT_EQ(a.calibrations[0].magnification, "40X");
  EXPECT_EQ(a.calibrations[0].resolution, 2e6);
  EXPECT_EQ(a.calibrations[0].unit, 2);
}

// Covers both variants of Chinese and Portuguese, two plain languages, and two without a case of
// their own, which fall back to English.
TEST(Language, FromTheSystemLocale) {
  const struct {
    QLocale locale;
    const char* code;
  } cases[] = {
      {QLocale(QLocale::Chinese, QLocale::Taiwan), "hant"},
      {QLocale(QLocale::Chinese, QLocale::HongKong), "hant"},
      {QLocale(QLocale::Chinese, QLocale::China), "hans"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "ptbr"},
      {QLocale(QLocale::Portuguese, QLocale::Portugal), "pt"},
      {QLocale(QLocale::Catalan), "ca"},
      {QLocale(QLocale::Ukrainian), "uk"},
      {QLocale(QLocale::Dutch), "en"},
      {QLocale(QLocale::Swedish), "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(languageForLocale(c.locale), c.code) << qPrintable(c.locale.name());
}

}  // namespace
