/*
 * Makes FITS files in a temporary directory and opens them with OpenFits, checking which are
 * refused and for what reason, and what an accepted one reports. The header helpers return whole
 * 2880-byte blocks, so a file is made by joining header strings and padded data. The fixture
 * writes those bytes plain or gzip-compressed and hands back the path to open. The memory budget
 * outlives a test, so one that lowers it relies on TearDown to put it back.
 */
#include "inputguard/fits.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputguard/budget.h"

namespace inputguard {
namespace {

// A header of the given cards (END added), padded to whole blocks.
std::string header(const std::vector<std::string>& cards) {
  std::string h;
  for (std::string c : cards) {
    // A card is exactly 80 characters: a shorter one is filled with spaces, a longer one is cut.
    c.resize(80, ' ');
    h += c;
  }
  h += std::string("END").append(77, ' ');
  // Rounds up to the next multiple of 2880. Five cards and END are 480 bytes: (480 + 2879) / 2880
  // is 1, so one block of 2880.
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  return h;
}

// Key in 8 columns, then "= ", then the value pushed right to end in column 30. A value over 20
// characters is kept whole here, and header() cuts the card at 80.
std::string card(const std::string& key, const std::string& value) {
  std::string k = key;
  k.resize(8, ' ');
  std::string v = value;
  if (v.size() < 20) v.insert(0, 20 - v.size(), ' ');
  return k + "= " + v;
}

// Empty axes give NAXIS 0, a unit without data, so the next header can follow it directly. The
// cards in more come after the axis lengths and before END.
std::string imageHeader(int bitpix, std::vector<long> axes, std::vector<std::string> more = {}) {
  std::vector<std::string> cards = {card("SIMPLE", "T"), card("BITPIX", std::to_string(bitpix)),
                                    card("NAXIS", std::to_string(axes.size()))};
  for (size_t k = 0; k < axes.size(); ++k) cards.push_back(card("NAXIS" + std::to_string(k + 1), std::to_string(axes[k])));
  cards.insert(cards.end(), more.begin(), more.end());
  return header(cards);
}

std::string extensionHeader(std::vector<long> axes) {
  std::vector<std::string> cards = {card("XTENSION", "'IMAGE   '"), card("BITPIX", "8"), card("NAXIS", std::to_string(axes.size()))};
  for (size_t k = 0; k < axes.size(); ++k) cards.push_back(card("NAXIS" + std::to_string(k + 1), std::to_string(axes[k])));
  cards.push_back(card("PCOUNT", "0"));
  cards.push_back(card("GCOUNT", "1"));
  return header(cards);
}

// Fills a data unit up to whole blocks with zero bytes, where a header is filled with spaces. 12
// bytes become 2880, 3072 become 5760, and an empty string stays empty.
std::string padded(std::string s) {
  s.resize((s.size() + 2879) / 2880 * 2880, '\0');
  return s;
}

class FitsGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/inputguard_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // 0 brings back the machine's own budget for the tests that run after this one.
    SetMemoryBudgetForTesting(0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string p = dir_ + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  // gzip of the bytes, then `zeros` zero bytes more in the same stream (a bomb's padding).
  std::string writeGzip(const std::string& name, const std::string& bytes, size_t zeros) {
    const std::string p = dir_ + "/" + name;
    gzFile g = gzopen(p.c_str(), "wb1");
    gzwrite(g, bytes.data(), static_cast<unsigned>(bytes.size()));
    // The zeros go out in pieces of 1 MiB, so a long stream never needs its full size in memory
    // here.
    const std::vector<char> block(1 << 20, 0);
    for (size_t left = zeros; left > 0;) {
      const size_t n = std::min(left, block.size());
      gzwrite(g, block.data(), static_cast<unsigned>(n));
      left -= n;
    }
    gzclose(g);
    return p;
  }
  std::string dir_;
};

// Headers that name sizes cfitsio would trust: each is refused before cfitsio reads it, with the reason.
TEST_F(FitsGuard, RefusesHeadersThatWouldMisleadTheLibrary) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::vector<long> many500(500, 1), many999(999, 1);
  // One block of data, enough for the tiny images, so that missing data is not what gets them
  // refused.
  const std::string someData(2880, '\0');
  // Each reason is a part of the expected message. In "overflow" three axes of 2147483647 at 8
  // bytes a pixel pass 64 bits. "short" declares 100 x 100 x 2 = 20000 bytes and has 2880. "noend"
  // keeps 2800 bytes: its END card is still there, but the block is not whole. "heap" declares
  // 999999999999 bytes after a table of 8, and none follow.
  const std::vector<Case> cases = {
      // cfitsio keeps 99 axis lengths: these wrote past them inside its open call.
      {"naxis500", imageHeader(8, many500) + someData, "more than three axes"},
      {"naxis999", imageHeader(8, many999) + someData, "more than three axes"},
      {"naxis4", imageHeader(8, {2, 2, 2, 2}) + someData, "more than three axes"},
      {"naxis1000", header({card("SIMPLE", "T"), card("BITPIX", "8"), card("NAXIS", "1000")}), "no valid NAXIS"},
      {"bitpix", imageHeader(7, {2, 2}) + someData, "no valid BITPIX"},
      {"negative", imageHeader(8, {-5, 2}) + someData, "no valid NAXIS1"},
      {"overflow", imageHeader(64, {2147483647, 2147483647, 2147483647}) + someData, "sizes beyond any file"},
      {"zero", imageHeader(8, {0, 2}) + someData, "no usable size"},
      {"groups", imageHeader(8, {0, 2}, {card("GROUPS", "T"), card("PCOUNT", "0"), card("GCOUNT", "1")}), "random groups"},
      {"short", imageHeader(16, {100, 100}) + std::string(2880, '\0'), "too few"},
      {"noend", imageHeader(8, {2, 2}).substr(0, 2880 - 80), "damaged or cut short"},
      {"notfits", std::string(2880, 'x'), "not a FITS file"},
      {"bzip2", "BZh91AY&SY" + std::string(100, '\0'), "not read (gzip is)"},
      // An empty primary array, then units whose sizes lie.
      {"extnaxis", imageHeader(8, {}) + extensionHeader(std::vector<long>(150, 1)) + someData, "more than three axes"},
      {"gcount", imageHeader(8, {}) + header({card("XTENSION", "'IMAGE   '"), card("BITPIX", "8"), card("NAXIS", "2"),
                                              card("NAXIS1", "2"), card("NAXIS2", "2"), card("PCOUNT", "0"), card("GCOUNT", "7")}),
       "no valid GCOUNT"},
      {"heap", imageHeader(8, {}) + header({card("XTENSION", "'BINTABLE'"), card("BITPIX", "8"), card("NAXIS", "2"),
                                            card("NAXIS1", "8"), card("NAXIS2", "1"), card("PCOUNT", "999999999999"),
                                            card("GCOUNT", "1"), card("TFIELDS", "1")}),
       "cut short"},
      {"twice", imageHeader(8, {}) + header({card("XTENSION", "'BINTABLE'"), card("BITPIX", "8"), card("NAXIS", "2"),
                                             card("NAXIS1", "8"), card("NAXIS2", "1"), card("PCOUNT", "0"), card("GCOUNT", "1"),
                                             card("TFIELDS", "1"), card("ZIMAGE", "T"), card("ZBITPIX", "8"),
                                             card("ZNAXIS", "2"), card("ZNAXIS1", "10"), card("ZNAXIS1", "99999"),
                                             card("ZNAXIS2", "10")}) + someData,
       "ZNAXIS1 twice"},
      {"zaxes", imageHeader(8, {}) + header({card("XTENSION", "'BINTABLE'"), card("BITPIX", "8"), card("NAXIS", "2"),
                                             card("NAXIS1", "8"), card("NAXIS2", "1"), card("PCOUNT", "0"), card("GCOUNT", "1"),
                                             card("TFIELDS", "1"), card("ZIMAGE", "T"), card("ZBITPIX", "8"),
                                             card("ZNAXIS", "500")}) + someData,
       "more than three axes"},
      {"ztile", imageHeader(8, {}) + header({card("XTENSION", "'BINTABLE'"), card("BITPIX", "8"), card("NAXIS", "2"),
                                             card("NAXIS1", "8"), card("NAXIS2", "1"), card("PCOUNT", "0"), card("GCOUNT", "1"),
                                             card("TFIELDS", "1"), card("ZIMAGE", "T"), card("ZBITPIX", "8"), card("ZNAXIS", "2"),
                                             card("ZNAXIS1", "10"), card("ZNAXIS2", "10"), card("ZTILE1", "1000000")}) + someData,
       "no valid ZTILE1"},
  };
  for (const Case& c : cases) {
    FitsFile f;
    std::string why;
    EXPECT_FALSE(OpenFits(write(c.name, c.bytes), {}, f, &why)) << c.name;
    // A refusal alone is not enough: a file turned down for another reason would hide that its own
    // check no longer works.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_EQ(f.get(), nullptr) << c.name;
  }
}

// The images the programs read open at their unit: a plain one, one in an extension after an empty primary
// array, a tile-compressed one, and a name with brackets, which cfitsio would read as a unit to move to.
TEST_F(FitsGuard, OpensImagesAtTheirUnit) {
  const std::string grey = imageHeader(8, {4, 3}) + padded(std::string(12, '\x07'));
  const std::string colour = imageHeader(16, {2, 2, 3}) + padded(std::string(24, '\0'));
  const std::string inExtension = imageHeader(8, {}) + extensionHeader({5, 6}) + padded(std::string(30, '\0'));
  const std::string tiled = dir_ + "/tiled.fits";
  {
    // cfitsio carries an error along in st from call to call, so the one check after closing
    // covers them all.
    int st = 0;
    fitsfile* f = nullptr;
    // Here the extended file name syntax is wanted: "!" replaces an existing file and "[compress
    // R]" asks for Rice tile compression.
    fits_create_file(&f, ("!" + tiled + "[compress R]").c_str(), &st);
    long axes[2] = {64, 48};
    fits_create_img(f, SHORT_IMG, 2, axes, &st);
    std::vector<short> px(64 * 48, 5);
    fits_write_img(f, TSHORT, 1, static_cast<LONGLONG>(px.size()), px.data(), &st);
    fits_close_file(f, &st);
    ASSERT_EQ(st, 0);
  }
  struct Case {
    std::string path;
    int hdu, naxis;
    long w, h, planes;
    bool tileCompressed;
  };
  // The compressed image is expected at unit 2, because cfitsio stores it in a binary table behind
  // an empty primary array. An image of two axes reports 1 plane.
  const std::vector<Case> cases = {{write("grey.fits", grey), 1, 2, 4, 3, 1, false},
                                   {write("colour.fits", colour), 1, 3, 2, 2, 3, false},
                                   {write("ext.fits", inExtension), 2, 2, 5, 6, 1, false},
                                   {tiled, 2, 2, 64, 48, 1, true},
                                   {write("frame[1].fits", grey), 1, 2, 4, 3, 1, false}};
  for (const Case& c : cases) {
    FitsFile f;
    std::string why;
    ASSERT_TRUE(OpenFits(c.path, {}, f, &why)) << c.path << ": " << why;
    int hdu = 0;
    // Asks cfitsio where it stands, so the handle's real position is tested and not just the
    // number kept in image().
    fits_get_hdu_num(f.get(), &hdu);
    EXPECT_EQ(hdu, c.hdu) << c.path;
    EXPECT_EQ(f.image().naxis, c.naxis) << c.path;
    EXPECT_EQ(f.image().axes[0], c.w) << c.path;
    EXPECT_EQ(f.image().axes[1], c.h) << c.path;
    EXPECT_EQ(f.image().axes[2], c.planes) << c.path;
    EXPECT_EQ(f.image().tileCompressed, c.tileCompressed) << c.path;
  }
}

// A gzip-compressed file is unpacked only up to the end of its image, however long its stream goes on, and
// refused before unpacking when its image and what the program makes of it exceed the budget.
TEST_F(FitsGuard, UnpacksGzipOnlyAsFarAsTheImage) {
  // One header block and 64 x 48 = 3072 bytes of pixels padded to 5760, so 8640 bytes in all. That
  // is the count expected below, block padding included, with none of the 200 MiB that follow.
  const std::string image = imageHeader(8, {64, 48}) + padded(std::string(64 * 48, '\x20'));
  const std::string bomb = writeGzip("bomb.fits", image, size_t{200} << 20);
  FitsFile f;
  std::string why;
  ASSERT_TRUE(OpenFits(bomb, {}, f, &why)) << why;
  EXPECT_EQ(f.unpackedBytes(), image.size());
  std::vector<unsigned char> row(64);
  // Pixel positions count from 1, so this is the start of the last row: reading it shows that the
  // unpacked part reaches the image's end.
  long first[2] = {1, 48};
  int st = 0, anynul = 0;
  fits_read_pix(f.get(), TBYTE, first, 64, nullptr, row.data(), &anynul, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(row[63], 0x20);

  SetMemoryBudgetForTesting(uint64_t{64} << 20);
  FitsPolicy policy;
  // 4000 x 4000 pixels at 6 bytes are 96000000. The unpacked file adds 16004160 (a header block
  // and the padded pixels), which makes 112004160 bytes, or 107 MB when divided by 1048576 and
  // rounded.
  policy.cost = [](const FitsImage& i) { return i.Pixels() * 6; };
  // 17 MiB of zeros are more than the 16001280 bytes the image needs, so only the budget can
  // refuse this file.
  const std::string large = writeGzip("large.fits", imageHeader(8, {4000, 4000}), size_t{17} << 20);
  uint64_t unpacked = 0;
  FitsFile g;
  EXPECT_FALSE(OpenFits(large, policy, g, &why));
  EXPECT_NE(why.find("needs 107 MB to open, more than the 64 MB allowed"), std::string::npos) << why;

  // A stream cut short inside the image is refused as too few data.
  const std::string shortStream = writeGzip("short.fits", imageHeader(8, {64, 48}) + std::string(100, '\0'), 0);
  EXPECT_FALSE(OpenFits(shortStream, {}, g, &why));
  EXPECT_NE(why.find("too few"), std::string::npos) << why;
  (void)unpacked;
}

}  // namespace
}  // namespace inputguard
