// The batch-record page and the batch-save dialog headless: their checks and the messages they show, the
// sample path, and the capture file vocabulary behind them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "capture/capture_files.h"
#include "capture/capture_module.h"
#include "capture/page_test.h"
#include "view/scope_view.h"
#include "widgets/dialog.h"

using BatchDialogs = CapturePageTest;

// The page is used without a sheet around it: Prepare makes its controls, and OnApply is called as
// the sheet would call it.
TEST_F(BatchDialogs, RecordPageRefusesNumbersOutsideTheirRangesAndStoresGoodOnes) {
  app.WriteProfileInt(u"BatchRecord", u"Number", 1);
  app.WriteProfileInt(u"BatchRecord", u"Inteval", 50000);
  CBatchRecordDlg page(app);
  // Values outside their ranges move to the nearest bound, 1 up to 2 and 50000 down to 36000.
  EXPECT_EQ(page.number, 2);
  EXPECT_EQ(page.interval, 36000);
  ASSERT_TRUE(page.Prepare());
  const struct {
    const char16_t *number, *interval;
    const char* box;
  } cases[] = {
      {u"1", u"10", "outofrange"},       {u"10001", u"10", "outofrange"}, {u"abc", u"10", "integerinvalid"},
      {u"10", u"36001", "outofrange"},   {u"10", u"x", "integerinvalid"}, {u"", u"10", "integerinvalid"},
  };
  // Each row has a single bad field, so the message can only come from that one. The last row
  // shows that an empty field counts as no number rather than as out of range.
  for (const auto& c : cases) {
    page.SetDlgItemText(1086, c.number);
    page.SetDlgItemText(1089, c.interval);
    // Emptying the list makes sure that the box looked at below was raised by this row.
    boxes.boxes.shown.clear();
    EXPECT_FALSE(page.OnApply()) << WToUtf8(c.number) << " " << WToUtf8(c.interval);
    EXPECT_NE(LastBox().find(c.box), std::string::npos) << LastBox();
  }
  page.SetDlgItemText(1086, u"10000");
  // The blank behind the digit is trimmed, and an interval of 0 is allowed.
  page.SetDlgItemText(1089, u"0 ");
  EXPECT_TRUE(page.OnApply());
  EXPECT_EQ(app.GetProfileInt(u"BatchRecord", u"Number", 0), 10000);
  // The default of -1 tells a stored 0 from a value that was never written.
  EXPECT_EQ(app.GetProfileInt(u"BatchRecord", u"Inteval", -1), 0);
}

TEST_F(BatchDialogs, SaveDialogShowsTheSampleRefusesAForbiddenPrefixAndStoresItsChoice) {
  QTemporaryDir dir;
  CBatchSaveDlg d(app);
  d.folder = QtToW(dir.path());
  d.fileTypes = FillCaptureFileTypes(false, false);
  ASSERT_FALSE(d.fileTypes.empty());
  d.fileType = u"png";
  d.nameFormat = 6;
  d.prefix = u"cells";
  ASSERT_TRUE(d.Prepare());
  // The numbered format with its check box off starts at 0001.
  EXPECT_EQ(WToUtf8(d.GetDlgItemText(1068)), dir.path().toStdString() + "/cells0001.png");
  EXPECT_TRUE(d.GetDlgItem(1041).IsWindowEnabled());
  d.CheckDlgButton(1059, 1);
  d.SetDlgItemText(1041, u"42");
  // Called directly so that the sample follows both settings, whatever notifications they have
  // sent.
  d.UpdateSample();
  EXPECT_EQ(WToUtf8(d.GetDlgItemText(1068)), dir.path().toStdString() + "/cells0042.png");
  // The new text alone raises the message, because each change of the prefix rebuilds the sample;
  // OK has not been pressed yet.
  d.SetDlgItemText(1012, u"a?b");
  EXPECT_EQ(LastBox(), "filenr");
  // Without this the check after OnOK could be met by the box which the sample has already raised.
  boxes.boxes.shown.clear();
  d.OnOK();
  EXPECT_FALSE(d.Ended());
  EXPECT_EQ(LastBox(), "filenr");
  d.SetDlgItemText(1012, u"  run ");
  d.SetDlgItemText(1039, u"sub/folder");  // relative: below the automatic-saving folder
  d.OnOK();
  ASSERT_TRUE(d.Ended());
  EXPECT_EQ(WToUtf8(d.prefix), "run");
  EXPECT_EQ(WToUtf8(d.fileType), "png");
  EXPECT_TRUE(d.sequence);
  EXPECT_EQ(d.sequenceStart, 42u);
  EXPECT_EQ(app.GetProfileInt(u"Auto", u"SeqStart", 0), 42);
  // The subfolder did not exist before; the folder check in OnOK has made it.
  EXPECT_TRUE(QDir(WToQt(d.folder)).exists());
  EXPECT_TRUE(WToQt(d.folder).endsWith("/sub/folder"));
}

