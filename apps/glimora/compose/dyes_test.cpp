/*
 * Checks the dye file's parser, writer, name order and colour map, and the hue table. Three of the
 * tests read sample.dye from the COMPOSE_TESTDATA folder and depend on its exact dyes and their
 * order; the others build their text in place, mostly to reach damaged or overlong lines.
 */
#include "compose/dyes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace compose {
namespace {

std::string Fixture(const char* name) {
  QFile f(QString(COMPOSE_TESTDATA) + "/" + name);
  // EXPECT and not ASSERT, because ASSERT cannot leave a function that returns a value.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Expects text with bare LF ends; a CR already there would be doubled.
std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(DyeFile, RoundTripsByteExactFromLfAndCrLf) {
  const std::string lf = Fixture("sample.dye");
  for (const std::string& text : {lf, WithCrLf(lf)}) {
    const DyeFile file = ParseDyeFile(text, DyeReader::kEditor);
    EXPECT_EQ(file.header, "Brivo dye list 1\n");
    // Stops the test here on a wrong count, as the lines below index up to dyes[4].
    ASSERT_EQ(file.dyes.size(), 5u);
    EXPECT_EQ(file.dyes[2], (DyeEntry{546, 647, 0x0000FF, u"New Dye 1"}));
    EXPECT_EQ(file.dyes[0].colour, 0xFF0000u);
    // The last dye has no name. Had the parser skipped the line end as white space, the closing
    // line would have become its name.
    EXPECT_EQ(file.dyes[4].name, u"");
    // Both inputs must give the LF text, since the writer knows no other line end.
    EXPECT_EQ(WriteDyeFile(file.header, file.dyes), lf);
  }
  // Only the header and the closing line.
  const std::string empty = "header\n-1\t-1\t-1\t-1\t-1";
  const DyeFile none = ParseDyeFile(empty, DyeReader::kEditor);
  EXPECT_TRUE(none.dyes.empty());
  EXPECT_EQ(WriteDyeFile(none.header, none.dyes), empty);
}

// The damaged line stands between two good ones, so a count of 1 means the reader stopped at it
// and 3 that it accepted it. In the "Broken" row the fifth number is missing, which stops all
// three readers.
TEST(DyeFile, ReadersStopAtTheirDamagedLines) {
  struct Case {
    const char* line;   // the second of three dye lines
    size_t map, editor, select;  // dyes each reader returns
  } cases[] = {
      {"299\t500\t1\t2\t3\tShort", 1, 1, 3},
      {"500\t801\t1\t2\t3\tLong", 1, 1, 3},
      {"500\t500\t1\t-1\t3\tNo colour", 1, 1, 1},
      {"-1\t500\t1\t2\t3\tNo wavelength", 1, 1, 1},
      {"500\t500\t1\t2\tBroken", 1, 1, 1},
      {"500\t500\t256\t2\t3\tWide", 3, 3, 3},
  };
  for (const Case& c : cases) {
    // No closing line: the last dye is read with its whole name.
    const std::string text = std::string("h\n400\t500\t1\t2\t3\tA\n") + c.line + "\n400\t500\t1\t2\t3\tLast";
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseDyeFile(text, DyeReader::kMap).dyes.size(), c.map);
    EXPECT_EQ(ParseDyeFile(text, DyeReader::kEditor).dyes.size(), c.editor);
    const DyeFile all = ParseDyeFile(text, DyeReader::kSelect);
    EXPECT_EQ(all.dyes.size(), c.select);
    if (all.dyes.size() == 3) {
      EXPECT_EQ(all.dyes[2].name, u"Last");
    }
  }
  // A colour byte beyond 255 keeps its low byte.
  EXPECT_EQ(ParseDyeFile("h\n400\t500\t256\t2\t3\tW\n", DyeReader::kMap).dyes[0].colour, 0x030200u);
}

TEST(DyeFile, LongNamesAndHeadersAreCutWithoutLosingTheNextLine) {
  // The header has 601 bytes and the first name 300, both over their limits. The second dye shows
  // that the cut-off rest is passed over and not read as the next line.
  const std::string text = "h" + std::string(600, 'x') + "\n400\t500\t1\t2\t3\t" + std::string(300, 'n') +
                           "\n400\t500\t1\t2\t3\t\xC4rger\n-1\t-1\t-1\t-1\t-1";
  const DyeFile file = ParseDyeFile(text, DyeReader::kEditor);
  EXPECT_EQ(file.header.size(), 499u);
  EXPECT_EQ(file.header.back(), '\n');
  ASSERT_EQ(file.dyes.size(), 2u);
  EXPECT_EQ(file.dyes[0].name, WString(198, u'n'));
  EXPECT_EQ(file.dyes[1].name, u"\u00C4rger");
}

TEST(DyeFile, MapAndOrder) {
  const DyeFile file = ParseDyeFile(Fixture("sample.dye"), DyeReader::kMap);
  const std::map<uint32_t, WString> map = DyeMapOf(file.dyes);
  EXPECT_EQ(map.at(0x0000FF), u"New Dye 1");  // before Texas Red of the same colour
  EXPECT_EQ(map.at(0x00FF00), u"Alexa Fluor 488");  // the later unnamed dye of that colour is left out
  // The zero wavelengths do not matter, as only the names are compared.
  std::vector<DyeEntry> dyes = {{0, 0, 0, u"texas"}, {0, 0, 0, u"Alexa"}, {0, 0, 0, u"DAPI"}};
  EXPECT_EQ(DyeNameOrder(dyes), (std::vector<size_t>{1, 2, 0}));
}

TEST(DyeFile, SavesThroughATemporaryFile) {
  QTemporaryDir dir;
  const WString path = QtToW(dir.filePath("user.dye"));
  const DyeFile file = ParseDyeFile(Fixture("sample.dye"), DyeReader::kEditor);
  ASSERT_TRUE(SaveDyeFile(path, file.header, file.dyes));
  // Compares the dyes after a full trip through the disk, not just the success flag.
  EXPECT_EQ(ReadDyeFile(path, DyeReader::kEditor)->dyes, file.dyes);
  EXPECT_FALSE(ReadDyeFile(path + u".missing", DyeReader::kEditor));
  // A missing folder makes the save fail; it is not created.
  EXPECT_FALSE(SaveDyeFile(QtToW(dir.filePath("no/such/folder.dye")), file.header, file.dyes));
}

TEST(HueTable, EntriesAndNearestIndex) {
  EXPECT_EQ(HueTable()[0], 0x0000FFu);
  EXPECT_EQ(HueTable()[1], 0x0004FFu);
  EXPECT_EQ(HueTable()[120], 0x00FF00u);
  EXPECT_EQ(HueTable()[240], 0xFF0000u);
  struct Case {
    uint32_t colour;
    // 0x0300FF goes to 359 and not 0: entry 359 is 0x0400FF, at squared distance 1, while pure red
    // is at 9. For 0xEF00FF the blue is 239, and entry 304 has about 238 where entry 303 has 242.
    int index;
  } cases[] = {{0x0000FF, 0}, {0x0300FF, 359}, {0x0004FF, 1}, {0xEF00FF, 304}};
  for (const Case& c : cases) EXPECT_EQ(NearestHueIndex(c.colour), c.index) << std::hex << c.colour;
}

}  // namespace
}  // namespace compose
