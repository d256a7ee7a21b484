/*
 * Builds small workbooks, saves them to temporary folders and checks the finished files through
 * ReadWorkbook, a Python process that shares no code with the writer. Failed saves are judged by
 * the reason returned and by what is left in the folder. Opening goes to a RecordingShellOps,
 * installed through a setting that outlives the test, so the test that sets it also resets it.
 */
#include "workbook/workbook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

#include "image/dib.h"
#include "platform/shellops.h"
#include "workbook/workbook_test_support.h"

namespace workbook {
namespace {

using workbook_testing::ReadWorkbook;

// The two resolutions differ on purpose: only then can a test tell whether the horizontal one was
// copied over the vertical one, and whether that happened in the caller's block.
PackedDib Picture(int w, int h) {
  PackedDib d = PackedDib::Create(w, h, 24);
  d.header()->biXPelsPerMeter = 3780;
  d.header()->biYPelsPerMeter = 1;
  for (int i = 0; i < static_cast<int>(d.stride()) * h; ++i) d.bits()[i] = static_cast<uint8_t>(i * 7);
  return d;
}

TEST(Workbook, CellsNumbersAndAPictureAreReadBackByOtherReaders) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/book.xlsx";
  Workbook b;
  b.Text(0, 0, u"No.");
  b.Text(0, 1, u"Fl\u00e4che (\u00b5m\u00b2)");
  b.Number(1, 0, 12);
  // Digits given as text must come back as type s with the trailing zero kept; as a number, 3.50
  // would read 3.5.
  b.Text(1, 1, u"3.50");
  b.Number(2, 0, -0.25);
  const PackedDib pic = Picture(90, 60);
  const std::vector<uint8_t> before(static_cast<const uint8_t*>(pic.get()), static_cast<const uint8_t*>(pic.get()) + 40);
  // At 0.75 points a pixel, 90 x 60 pixels are 67.5 x 45 points, so reading back 60 x 40 shows
  // that the scale was applied.
  b.Picture(4, 0, BitmapFileBytes(pic.get()), 90, 60, 60, 40);
  b.FitColumns();
  std::string why;
  ASSERT_TRUE(b.Save(Utf8ToW(path), why)) << why;
  EXPECT_EQ(ReadWorkbook(path),
            "A1 s 'No.' General\n"
            "B1 s 'Fl\u00e4che (\u00b5m\u00b2)' General\n"
            "A2 n 12 General\n"
            "B2 s '3.50' General\n"
            "A3 n -0.25 General\n"
            "width A 9.1\n"
            "width B 14.3\n"
            "picture at col 0 row 4 size 60.00 x 40.00 pt\n"
            "media bmp\n");
  // The picture is a copy: the caller's header is as it was.
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(pic.get()), static_cast<const uint8_t*>(pic.get()) + 40), before);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{"book.xlsx"});  // no temporary left
}

TEST(Workbook, BitmapFileHasTheFileHeaderAndTheHorizontalResolutionTwice) {
  const PackedDib pic = Picture(3, 2);
  const std::vector<uint8_t> bmp = BitmapFileBytes(pic.get());
  // A row of 3 pixels takes 9 bytes, padded to 12; two rows after the 14 and 40 header bytes make
  // 78.
  ASSERT_EQ(bmp.size(), 14 + 40 + 12u * 2);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // Little-endian; the top byte is widened first so that its shift cannot reach an int's sign bit.
  auto u32 = [&](size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t{bmp[at + 3]} << 24; };
  EXPECT_EQ(u32(2), bmp.size());
  EXPECT_EQ(u32(6), 0u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14 + 24), 3780u);
  EXPECT_EQ(u32(14 + 28), 3780u);
  EXPECT_EQ(pic.header()->biYPelsPerMeter, 1);
  EXPECT_TRUE(BitmapFileBytes(nullptr).empty());
}

TEST(Workbook, AFailedSaveSaysWhyAndLeavesWhatWasThere) {
  QTemporaryDir dir;
  Workbook b;
  b.Text(0, 0, u"x");
  std::string why;
  EXPECT_FALSE(b.Save(Utf8ToW(dir.path().toStdString() + "/missing/book.xlsx"), why));
  EXPECT_FALSE(why.empty());
  // A folder in the way: the rename fails after the workbook was written, and the folder stays.
  const std::string blocked = dir.path().toStdString() + "/blocked.xlsx";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked + "/inside")));
  // Cleared so that the second failure has to supply its own reason.
  why.clear();
  EXPECT_FALSE(b.Save(Utf8ToW(blocked), why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(QDir(QString::fromStdString(blocked + "/inside")).exists());
  // Counts files only, so the blocking folder is left out and a leftover temporary file would
  // show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(Workbook, SavedWorkbooksAreOpenedWithTheDesktopsProgramAndFailuresReported) {
  RecordingShellOps shell;
  SetShellOps(&shell);
  Workbook b;
  b.Number(0, 0, 1);
  ExportOutcome o = SaveAndOpen(b, u"count");
  EXPECT_TRUE(o.written);
  EXPECT_TRUE(o.opened);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], "open " + WToUtf8(o.path));
  EXPECT_TRUE(WToUtf8(o.path).ends_with("/count.xlsx"));
  EXPECT_NE(ReadWorkbook(WToUtf8(o.path)).find("A1 n 1 General"), std::string::npos);
  EXPECT_TRUE(OutcomeText(o).empty());
  shell.answer = false;
  o = SaveAndOpen(b, u"count");
  EXPECT_TRUE(o.written);
  EXPECT_FALSE(o.opened);
  const std::string text = WToUtf8(OutcomeText(o));
  EXPECT_NE(text.find(WToUtf8(o.path)), std::string::npos);
  EXPECT_NE(text.find("no program"), std::string::npos);
  // The recorder is a local object, so the pointer to it must not stay installed.
  SetShellOps(nullptr);
}

}  // namespace
}  // namespace workbook