TEST(CaptureFiles, TypesSamplesAndPaths) {
  EXPECT_NE(FileTypeIdOf(u"JPG (JPEG)"), 0u);
  EXPECT_EQ(FileTypeIdOf(u"JPG (JPEG)"), FileTypeIdOf(u".jpg"));
  EXPECT_EQ(FileTypeIdOf(u""), 0u);
  EXPECT_EQ(FileTypeIdOf(u"xyz"), 0u);
  const auto astro = FillCaptureFileTypes(true, false);
  EXPECT_EQ(WToUtf8(astro.back()), "fit (FITS)");
  EXPECT_EQ(WToUtf8(FillCaptureFileTypes(false, true).back()), "bmp (BMP)");
  // A fixed time makes the expected names exact: 5 March 2024, 22:10:07 and 250 milliseconds.
  const LocalTime when{2024, 3, 5, 22, 10, 7, 250};
  SampleInput in;
  in.folder = u" /data ";
  in.scheme = 2;
  in.nameFormat = 5;
  in.extension = u"tif";
  // Scheme 2 adds year, month and day as three folders, and format 5 is the last time pattern,
  // with milliseconds. The blanks around the folder are gone, and the empty prefix leaves the time
  // as the whole name.
  EXPECT_EQ(WToUtf8(*CaptureSamplePath(in, &when)), "/data/2024/03/05/2024-03-05-22-10-07-250.tif");
  in.astronomy = true;
  in.scheme = 4;
  in.target = u"NA";
  in.prefix = u"m";
  in.nameFormat = 6;
  in.number = 7;
  // In astronomy scheme 4 is target, then date. The target "NA" adds no folder of its own, so only
  // 20240305 remains, and the number 7 is padded to 0007.
  EXPECT_EQ(WToUtf8(*CaptureSamplePath(in, &when)), "/data/20240305/m0007.tif");
  in.prefix = u"a|b";
  EXPECT_FALSE(CaptureSamplePath(in, &when));
  EXPECT_EQ(WToUtf8(*ResolveBrowsePath(u" shots ", u"/base")), "/base/shots");
  EXPECT_EQ(WToUtf8(*ResolveBrowsePath(u"/abs/x", u"/base")), "/abs/x");
  // A text of blanks is refused even though a base is there; it does not stand for the base
  // itself.
  EXPECT_FALSE(ResolveBrowsePath(u"  ", u"/base"));
  EXPECT_EQ(SubfolderSchemeLabels(true, [](const char* k) { return Utf8ToW(k); }).size(), 8u);
  // Skipping four characters drops "ids_", so the labels show the bare words of their keys. Entry
  // 5 is the target followed by the date in three levels.
  EXPECT_EQ(WToUtf8(SubfolderSchemeLabels(true, [](const char* k) { return Utf8ToW(k + 4); })[5]),
            "target\\year(YYYY)\\month(MM)\\day(DD)");
}

TEST_F(BatchDialogs, AviPathsGetTheirEndingAndAReplaceQuestion) {
  QTemporaryDir dir;
  const WString base = QtToW(dir.path());
  CBatchSaveDlg d(app);  // any dialog with an edit 1012
  ASSERT_TRUE(d.Prepare());
  // The three texts take the three ways: "run1" gets ".avi", "run1." only "avi", and "run1.AVI"
  // stays as typed because the ending is compared without regard to case.
  for (const char16_t* text : {u"run1", u"run1.", u"run1.AVI"}) {
    d.SetDlgItemText(1012, text);
    WString out;
    ASSERT_TRUE(ValidateAviPath(d, 1012, base, out));
    EXPECT_EQ(WToQt(out), dir.path() + (WString(text) == u"run1.AVI" ? "/run1.AVI" : "/run1.avi"));
  }
  // An empty file is enough, since only its existence leads to the question.
  QFile f(dir.path() + "/run1.avi");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  d.SetDlgItemText(1012, u"run1");
  boxes.boxes.answers = {IDNO};
  WString out;
  EXPECT_FALSE(ValidateAviPath(d, 1012, base, out));
  boxes.boxes.answers = {IDYES};
  EXPECT_TRUE(ValidateAviPath(d, 1012, base, out));
  d.SetDlgItemText(1012, u"");
  EXPECT_FALSE(ValidateAviPath(d, 1012, base, out));
  EXPECT_EQ(LastBox(), "stepdir");
}

