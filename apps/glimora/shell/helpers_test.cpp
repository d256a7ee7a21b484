/*
 * Checks the shell helpers and the calibration table against fixed inputs and hand-worked results.
 * The tests that build names and folders share one fixed time, so their results do not depend on
 * the clock. Those that reach outside the process's own data work in a temporary folder, with
 * collected message boxes or with a clipboard held in memory. Call order matters wherever a test
 * carries state from one call to the next: the thread's last error, the files on disk, the running
 * number and the set of reserved names.
 */
#include "shell/helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "i18n/i18n.h"
#include "platform/clipboard.h"
#include "shell/calibration.h"
#include "widgets/msgbox.h"

namespace {

// Month, day, minute and second have one digit and the milliseconds two, so a missing leading zero
// shows up in the names.
const LocalTime kWhen{2024, 3, 5, 14, 7, 9, 45};

TEST(TimeFileNames, EveryPattern) {
  // The index is the pattern number; 45 milliseconds must appear as "045" in patterns 4 and 5.
  const char16_t* expected[] = {u"240305140709",      u"20240305140709",         u"24-03-05-14-07-09",
                                u"2024-03-05-14-07-09", u"20240305140709045",   u"2024-03-05-14-07-09-045"};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(FormatTimeFileName(p, &kWhen), expected[p]) << p;
  EXPECT_EQ(FormatTimeFileName(9, &kWhen), expected[0]);
  // The clock's value cannot be predicted, so the length is compared: 8 digits of date and 6 of
  // time.
  EXPECT_EQ(FormatTimeFileName(1).size(), 14u);  // now
}

// At 96 DPI x is 100 × zoom: 1/20 gives 5 and a step of 100, 3/4 gives 75 and a step of 20. At 192
// DPI MulDiv halves the 100, so 1:1 gives 50 and a step of 50. A zero denominator must give 1
// instead of a division by zero.
TEST(TickSteps, ByZoomAndScreenResolution) {
  struct Case {
    int num, den, dpi, step;
  } cases[] = {{1, 20, 96, 100}, {1, 50, 96, 500}, {1, 30, 96, 200}, {1, 4, 96, 50}, {3, 4, 96, 20},
               {1, 1, 96, 10},   {3, 1, 96, 5},    {8, 1, 96, 2},    {16, 1, 96, 1}, {1, 1, 192, 50},
               {1, 0, 96, 1}};
  for (const Case& c : cases) EXPECT_EQ(CalcTickStep(c.num, c.den, c.dpi), c.step) << c.num << "/" << c.den << " " << c.dpi;
}

TEST(ScaleBars, LengthAndExponent) {
  struct Case {
    double ratio, value, num, den;
    int factor, dpi, length, exponent;
  } cases[] = {
      // 1 µm per pixel in millimetres: 180 pixels are 0.18 mm, a bar of 1 × 10^-1 mm.
      {1000, 1e6, 1, 1, 1, 96, 1, -1},
      {1e6, 1e6, 1, 1, 1, 96, 1, 2},   // in micrometres: 180 µm -> 100 µm
      {1e6, 1e6, 2, 1, 1, 96, 5, 1},   // zoomed 2:1, 90 µm -> 50 µm
      {1e6, 1e6, 1, 1, 1, 192, 2, 2},  // 360 screen pixels at 192 DPI -> 200 µm
      {1e6, 1e6, 1, 1, 10, 96, 10, 2}, // a factor of ten moves a ten into the result
      {1000, 0, 1, 1, 1, 96, 1, 0},    // no resolution: no length
  };
  for (const Case& c : cases) {
    // A value no case expects, so a call that leaves the exponent unset fails, also when there is
    // no length.
    int e = 99;
    EXPECT_EQ(CalcScalebarLength(c.ratio, e, c.value, c.num, c.den, c.factor, c.dpi), c.length) << c.ratio << " " << c.num;
    EXPECT_EQ(e, c.exponent) << c.ratio << " " << c.num;
  }
}

// Margin and caption leave 972 × 748 of a 1000 × 800 client. At 1/5 the large image takes 800 ×
// 600; at 1/4 it would take 1000 × 750, too much both ways.
TEST(Zoom, StepsFitAndLimits) {
  EXPECT_EQ(ZoomStepAt(0), (ZoomRatio{1, 20}));
  EXPECT_EQ(ZoomStepAt(kZoomStepCount - 1), (ZoomRatio{16, 1}));
  for (int i = 1; i < kZoomStepCount; ++i) {
    const ZoomRatio a = ZoomStepAt(i - 1), b = ZoomStepAt(i);
    // Cross multiplication compares the fractions exactly. The steps must rise strictly, or two
    // equal ones would leave ZoomStepIndex no single answer.
    EXPECT_LT(a.numerator * b.denominator, b.numerator * a.denominator) << i;
    EXPECT_EQ(ZoomStepIndex(b), i);
  }
  EXPECT_EQ(ClampZoom({32, 1}), (ZoomRatio{16, 1}));
  EXPECT_EQ(ClampZoom({1, 100}), (ZoomRatio{1, 20}));
  EXPECT_EQ(ClampZoom({7, 9}), (ZoomRatio{7, 9}));
  // A 4000 × 3000 image in a 1000 × 800 client with a 24-pixel caption: 1/5 fits, 1/4 does not.
  EXPECT_EQ(CalcFitZoom(1000, 800, 4000, 3000, false, 24, {1920, 1080}), (ZoomRatio{1, 5}));
  EXPECT_EQ(CalcFitZoom(1000, 800, 200, 100, false, 24, {}), (ZoomRatio{1, 1}));  // not enlarged
  // 4:1 makes 800 × 400; 5:1 would already need 1000 of the 972 pixels.
  EXPECT_EQ(CalcFitZoom(1000, 800, 200, 100, true, 24, {}), (ZoomRatio{4, 1}));
  // The fallback leaves 1892 × 1028, where 1/3 takes about 1333 × 1000.
  EXPECT_EQ(CalcFitZoom(0, 0, 4000, 3000, false, 24, {1920, 1080}), (ZoomRatio{1, 3}));  // no size: the maximised one
}

// P in F, F in G: G/P.dye when it is there, else F/P.dye whether it is there or not; the extension replaces the
// program's own.
TEST(FileNames, AnInstalledFileIsLookedForAboveTheProgramsFolderFirst) {
  QTemporaryDir g;
  ASSERT_TRUE(QDir(g.path()).mkdir("F"));
  const QString program = g.filePath("F/P");
  // Must run before P.dye is made in the upper folder, since it expects the fallback to the
  // program's folder.
  EXPECT_EQ(InstallFileOf(program, u".dye"), QtToW(g.filePath("F/P.dye")));
  QFile above(g.filePath("P.dye"));
  ASSERT_TRUE(above.open(QIODevice::WriteOnly));
  above.close();
  EXPECT_EQ(InstallFileOf(program, u".dye"), QtToW(g.filePath("P.dye")));
  EXPECT_EQ(InstallFileOf(program + ".exe", u".dye"), QtToW(g.filePath("P.dye")));
  EXPECT_EQ(InstallFileOf(program, u".exml"), QtToW(g.filePath("F/P.exml")));
}

TEST(FileNames, ForbiddenCharactersTypesAndSubfolders) {
  EXPECT_FALSE(IsValidFileNameText(u"a:b"));
  EXPECT_TRUE(IsValidFileNameText(u"run 1"));
  // Blanks are not forbidden characters, so those at both ends stay.
  EXPECT_EQ(StripForbiddenFileChars(u" <a>\"b|c?*/\\: "), u" abc ");
  EXPECT_EQ(CutAtFirstBlank(u"tif (TIFF)"), u"tif");
  EXPECT_EQ(CutAtFirstBlank(u" tif"), u" tif");
  EXPECT_EQ(CutAtFirstBlank(u"tif"), u"tif");
  EXPECT_EQ(AppendDateSubfolder(u"/shots", 2, &kWhen), u"/shots/2024/03/05");
  // A base that already ends in a slash gets no second one.
  EXPECT_EQ(AppendDateSubfolder(u"/shots/", 1, &kWhen), u"/shots/20240305");
  EXPECT_EQ(AppendDateSubfolder(u"/shots", 0, &kWhen), u"/shots");
  struct Case {
    int scheme;
    const char16_t* target;
    const char16_t* expected;
  } astro[] = {{0, u"M31", u"/a"},          {1, u"NA", u"/a"},
               {1, u"M31", u"/a/M31"},      {2, u"M31", u"/a/20240305"},
               {3, u"M31", u"/a/2024/03/05"}, {4, u"NA", u"/a/20240305"},
               {5, u"M31", u"/a/M31/2024/03/05"}, {6, u"M31", u"/a/20240305/M31"},
               {7, u"M:31", u"/a/2024/03/05/M31"}};
  for (const Case& c : astro) EXPECT_EQ(AppendAstroSubfolder(u"/a", c.scheme, c.target, &kWhen), c.expected) << c.scheme;
}

// Minutes count as 1/60 and seconds as 1/3600: 45 30 36 S is -(45 + 0.5 + 0.01) = -45.51. U+2212
// is read as a minus sign and a comma as a decimal point. An E on a latitude and 61 minutes are
// refused.
TEST(Metadata, CoordinatesAsSignedDegrees) {
  struct Case {
    const char16_t* text;
    bool latitude, ok;
    double degrees;
  } cases[] = {
      {u"45.5", true, true, 45.5},          {u"-7.25", false, true, -7.25},
      {u"\u22127.25", false, true, -7.25},  {u"45\u00B030'00\"N", true, true, 45.5},
      {u"45 30 36 S", true, true, -45.51},  {u"W 122 30", false, true, -122.5},
      {u"91", true, false, 0},              {u"181", false, false, 0},
      {u"45.5 E", true, false, 0},          {u"", true, false, 0},
      {u"abc", true, false, 0},             {u"45 61", true, false, 0},
      {u"12,5", true, true, 12.5},
  };
  for (const Case& c : cases) {
    double d = 0;
    EXPECT_EQ(ParseMetadataNumber(c.text, d, c.latitude), c.ok) << WToUtf8(c.text);
    if (c.ok) {
      EXPECT_NEAR(d, c.degrees, 1e-9) << WToUtf8(c.text);
    }
  }
}

TEST(Errors, TheSystemTextOrTheGenericOne) {
  i18n_load_memory(R"(<language code="en"><string key="ids_errgeneric">Something failed</string></language>)", {});
  ScopedMessageBoxes boxes;
  // Set directly before the report, because other system calls in between may change the thread's
  // last error.
  SetLastError(0);
  ReportLastError();
  SetLastError(ERROR_ACCESS_DENIED);
  ReportLastError();
  ReportSystemError(0x1234);
  ASSERT_EQ(boxes.boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.boxes.shown[0].text, u"Something failed");
  EXPECT_EQ(boxes.boxes.shown[1].text, SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(boxes.boxes.shown[1].text.empty());
  EXPECT_EQ(boxes.boxes.shown[2].text, u"Something failed. 0x00001234");
  EXPECT_EQ(boxes.boxes.shown[2].type & MB_ICONMASK, MB_ICONWARNING);
  i18n_load_memory("<language code=\"en\"/>", {});
}

TEST(ClipboardText, NullDoesNothing) {
  MemoryClipboard clip;
  SetClipboard(&clip);
  CopyTextToClipboard(nullptr, nullptr);
  EXPECT_EQ(clip.sets, 0);
  CopyTextToClipboard(u"L1\t2.00\r\n", nullptr);
  EXPECT_EQ(clip.GetText(), u"L1\t2.00\r\n");
  clip.refuse = true;
  CopyTextToClipboard(u"x", nullptr);  // a clipboard held elsewhere: nothing, no failure
  // Must come before the function ends: clip is a local object, and the installed pointer would
  // outlive it.
  SetClipboard(nullptr);
}

TEST(CapturePaths, NamesExtensionsAndUniqueSuffixes) {
  QTemporaryDir dir;
  CaptureNaming n;
  n.folder = QtToW(dir.path());
  n.subfolderScheme = 1;
  n.nameFormat = 6;
  // Neither the blank nor the colon reaches the name, so the prefix becomes "shot".
  n.prefix = u" shot:";
  n.fileType = u"png (PNG)";
  uint32_t counter = 7;
  CaptureFileOptions o;
  std::mutex lock;
  // Sequence 0 means none was given: the counter's 7 is used and moves on to 8.
  const WString first = MakeCaptureFilePath(n, &kWhen, false, false, 0, counter, &o, &lock);
  EXPECT_EQ(first, QtToW(dir.path()) + u"/20240305/shot0007.png");
  EXPECT_EQ(counter, 8u);
  EXPECT_TRUE(QDir(dir.path() + "/20240305").exists());
  // A name that exists gets "(1)", "(2)", ...
  QFile(WToQt(first)).open(QIODevice::WriteOnly);
  // Set back so that the next call arrives at 0007 again and meets the file just made.
  counter = 7;
  EXPECT_EQ(MakeCaptureFilePath(n, &kWhen, false, false, 0, counter, &o, &lock), QtToW(dir.path()) + u"/20240305/shot0007(1).png");
  EXPECT_EQ(MakeCaptureFilePath(n, &kWhen, false, false, 42, counter, &o, &lock), QtToW(dir.path()) + u"/20240305/shot0042.png");
  n.nameFormat = 3;
  EXPECT_TRUE(EndsWithNoCase(MakeCaptureFilePath(n, &kWhen, true, false, 0, counter, &o, nullptr), u"shot2024-03-05-14-07-09.dng"));
  EXPECT_TRUE(o.raw);
  // 48 bits override the chosen png; the null lock shows that one is optional.
  EXPECT_TRUE(EndsWithNoCase(MakeCaptureFilePath(n, &kWhen, false, true, 0, counter, &o, nullptr), u".tif"));
  n.astronomy = true;
  n.target = u"NA";
  n.subfolderScheme = 4;
  EXPECT_TRUE(EndsWithNoCase(MakeCaptureFilePath(n, &kWhen, true, false, 0, counter, &o, nullptr), u"/20240305/shot2024-03-05-14-07-09.fit"));
  n.fitsType = true;
  n.fileType = u"fit";
  EXPECT_TRUE(EndsWithNoCase(MakeCaptureFilePath(n, &kWhen, false, true, 0, counter, &o, nullptr), u".fit"));
  // A name handed to a job that is not written yet is not handed out again until it is released.
  n.astronomy = false;
  n.fitsType = false;
  n.fileType = u"png";
  n.nameFormat = 6;
  std::set<WString> reserved;
  const WString a = MakeCaptureFilePath(n, &kWhen, false, false, 5, counter, &o, &lock, &reserved);
  // Neither path exists on disk, so the "(1)" comes from the reserved set alone.
  const WString b = MakeCaptureFilePath(n, &kWhen, false, false, 5, counter, &o, &lock, &reserved);
  EXPECT_TRUE(EndsWithNoCase(a, u"shot0005.png"));
  EXPECT_TRUE(EndsWithNoCase(b, u"shot0005(1).png"));
  reserved.erase(a);
  EXPECT_EQ(MakeCaptureFilePath(n, &kWhen, false, false, 5, counter, &o, &lock, &reserved), a);
}

TEST(Calibration, RecordsRoundTripAndScale) {
  CalibrationTable t;
  // Without a current calibration the scale is 0, not an error.
  EXPECT_EQ(t.Scale(1, 1), 0);
  t.entries[3] = {u"10x objective \u00B5m", 2.5e6};
  t.current = 3;
  EXPECT_DOUBLE_EQ(t.Scale(1, 2), 1.25e6);
  EXPECT_EQ(t.FirstFree(), 0);
  const std::vector<uint8_t> r = t.ToRecords();
  // 1024 records of 104 bytes; asserted first because the next line indexes into them.
  ASSERT_EQ(r.size(), 1024u * 104u);
  EXPECT_EQ(r[3 * 104], '1');
  CalibrationTable u;
  ASSERT_TRUE(u.FromRecords(r.data(), r.size()));
  EXPECT_EQ(u.entries[3].name, t.entries[3].name);
  EXPECT_EQ(u.entries[3].value, 2.5e6);
  EXPECT_FALSE(u.FromRecords(r.data(), r.size() - 1));
  std::vector<uint8_t> bad = r;
  // The name takes 64 bytes, 32 UTF-16 units with the terminator, which is why 31 characters fit
  // and 32 do not.
  for (size_t i = 0; i < 64; ++i) bad[i] = 'A';  // a name without its terminator
  EXPECT_FALSE(u.FromRecords(bad.data(), bad.size()));
  EXPECT_TRUE(CalibrationTable::NameFits(WString(31, u'x')));
  EXPECT_FALSE(CalibrationTable::NameFits(WString(32, u'x')));
}

}  // namespace