// Four views cover the cases: one changed with a file, one with changed measurements and no file,
// one unchanged, and one without an image.
TEST_F(BatchDialogs, BatchSaveOfViewsWritesTheModifiedOnesAndAsksOnlyForThoseWithoutAFile) {
  QTemporaryDir dir;
  // The folder is only named here, not made; the batch save has to create it.
  const QString batch = dir.filePath("batch");
  app.WriteProfileString(u"Auto", u"Path", QtToW(batch));
  app.captureFileType = u"png";
  auto image = [] { return PackedDib::Create(8, 6, 24); };
  CScopeView filed, unnamed, unchanged, empty;
  const WString filedPath = QtToW(dir.filePath("a.png"));
  filed.SetImage(image(), {}, 0, 0, filedPath, nullptr, 0, 0);
  filed.fileBacked = true;
  unnamed.SetImage(image(), {}, 0, 0, u"*b", nullptr, 0, 0);
  unchanged.SetImage(image(), {}, 0, 0, u"*c", nullptr, 0, 0);
  filed.modifiedImage = true;
  unnamed.modifiedMeasure = true;
  const std::vector<CScopeView*> views{&filed, &unnamed, &unchanged, &empty};
  int dialogs = 0;
  INT_PTR answer = IDCANCEL;
  // The answer is captured by reference, so assigning it later changes what the next dialog
  // returns without a new answerer.
  SetModalAnswerer([&](CDialog&) {
    ++dialogs;
    return answer;
  });
  // The first view has a file and could be written without asking, yet it is not there after the
  // cancel. The dialog therefore has to come before the first write.
  EXPECT_EQ(BatchSaveViews(app, nullptr, views), -1);  // cancelled: nothing written
  EXPECT_FALSE(QFileInfo::exists(WToQt(filedPath)));
  answer = IDOK;
  EXPECT_EQ(BatchSaveViews(app, nullptr, views), 2);
  // One dialog was cancelled and one accepted, so the view with a file added none.
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(QFileInfo::exists(WToQt(filedPath)));
  EXPECT_EQ(filed.path, filedPath);
  EXPECT_TRUE(unnamed.fileBacked);
  EXPECT_EQ(QFileInfo(WToQt(unnamed.path)).absolutePath(), batch);
  EXPECT_TRUE(QFileInfo::exists(WToQt(unnamed.path)));
  EXPECT_FALSE(unnamed.modifiedMeasure);
  EXPECT_FALSE(unchanged.fileBacked);
  // A modified view with a file is saved into it without the dialog.
  filed.modifiedImage = true;
  EXPECT_EQ(BatchSaveViews(app, nullptr, views), 1);
  EXPECT_EQ(dialogs, 2);
  // The answerer refers to local variables and must be removed before they go out of scope.
  SetModalAnswerer(nullptr);
}

TEST_F(BatchDialogs, ThumbnailBatchSaveCountsMeasurementsOutsideAstronomyUnlessTheViewKeepsThemOut) {
  CScopeView v;
  v.SetImage(PackedDib::Create(4, 4, 24), {}, 0, 0, u"*m", nullptr, 0, 0);
  const struct {
    bool image, measure, astronomy;
    uint32_t flags;
    bool want;
  } cases[] = {
      {true, false, true, 4, true},    // a changed image always
      {false, true, false, 0, true},   // changed measurements
      {false, true, false, 4, false},  // kept out, no layers
      {false, true, true, 0, false},   // not in the astronomy edition
      {false, false, false, 0, false},
  };
  // One view serves every row, and each row sets all four inputs, so nothing carries over from the
  // row before.
  for (const auto& c : cases) {
    v.modifiedImage = c.image;
    v.modifiedMeasure = c.measure;
    v.flags = c.flags;
    app.astronomy = c.astronomy;
    EXPECT_EQ(NeedsBatchSave(app, v), c.want) << c.image << c.measure << c.astronomy << c.flags;
  }
  app.astronomy = false;
  CScopeView none;
  EXPECT_FALSE(NeedsBatchSave(app, none));
}
