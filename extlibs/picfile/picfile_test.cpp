/*
 * Exercises the library through its C entry points, mostly in memory: helpers build a DIB or a
 * file byte by byte, the library saves or opens it, and the result is compared with pixels worked
 * out separately. Files in the layouts of other programs are made with libpng and libtiff
 * directly, so that a reader is not checked only against the library's own writer. Damaged and
 * boastful files must come back as null with an error text, and some tests also bound the heap
 * used on the way. Blocks the library returns belong to the test and go back through PicFile_Free,
 * either directly or inside bytesOf() and contentOf(). The limits are shared by the whole process,
 * so the test that lowers one puts the old value back.
 */
#include "picfile/picfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picfile/dib_layout.h"
#include "picfile_internal.h"
#include "testing/heap_peak.h"

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace {

// A DIB in memory for the tests: w × h at the bit count, pixels from a pattern.
std::vector<uint8_t> makeDib(int w, int h, int bits) {
  // Only images of up to 8 bits have a colour table: 2, 16 or 256 entries of four bytes each.
  // Deeper ones go straight from the header to the rows.
  const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
  const uint32_t stride = picfile::Stride(w, static_cast<uint16_t>(bits));
  // A 5 × 4 image at 8 bits, for example, has rows of 8 bytes and takes 40 + 1024 + 32 = 1096
  // bytes.
  std::vector<uint8_t> d(40 + 4 * colours + stride * static_cast<size_t>(h), 0);
  // sizeImage is filled in with the length of all the rows; the round-trip test uses it to find
  // where the pixels begin.
  picfile::Header hd{40, w, h, 1, static_cast<uint16_t>(bits), 0, stride * static_cast<uint32_t>(h), 3780, 3780, colours, 0};
  std::memcpy(d.data(), &hd, 40);
  for (uint32_t i = 0; i < colours; ++i) {
    d[40 + 4 * i] = static_cast<uint8_t>(i * 7);        // not a grey table: a palette
    d[40 + 4 * i + 1] = static_cast<uint8_t>(i * 3);
    d[40 + 4 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  uint8_t* bitsp = d.data() + 40 + 4 * colours;
  // The pattern runs over the full stride, padding included; the steps below then clear what is
  // not a pixel. The factors 13 and 7 make neighbouring bytes and rows differ, so that shifted or
  // swapped rows show.
  for (int y = 0; y < h; ++y)
    for (uint32_t x = 0; x < stride; ++x) bitsp[stride * static_cast<size_t>(y) + x] = static_cast<uint8_t>(x * 13 + y * 7);
  // Padding bytes carry no meaning: keep them zero so that files compare by pixels.
  const uint32_t used = (static_cast<uint32_t>(w) * static_cast<uint32_t>(bits == 30 || bits == 36 || bits == 42 ? 48 : bits) + 7) / 8;
  for (int y = 0; y < h; ++y) std::memset(bitsp + stride * static_cast<size_t>(y) + used, 0, stride - used);
  if (bits == 1 || bits == 4) {
    // Bits past the last pixel in the last used byte are padding too.
    const uint32_t pixelsInLast = static_cast<uint32_t>(w) % (8u / static_cast<uint32_t>(bits));
    if (pixelsInLast)
      for (int y = 0; y < h; ++y) bitsp[stride * static_cast<size_t>(y) + used - 1] &= static_cast<uint8_t>(0xFF << (8 - pixelsInLast * static_cast<uint32_t>(bits)));
  }
  return d;
}

// Keeps the pixel bytes of makeDib() and replaces its palette with the ramp 0 to 255, so that each
// index is its own grey level. This is the table DibView::grey8() looks for.
std::vector<uint8_t> greyDib(int w, int h) {
  std::vector<uint8_t> d = makeDib(w, h, 8);
  for (int i = 0; i < 256; ++i) d[40 + 4 * i] = d[40 + 4 * i + 1] = d[40 + 4 * i + 2] = static_cast<uint8_t>(i);
  return d;
}

// Takes over the block: it is copied and freed here, and the caller must not use it again.
std::vector<uint8_t> bytesOf(void* block, uint64_t size) {
  std::vector<uint8_t> v(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
  PicFile_Free(block);
  return v;
}

// A record is passed to the writer even when the test has none, so that an error has somewhere to
// go. EXPECT is used because the ASSERT macros return without a value and do not compile in a
// function that returns one; a failure gives an empty file.
std::vector<uint8_t> save(const std::vector<uint8_t>& dib, uint32_t format, PicFileInfo* info = nullptr) {
  PicFileInfo local{};
  uint64_t size = 0;
  void* b = PicFile_SaveMemory(dib.data(), format, info ? info : &local, &size);
  EXPECT_NE(b, nullptr);
  return b ? bytesOf(b, size) : std::vector<uint8_t>{};
}

// Copies the header, the table and the rows of a DIB, then frees it, so the pointer passed in is
// dead afterwards. The length comes from the parsed view, as the block itself does not carry one.
std::vector<uint8_t> contentOf(void* dib) {
  picfile::DibView v;
  EXPECT_TRUE(v.Parse(dib));
  const size_t n = 40 + 4 * v.colourCount + static_cast<size_t>(v.stride) * static_cast<size_t>(v.h.height);
  std::vector<uint8_t> out(static_cast<uint8_t*>(dib), static_cast<uint8_t*>(dib) + n);
  PicFile_Free(dib);
  return out;
}

// Stops at the terminator or after 256 units, whichever comes first, and narrows each unit to a
// char, which is enough for the library's ASCII messages.
std::string error(const PicFileInfo& i) {
  std::string s;
  for (int k = 0; k < 256 && i.error[k]; ++k) s += static_cast<char>(i.error[k]);
  return s;
}

TEST(DibLayout, RowsArePaddedToWordsAndDeepPixelsTakeFortyEightBits) {
  struct Case {
    int64_t width;
    uint32_t bits;
    uint64_t stride;
  };
  // A row is its bits rounded up to 32: 33 pixels of 1 bit need two words, 8 bytes; 3 pixels of 48
  // bits are 18 bytes and become 20. One pixel of 30 bits counts as 48, so 6 bytes become 8.
  // Widths of zero or less give 0. The last case is 0x7FFFFFFF × 6 = 12884901882, rounded up to
  // 12884901884.
  for (const Case& c : {Case{1, 1, 4}, Case{33, 1, 8}, Case{3, 4, 4}, Case{9, 4, 8}, Case{5, 8, 8}, Case{3, 16, 8},
                        Case{1, 24, 4}, Case{2, 24, 8}, Case{5, 24, 16}, Case{3, 32, 12}, Case{1, 30, 8},
                        Case{1, 36, 8}, Case{1, 42, 8}, Case{3, 48, 20}, Case{0, 24, 0}, Case{-4, 24, 0},
                        // Rows too wide for 32-bit arithmetic.
                        Case{0x7FFFFFFF, 48, 12884901884ull}})
    EXPECT_EQ(dib_layout::Stride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
  // Header, table and rows; a top-down height counts its rows.
  EXPECT_EQ(dib_layout::ContentSize(5, -3, 8, 256), 40u + 1024u + 24u);
  // With the colours used given as 0, an 8-bit header stands for its full table of 256. Five
  // pixels make a row of 8 bytes, and three rows make the 24.
  uint8_t header[40];
  dib_layout::FillHeader(header, 5, 3, 8, 0, 0);
  EXPECT_EQ(dib_layout::ContentSizeOf(header), 40u + 1024u + 24u);
  // 0x10003 counts as 3 colours, 12 bytes. Five pixels of 4 bits are 20 bits, so a row is 4 bytes
  // and three rows are 12 more.
  dib_layout::FillHeader(header, 5, 3, 4, 0, 0x10003);  // the low 16 bits of the colours used
  EXPECT_EQ(dib_layout::ContentSizeOf(header), 40u + 12u + 12u);
}

// Covers the lookups as callers use them: upper case and a leading dot are accepted, and an
// unknown extension gives 0. The two walks end at the tables' closing rows, so a lost closing row
// or a row added without thought shows up in the counts.
TEST(PicFile, TheFormatTableAndExtensions) {
  EXPECT_EQ(PicFile_FormatOfExt(u"TIF"), PICFILE_TIFF);
  EXPECT_EQ(PicFile_FormatOfExt(u".jpeg"), PICFILE_JPEG);
  EXPECT_EQ(PicFile_FormatOfExt(u"fits"), 0u);
  int count = 0;
  for (const PicFileExt* e = PicFile_ExtFmt(); e->ext; ++e) ++count;
  EXPECT_EQ(count, 9);
  int writable = 0;
  for (const PicFileFmt* f = PicFile_FmtInfo(); f->id; ++f)
    if ((f->flags & (PICFILE_CAN_READ | PICFILE_CAN_WRITE)) == (PICFILE_CAN_READ | PICFILE_CAN_WRITE)) ++writable;
  EXPECT_EQ(writable, 4);
  // DNG is listed but can be neither read nor written, whereas 99 is not listed at all: the first
  // gives a row with no flags, the second gives null.
  ASSERT_NE(PicFile_GetFmtInfo(PICFILE_DNG), nullptr);
  EXPECT_EQ(PicFile_GetFmtInfo(PICFILE_DNG)->flags, 0u);
  EXPECT_EQ(PicFile_GetFmtInfo(99), nullptr);
  EXPECT_TRUE(PicFile_SupportExif(PICFILE_TIFF));
  EXPECT_FALSE(PicFile_SupportExif(PICFILE_BMP));
}

// Every bit count a format holds comes back pixel for pixel.
TEST(PicFile, LosslessRoundTripsOfEveryDepth) {
  struct Case {
    uint32_t format;
    int bits;
    int w, h;
  } cases[] = {{PICFILE_BMP, 1, 13, 5},  {PICFILE_BMP, 4, 7, 3},   {PICFILE_BMP, 8, 5, 4},  {PICFILE_BMP, 24, 3, 2},
               {PICFILE_BMP, 32, 3, 2},  {PICFILE_PNG, 8, 9, 4},   {PICFILE_PNG, 24, 5, 3}, {PICFILE_PNG, 48, 4, 3},
               {PICFILE_TIFF, 8, 9, 4},  {PICFILE_TIFF, 24, 5, 3}, {PICFILE_TIFF, 48, 4, 3}};
  // Most of the sizes leave padding at the end of the rows, such as 13 pixels of 1 bit or 5 pixels
  // of 24 bits (15 bytes in a row of 16), so a writer or reader that confuses row length with
  // stride fails here.
  for (const Case& c : cases) {
    const std::vector<uint8_t> dib = makeDib(c.w, c.h, c.bits);
    PicFileInfo in{};
    in.compression = 1;
    const std::vector<uint8_t> file = save(dib, c.format, &in);
    PicFileInfo out{};
    void* back = PicFile_OpenMemory(file.data(), file.size(), &out);
    // The assertion ends the test at once, because contentOf() below would read through a null
    // pointer.
    ASSERT_NE(back, nullptr) << c.format << " " << c.bits << " " << error(out);
    EXPECT_EQ(out.formatId, c.format);
    std::vector<uint8_t> got = contentOf(back);
    std::vector<uint8_t> want = dib;
    // Readers normalise the header's size and colour count: compare the pixels and the colours used.
    picfile::Header gh, wh;
    std::memcpy(&gh, got.data(), 40);
    std::memcpy(&wh, want.data(), 40);
    EXPECT_EQ(gh.width, wh.width);
    EXPECT_EQ(gh.height, wh.height);
    EXPECT_EQ(gh.bits, wh.bits) << "format " << c.format << " bits " << c.bits;
    // The rows lie at the end of a DIB, so the last sizeImage bytes of each are the pixels
    // whatever the length of the colour table before them. For 13 × 5 at 1 bit that is 4 × 5 = 20
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>(got.end() - static_cast<long>(wh.sizeImage), got.end()),
              std::vector<uint8_t>(want.end() - static_cast<long>(wh.sizeImage), want.end()))
        << c.format << " " << c.bits;
  }
}

TEST(PicFile, GreyAndJpegAndTheCaptureTexts) {
  const std::vector<uint8_t> grey = greyDib(16, 16);
  PicFileInfo in{};
  in.texts[PICFILE_TEXT_MODEL] = "Jv29";
  // The two bytes C2 B5 are one character beyond ASCII in UTF-8; the text must come back with the
  // same bytes from each of the three formats. The comment's line break has to survive as well.
  in.texts[PICFILE_TEXT_COPYRIGHT] = "(c) Lab \xC2\xB5";
  in.texts[PICFILE_TEXT_COMMENT] = "two\nlines";
  in.xPixelsPerMetre = 1e6;
  in.yPixelsPerMetre = 1e6;
  for (uint32_t format : {PICFILE_PNG, PICFILE_TIFF, PICFILE_JPEG}) {
    const std::vector<uint8_t> file = save(grey, format, &in);
    PicFileInfo out{};
    void* back = PicFile_OpenMemory(file.data(), file.size(), &out);
    ASSERT_NE(back, nullptr) << format << " " << error(out);
    picfile::DibView v;
    ASSERT_TRUE(v.Parse(back));
    EXPECT_TRUE(v.grey8()) << format;
    // A tolerance of one per cent, 990000 to 1010000, leaves room for a format that stores the
    // resolution in another unit and rounds it.
    EXPECT_NEAR(out.xPixelsPerMetre, 1e6, 1e6 * 0.01) << format;
    ASSERT_NE(out.texts[PICFILE_TEXT_MODEL], nullptr) << format;
    EXPECT_STREQ(out.texts[PICFILE_TEXT_MODEL], "Jv29");
    EXPECT_STREQ(out.texts[PICFILE_TEXT_COPYRIGHT], "(c) Lab \xC2\xB5");
    if (format != PICFILE_TIFF) {
      EXPECT_STREQ(out.texts[PICFILE_TEXT_COMMENT], "two\nlines");
    }
    // The texts point into this block, so it is freed only after the last comparison.
    PicFile_Free(out.textBlock);
    PicFile_Free(back);
  }
  // A colour JPEG comes back close to what was written.
  std::vector<uint8_t> rgb = makeDib(32, 16, 24);
  uint8_t* p = rgb.data() + 40;
  // Every sample is the same, so lossy compression has nearly nothing to lose and a tolerance of 3
  // is enough. The varied pattern of makeDib() would come back much further off.
  for (size_t i = 0; i < rgb.size() - 40; ++i) p[i] = static_cast<uint8_t>(128);
  const std::vector<uint8_t> jpg = save(rgb, PICFILE_JPEG);
  PicFileInfo out{};
  void* back = PicFile_OpenMemory(jpg.data(), jpg.size(), &out);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(static_cast<uint8_t*>(back)[40 + 50], 128, 3);
  PicFile_Free(back);
}

TEST(PicFile, TheAttachedBlockTravelsInEveryFormat) {
  // A JPEG segment gives its length in 16 bits, so 200000 bytes need at least four segments, which
  // the reader has to join again in the right order.
  std::vector<uint8_t> block(200000);  // more than one JPEG segment
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + 7);
  for (uint32_t format : {PICFILE_BMP, PICFILE_PNG, PICFILE_TIFF, PICFILE_JPEG}) {
    PicFileInfo in{};
    in.attach = block.data();
    in.attachSize = static_cast<uint32_t>(block.size());
    const std::vector<uint8_t> file = save(makeDib(8, 8, 24), format, &in);
    PicFileInfo out{};
    // Setting 1 asks for the block. On return the same field holds the number of bytes in
    // metadata, which is what the comparison below relies on.
    out.metadataRequest = 1;
    void* back = PicFile_OpenMemory(file.data(), file.size(), &out);
    ASSERT_NE(back, nullptr) << format;
    ASSERT_EQ(out.metadataRequest, block.size()) << format;
    EXPECT_EQ(std::memcmp(out.metadata, block.data(), block.size()), 0) << format;
    PicFile_Free(out.metadata);
    PicFile_Free(back);
    // The other side of the contract: a file with nothing attached must turn the request from 1
    // into 0, not leave it as it was.
    PicFileInfo none{};
    none.metadataRequest = 1;
    // The temporary files live until the end of the full expression, so their bytes stay valid
    // during the call. The length is taken from a second save of the same image, which works
    // because both saves give the same number of bytes.
    back = PicFile_OpenMemory(save(makeDib(8, 8, 24), format).data(), save(makeDib(8, 8, 24), format).size(), &none);
    PicFile_Free(back);
    EXPECT_EQ(none.metadataRequest, 0u) << format;
  }
}

// Files that are short, lie about their sizes or hold more than they claim are refused, never read past.
TEST(PicFile, DamagedFilesAreRefused) {
  // Each damaged file keeps a name, which is what a failure prints. They are collected first and
  // opened in one loop, because the same two things are asked of all of them: no image, and a
  // reason.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  for (uint32_t format : {PICFILE_BMP, PICFILE_PNG, PICFILE_TIFF, PICFILE_JPEG}) {
    const std::vector<uint8_t> good = save(makeDib(16, 9, 24), format);
    bad.emplace_back("short " + std::to_string(format), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3)));
    // Bytes after the end of the image are tried for PNG and JPEG only.
    if (format == PICFILE_PNG || format == PICFILE_JPEG) {
      std::vector<uint8_t> more = good;
      more.insert(more.end(), {1, 2, 3, 4});
      bad.emplace_back("more " + std::to_string(format), more);
    }
  }
  std::vector<uint8_t> bmp = save(makeDib(16, 9, 24), PICFILE_BMP);
  std::vector<uint8_t> lie = bmp;
  // Bytes 2 to 5 hold the file size, low byte first. The real one is 54 + 48 × 9 = 486; this makes
  // it 65535.
  lie.at(2) = 0xFF;
  lie.at(3) = 0xFF;  // claims a larger file
  bad.emplace_back("bmp size", lie);
  lie = bmp;
  // Bytes 22 to 25 hold the height. 9 becomes 0x1000, or 4096 rows, while the pixels of 9 are
  // there.
  lie.at(22) = 0x00;
  lie.at(23) = 0x10;  // a taller image than the pixels
  bad.emplace_back("bmp height", lie);
  lie = bmp;
  // Bytes 10 to 13 hold where the pixels start. 54 becomes 0xFFF0, or 65520, far past the 486
  // bytes of the file.
  lie.at(10) = 0xF0;
  lie.at(11) = 0xFF;  // pixels beyond the end
  bad.emplace_back("bmp offset", lie);
  std::vector<uint8_t> pal = save(makeDib(4, 4, 8), PICFILE_BMP);
  // The count of colours used lies 32 bytes into the header, which follows the 14 bytes of the
  // file header: 14 + 32 = 46.
  pal.at(46) = 0x00;
  pal.at(47) = 0x02;  // 512 colours for 8 bits
  bad.emplace_back("bmp colours", pal);
  // The data pointer of an empty vector may be null or not, so this is refused either as missing
  // data or as an unknown format; the test accepts any reason.
  bad.emplace_back("nothing", std::vector<uint8_t>{});
  bad.emplace_back("unknown", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
  for (auto& [name, bytes] : bad) {
    PicFileInfo info{};
    void* dib = PicFile_OpenMemory(bytes.data(), bytes.size(), &info);
    EXPECT_EQ(dib, nullptr) << name;
    EXPECT_FALSE(error(info).empty()) << name;
    // Freeing null does nothing, so this line matters only when the expectation above has failed
    // and an image was made after all.
    PicFile_Free(dib);
  }
}

TEST(PicFile, BmpVariantsOfOtherProgramsRead) {
  // A top-down 24-bit BMP and an RLE8 one of 4 × 2 pixels.
  const std::vector<uint8_t> rle = {
      'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 8, 0, 0, 0,                       // file header (size patched)
      40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // RLE8
      0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,                          // two colours
      0, 0, 0, 0, 255, 255, 255, 0,                                             // black, white
      4, 1, 0, 0,                                                               // bottom row: four of 1
      2, 0, 2, 1, 0, 1};                                                        // top: two 0, two 1, end
  std::vector<uint8_t> f = rle;
  // The file is 14 + 40 + 8 + 10 = 72 bytes long, so its size fits in the lowest byte of the field
  // and the other three stay 0.
  f[2] = static_cast<uint8_t>(f.size());
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(f.data(), f.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  // Past the 40 bytes of the header and the two colours of 4 bytes. A row of four 8-bit pixels
  // needs no padding, so the bottom row is the first four bytes and the top row is the next four.
  const uint8_t* px = static_cast<uint8_t*>(dib) + 40 + 8;
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(std::vector<uint8_t>(px + 4, px + 8), (std::vector<uint8_t>{0, 0, 1, 1}));
  PicFile_Free(dib);
  std::vector<uint8_t> bmp = save(makeDib(2, 2, 24), PICFILE_BMP);
  std::vector<uint8_t> top = bmp;
  // -2 as a 32-bit number, low byte first, is FE FF FF FF.
  top.at(22) = 0xFE;  // height -2: top-down rows
  top.at(23) = top.at(24) = top.at(25) = 0xFF;
  // Two pixels of 24 bits take 6 bytes in a row of 8. Exchanging the two rows together with the
  // sign of the height leaves the picture the same, only stored from the top.
  std::swap_ranges(top.begin() + 54, top.begin() + 62, top.begin() + 62);
  dib = PicFile_OpenMemory(top.data(), top.size(), &info);
  ASSERT_NE(dib, nullptr);
  // The reader turns the rows bottom first again, so the pixels must equal those of the file
  // before the exchange.
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(dib) + 40, bmp.data() + 54, 16), 0);
  PicFile_Free(dib);
}

TEST(PicFile, SavingReplacesTheFileOnlyWhenTheWriteSucceeded) {
  // mkdtemp writes the folder's name over the X letters, so this has to be an array that can be
  // changed, not a pointer to a literal.
  char dir[] = "/tmp/picfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/a.png";
  // Widening char by char is right only because the path is plain ASCII.
  std::u16string wpath(path.begin(), path.end());
  const std::vector<uint8_t> dib = makeDib(6, 4, 24);
  PicFileInfo info{};
  ASSERT_EQ(PicFile_Save(wpath.c_str(), dib.data(), &info), 0);
  PicFileInfo back{};
  void* d = PicFile_Open(wpath.c_str(), &back);
  ASSERT_NE(d, nullptr);
  PicFile_Free(d);
  // A DIB that cannot be written leaves the old file whole and no temporary file behind.
  std::vector<uint8_t> broken = dib;
  // Byte 14 of the header is the low byte of the bit count. The save then fails while encoding,
  // before the target is touched, so the picture saved above must still open.
  broken[14] = 7;  // 7 bits a pixel
  PicFileInfo info2{};
  EXPECT_LT(PicFile_Save(wpath.c_str(), broken.data(), &info2), 0);
  PicFileInfo again{};
  d = PicFile_Open(wpath.c_str(), &again);
  ASSERT_NE(d, nullptr);
  PicFile_Free(d);
  // A folder that cannot be written to: refused.
  const std::u16string nowhere = u"/proc/not-here/a.png";
  // The image itself is good, so the encoding succeeds and the failure has to come from creating
  // the file. No folder can be made under /proc, not even by root, so the path stays missing
  // wherever the test runs.
  EXPECT_LT(PicFile_Save(nowhere.c_str(), dib.data(), &info2), 0);
  std::string cmd = std::string("rm -rf ") + dir;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// ---- hostile files: refused before anything is made for the image they claim -----------------------------

void put16(std::vector<uint8_t>& f, uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// Low byte first, as BMP and the TIFF files built here hold their numbers.
void put32(std::vector<uint8_t>& f, uint32_t v) {
  f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// High byte first, as PNG holds its numbers.
void put32be(std::vector<uint8_t>& f, uint32_t v) {
  f.insert(f.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A little-endian TIFF of one directory of single-valued entries (SHORT or LONG, ascending tags), then `data`,
// which lies at tiffData(entries).
struct TiffEntry {
  // Each entry is written with a count of 1, so its value fits in the entry itself. A type other
  // than TIFF_SHORT is written as four bytes.
  uint16_t tag, type;
  uint32_t value;
};
// 8 bytes of file header, 2 for the number of entries, 12 for each entry and 4 for the offset of
// the next directory. Ten entries put the data at 134. The number passed must match the entries
// given to tinyTiff(), or strip offsets point to the wrong place.
uint32_t tiffData(size_t entries) { return static_cast<uint32_t>(8 + 2 + 12 * entries + 4); }
std::vector<uint8_t> tinyTiff(const std::vector<TiffEntry>& entries, const std::vector<uint8_t>& data) {
  // The byte order, the number 42 and the offset of the first directory, which follows directly at
  // 8.
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  put16(f, static_cast<uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    put16(f, e.tag);
    put16(f, e.type);
    put32(f, 1);
    // A short value sits in the first two bytes of the four-byte field; in little-endian order the
    // rest is zero.
    if (e.type == TIFF_SHORT) {
      put16(f, e.value);
      put16(f, 0);
    } else {
      put32(f, e.value);
    }
  }
  // A next offset of 0 ends the chain of directories.
  put32(f, 0);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The length counts the body alone, while the checksum covers the type and the body. It is
// therefore computed from byte 4 on, before its own four bytes are appended. An empty body, as in
// IEND, still gets a checksum over its type.
std::vector<uint8_t> pngChunk(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c;
  put32be(c, static_cast<uint32_t>(body.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), body.begin(), body.end());
  put32be(c, static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4))));
  return c;
}

// A BMP file header and a 40-byte header before the colours and the pixels.
std::vector<uint8_t> tinyBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colours,
                             const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> f = {'B', 'M'};
  // Where the pixels start: with 2 colours, 14 + 40 + 8 = 62. The resize below fills the colour
  // table up to exactly this point.
  const uint32_t offset = 14 + 40 + 4 * colours;
  put32(f, offset + static_cast<uint32_t>(pixels.size()));
  put32(f, 0);
  put32(f, offset);
  // The signed sizes are written by their bit pattern, so a negative height would come out as
  // two's complement.
  for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) put32(f, v);
  put16(f, 1);
  put16(f, bits);
  for (uint32_t v : {compression, uint32_t(pixels.size()), 0u, 0u, colours, 0u}) put32(f, v);
  // Every colour becomes white; a test that looks at colours has to write its own table over it,
  // as rle8Bmp() does.
  f.resize(offset, 0xFF);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// The baseline frame header of a JPEG written by the library, set to another size.
std::vector<uint8_t> jpegClaiming(uint16_t w, uint16_t h) {
  std::vector<uint8_t> f = save(makeDib(8, 8, 24), PICFILE_JPEG);
  // FF C0 begins the baseline frame header: two bytes of marker, two of length, one of precision,
  // then height and width, high byte first. The height is thus at i + 5 and the width at i + 7;
  // 23000 is written as 59 D8. The loop's bound keeps all four writes inside the file.
  for (size_t i = 2; i + 9 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xC0) {
      f[i + 5] = uint8_t(h >> 8), f[i + 6] = uint8_t(h), f[i + 7] = uint8_t(w >> 8), f[i + 8] = uint8_t(w);
      return f;
    }
  // Records a failure without leaving the function, which has to return a vector in any case.
  ADD_FAILURE() << "no frame header";
  return f;
}

// A picture worth compressing: smooth gradients with a little texture.
std::vector<uint8_t> photoDib(int w, int h) {
  // Only the pixels are drawn over; the header and the zeroed padding of makeDib() stay as they
  // are.
  std::vector<uint8_t> d = makeDib(w, h, 24);
  uint8_t* px = d.data() + 40;
  const uint32_t stride = picfile::Stride(w, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px + stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
      // Written as blue, green, red. The values wrap at 256, which gives larger pictures some hard
      // edges besides the smooth parts.
      p[0] = uint8_t(x + ((x * y) & 7)), p[1] = uint8_t(y * 2), p[2] = uint8_t((x + y) / 2 + ((x ^ y) & 3));
    }
  return d;
}

TEST(PicFile, TinyFilesClaimingHugeImagesAreRefusedBeforeAnythingIsMadeForThem) {
  const uint16_t kShort = TIFF_SHORT, kLong = TIFF_LONG;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Most cases expect the same reason, so a case names one only when its own differs.
    const char* why = picfile::kCannotHold;
  };
  // The sizes stay just under limits().maxPixels, 536870912: 23000 × 23000 is 529000000 and 23170
  // × 23170 is 536848900. The default pixel limit therefore does not catch them, and the
  // comparison with the data in the file has to.
  std::vector<Case> cases;
  // 700 bytes that claim 23000 × 23000.
  cases.push_back({"jpeg header", jpegClaiming(23000, 23000)});
  // 65535 samples a pixel: a row of 512 MB.
  cases.push_back({"tiff samples", tinyTiff({{256, kLong, 4096},
                                             {257, kLong, 1},
                                             {258, kShort, 16},
                                             {259, kShort, 1},
                                             {262, kShort, 2},
                                             {273, kLong, tiffData(10)},
                                             {277, kShort, 65535},
                                             {278, kLong, 1},
                                             {279, kLong, 4},
                                             {284, kShort, 1}},
                                            {0, 0, 0, 0})});
  // One tile of 8192 × 8192 that lies past the end of the file.
  cases.push_back({"tiff tile", tinyTiff({{256, kLong, 8192},
                                          {257, kLong, 8192},
                                          {258, kShort, 8},
                                          {259, kShort, 1},
                                          {262, kShort, 1},
                                          {277, kShort, 1},
                                          {322, kLong, 8192},
                                          {323, kLong, 8192},
                                          {324, kLong, 1u << 20},
                                          {325, kLong, 1u << 26}},
                                         {})});
  // Run-length data that end at once, and pixels that are not there.
  cases.push_back({"bmp rle", tinyBmp(23170, 23170, 8, 1, 2, {0, 1})});
  // Pixels that are not compressed have a length known exactly from the header, so the BMP reader
  // can say outright that they are missing, with its own message.
  cases.push_back({"bmp pixels", tinyBmp(23170, 23170, 8, 0, 2, {0, 0, 0, 0}), "the BMP file is shorter than its pixels"});
  // A deflate stream of nothing for 8000 × 8000.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32be(ihdr, 8000);
  put32be(ihdr, 8000);
  // A depth of 8 bits, grey, with the default compression and filter methods and no interlacing.
  // As an 8-bit DIB the image is 64 MB, more than limits().smallImage, below which an image is
  // made whatever the file holds.
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  // The chunks carry correct lengths and checksums, so the file is refused for its missing data
  // and not for a broken chunk.
  for (const auto& c : {pngChunk("IHDR", ihdr), pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
                        pngChunk("IEND", {})})
    png.insert(png.end(), c.begin(), c.end());
  cases.push_back({"png", png});
  for (const Case& c : cases) {
    PicFileInfo info{};
    // Opened after the file and the record exist, so that the peak covers just the opening.
    brivo::testing::HeapPeakScope heap;
    void* dib = PicFile_OpenMemory(c.bytes.data(), c.bytes.size(), &info);
    EXPECT_EQ(dib, nullptr) << c.what;
    EXPECT_EQ(error(info), c.why) << c.what;
    if (BRIVO_HEAP_PEAK) {
      // 4 MB is far less than the row, tile or image each file claims, so even one allocation
      // sized by the claim would exceed it.
      EXPECT_LT(heap.Peak(), 4 << 20) << c.what;
    }
    PicFile_Free(dib);
  }
}

TEST(PicFile, AJpegCutShortIsRefusedWithItsReason) {
  const std::vector<uint8_t> whole = save(photoDib(256, 256), PICFILE_JPEG);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 7 / 10));
  // The second file gets the end marker FF D9 back. It looks properly finished, so only the
  // missing image data can give it away.
  std::vector<uint8_t> cutAndEnded = cut;
  cutAndEnded.insert(cutAndEnded.end(), {0xFF, 0xD9});
  for (const auto& bytes : {cut, cutAndEnded}) {
    PicFileInfo info{};
    void* dib = PicFile_OpenMemory(bytes.data(), bytes.size(), &info);
    EXPECT_EQ(dib, nullptr);
    // Only part of the message is compared, so its beginning may change without breaking the test.
    EXPECT_NE(error(info).find("ends before its image"), std::string::npos) << error(info);
    PicFile_Free(dib);
  }
  PicFileInfo info{};
  // The file that was not cut must open, which shows that the cut alone caused the refusals above.
  void* dib = PicFile_OpenMemory(whole.data(), whole.size(), &info);
  EXPECT_NE(dib, nullptr) << error(info);
  PicFile_Free(dib);
}

// libtiff's words never reach the user: a strip that cannot be read says what is wrong with the file.
TEST(PicFile, ATiffWhoseStripsCannotBeReadSaysSoInItsOwnWords) {
  // The image is 16 × 16 at 8 bits, well under limits().smallImage, so it passes the check of size
  // against data and fails only when the strip is decoded. With nine entries, the 64 bytes of the
  // strip start at 8 + 2 + 108 + 4 = 122.
  const uint16_t kShort = TIFF_SHORT, kLong = TIFF_LONG;
  // Deflate data that are not a deflate stream.
  const std::vector<uint8_t> f = tinyTiff({{256, kLong, 16},
                                           {257, kLong, 16},
                                           {258, kShort, 8},
                                           {259, kShort, 8},
                                           {262, kShort, 1},
                                           {273, kLong, tiffData(9)},
                                           {277, kShort, 1},
                                           {278, kLong, 16},
                                           {279, kLong, 64}},
                                          std::vector<uint8_t>(64, 0xA5));
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(f.data(), f.size(), &info);
  EXPECT_EQ(dib, nullptr);
  EXPECT_EQ(error(info), "the TIFF file's image data are damaged or cut short");
  PicFile_Free(dib);
}

// Rows are decoded into the picture itself: reading takes little more than the picture.
TEST(PicFile, APngIsReadWithoutASecondCopyOfItsRows) {
  const std::vector<uint8_t> file = save(photoDib(2000, 1500), PICFILE_PNG);
  // A row of 2000 pixels is 6000 bytes, so the picture takes 9000040. The bound below adds an
  // eighth, about 10.1 MB; a second copy of the rows would need about 18 MB.
  const int64_t picture = 40 + int64_t{picfile::Stride(2000, 24)} * 1500;
  PicFileInfo info{};
  brivo::testing::HeapPeakScope heap;
  void* dib = PicFile_OpenMemory(file.data(), file.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), picture + picture / 8);
  }
  PicFile_Free(dib);
}

// Files of other programs, written with libpng: grey of 16 bits, grey with alpha, interlaced colour.
std::vector<uint8_t> pngOf(int w, int h, int depth, int colour, bool interlaced, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pi = png_create_info_struct(p);
  // libpng hands the encoded bytes to this function piece by piece; the vector reaches it as the
  // io pointer. The null at the end is the flush function, which memory does not need.
  png_set_write_fn(
      p, &out,
      [](png_structp s, png_bytep d, png_size_t n) {
        static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s))
            ->insert(static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s))->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(p, pi, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colour,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, pi);
  // The row length is worked out from the samples, so they must be packed without padding and hold
  // exactly h rows. This also serves depths below 8 bits, where a row is shorter than its width.
  const size_t row = samples.size() / static_cast<size_t>(h);
  std::vector<png_bytep> rows;
  for (int y = 0; y < h; ++y) rows.push_back(const_cast<png_bytep>(samples.data()) + row * static_cast<size_t>(y));
  // The full rows are passed even for an interlaced image; libpng splits them into the seven
  // passes itself.
  png_write_image(p, rows.data());
  png_write_end(p, pi);
  png_destroy_write_struct(&p, &pi);
  return out;
}

TEST(PicFile, PngsOfOtherProgramsReadWithTheirSamplesInPlace) {
  const int w = 5, h = 3;
  // Finds pixel x, y counted from the top of the picture. The DIB stores its rows bottom first,
  // hence h - 1 - y, and an 8-bit one has 1024 bytes of colour table before them. The lambda
  // returns a pointer, so the block must still be alive when it is used.
  auto pixel = [&](void* dib, int bits, int x, int y) {
    const uint8_t* row = static_cast<uint8_t*>(dib) + 40 + (bits == 8 ? 1024 : 0) +
                         picfile::Stride(w, static_cast<uint16_t>(bits)) * static_cast<size_t>(h - 1 - y);
    return row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
  };
  std::vector<uint8_t> grey16, greyAlpha, rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = 1000 * y + 10 * x + 1;
      grey16.insert(grey16.end(), {uint8_t(v >> 8), uint8_t(v)});  // big-endian, as PNG holds it
      // The alpha of 0x80 is half transparent. The grey is expected back unchanged below, so a
      // reader that blended it with a background would fail.
      greyAlpha.insert(greyAlpha.end(), {uint8_t(v), 0x80});
      rgb.insert(rgb.end(), {uint8_t(v), uint8_t(v + 1), uint8_t(v + 2)});
    }
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(pngOf(w, h, 16, PNG_COLOR_TYPE_GRAY, false, grey16).data(),
                                 pngOf(w, h, 16, PNG_COLOR_TYPE_GRAY, false, grey16).size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  for (int c = 0; c < 3; ++c) {
    // At x = 3, y = 2 the value is 2000 + 30 + 1 = 2031, written as 07 EF and expected as EF 07 in
    // each of the three samples.
    const uint8_t* s = pixel(dib, 48, 3, 2) + 2 * c;
    EXPECT_EQ(s[0] | (s[1] << 8), 2031) << c;  // blue, green, red: all the grey, little-endian
  }
  PicFile_Free(dib);
  const std::vector<uint8_t> ga = pngOf(w, h, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, greyAlpha);
  dib = PicFile_OpenMemory(ga.data(), ga.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  // 1041 does not fit in a byte; both sides keep the lowest eight bits, 17.
  EXPECT_EQ(*pixel(dib, 8, 4, 1), uint8_t(1041));
  PicFile_Free(dib);
  const std::vector<uint8_t> laced = pngOf(w, h, 8, PNG_COLOR_TYPE_RGB, true, rgb);
  dib = PicFile_OpenMemory(laced.data(), laced.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = uint8_t(1000 * y + 10 * x + 1);
      const uint8_t* s = pixel(dib, 24, x, y);
      // The file has v, v + 1, v + 2 as red, green, blue; a DIB has blue first, so they appear in
      // reverse.
      EXPECT_EQ((std::vector<uint8_t>{s[0], s[1], s[2]}), (std::vector<uint8_t>{uint8_t(v + 2), uint8_t(v + 1), v}))
          << x << "," << y;
    }
  PicFile_Free(dib);
}

// A planar colour TIFF with an alpha plane (as image editors write it): the colour planes are read, the
// alpha plane is not.
TEST(PicFile, APlanarTiffReadsItsColourPlanes) {
  const int w = 4, h = 3;
  std::vector<uint8_t> file;
  {
    char path[] = "/tmp/picfileplanarXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // libtiff takes over the descriptor and closes it in TIFFClose, so the test does not close it
    // itself.
    TIFF* t = TIFFFdOpen(fd, path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Declares what the fourth sample is. Without this tag a reader could not tell that the plane
    // is alpha.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Three rows in strips of two leave a last strip of one row in each plane.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    for (uint16_t plane = 0; plane < 4; ++plane)
      for (int y = 0; y < h; ++y) {
        uint8_t row[w];
        // Gives each plane a range of its own: 0 to 23, 60 to 83, 120 to 143 and 180 to 203 for
        // the alpha. A value from the wrong plane cannot be taken for the right one.
        for (int x = 0; x < w; ++x) row[x] = uint8_t(plane * 60 + y * 10 + x);
        TIFFWriteScanline(t, row, static_cast<uint32_t>(y), plane);
      }
    // Closing writes the directory, so the bytes are complete only after this and are read back
    // from the path.
    TIFFClose(t);
    FILE* in = std::fopen(path, "rb");
    ASSERT_NE(in, nullptr);
    for (int c; (c = std::fgetc(in)) != EOF;) file.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    unlink(path);
  }
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(file.data(), file.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  const uint8_t* bits = static_cast<uint8_t*>(dib) + 40;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = bits + picfile::Stride(w, 24) * static_cast<size_t>(h - 1 - y) + 3 * x;
      // c counts red, green, blue as the planes do, and s[2 - c] finds the same colour in the
      // blue-first pixel.
      for (int c = 0; c < 3; ++c) EXPECT_EQ(s[2 - c], uint8_t(c * 60 + y * 10 + x)) << x << "," << y << "," << c;
    }
  PicFile_Free(dib);
}

// A TIFF's or PNG's bytes written by a file of the test's own, read back by libtiff.
struct TiffFacts {
  // Zeros stand for a file that could not be written or opened, so the comparisons in the tests
  // then fail by themselves.
  uint16_t spp = 0, bits = 0, photometric = 0;
  std::vector<uint16_t> firstRow;
};
TiffFacts tiffFacts(const std::vector<uint8_t>& file) {
  TiffFacts f;
  char path[] = "/tmp/picfilefactsXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) return f;
  close(fd);
  if (TIFF* t = TIFFOpen(path, "r")) {
    // The defaulted call gives the standard's value when the tag is not in the file; one sample a
    // pixel, for instance, may be left unwritten.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric);
    // The scanline size is in bytes and the samples have 16 bits, hence the half. libtiff returns
    // them in the machine's byte order, so they can be compared as numbers.
    f.firstRow.resize(static_cast<size_t>(TIFFScanlineSize(t)) / 2);
    TIFFReadScanline(t, f.firstRow.data(), 0, 0);
    TIFFClose(t);
  }
  unlink(path);
  return f;
}

// A 16-bit grey TIFF opens as a 48-bit DIB of three equal samples; saved again (TIFF or PNG) it stays one
// sample of 16 bits, with its values, and a 48-bit colour image stays colour.
TEST(PicFile, SixteenBitGreyIsSavedAsGrey) {
  const int w = 5, h = 2;
  std::vector<uint8_t> file;
  {
    char path[] = "/tmp/picfilegrey16XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    TIFF* t = TIFFFdOpen(fd, path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (int y = 0; y < h; ++y) {
      uint16_t row[w];
      // The second row runs from 40003 to 44003, above the range of a signed 16-bit number, so
      // samples treated as signed on the way would be noticed.
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint16_t>(1000 * x + 40000 * y + 3);
      TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0);
    }
    TIFFClose(t);
    FILE* in = std::fopen(path, "rb");
    ASSERT_NE(in, nullptr);
    for (int c; (c = std::fgetc(in)) != EOF;) file.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    unlink(path);
  }
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(file.data(), file.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  const std::vector<uint8_t> grey = contentOf(dib);
  ASSERT_EQ(reinterpret_cast<const picfile::Header*>(grey.data())->bits, 48);
  const TiffFacts back = tiffFacts(save(grey, PICFILE_TIFF));
  EXPECT_EQ(back.spp, 1);
  EXPECT_EQ(back.bits, 16);
  EXPECT_EQ(back.photometric, PHOTOMETRIC_MINISBLACK);
  // One sample a pixel means w samples in the row; three would make it 15 and end the test here.
  ASSERT_EQ(back.firstRow.size(), static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) EXPECT_EQ(back.firstRow[static_cast<size_t>(x)], 1000 * x + 3) << x;
  const std::vector<uint8_t> png = save(grey, PICFILE_PNG);
  ASSERT_GT(png.size(), 26u);
  // The signature takes 8 bytes, the chunk's length and type 8 and the width and height 8, so the
  // depth is byte 24 and the colour type byte 25.
  EXPECT_EQ(png[24], 16);  // IHDR: 16 bits
  EXPECT_EQ(png[25], 0);   // grey
  void* again = PicFile_OpenMemory(png.data(), png.size(), &info);
  ASSERT_NE(again, nullptr) << error(info);
  // Compares the header and every row byte for byte, which also requires the PNG reader to widen
  // the grey to three samples just as the TIFF reader does.
  EXPECT_EQ(contentOf(again), grey);

  // The pattern gives the three samples of a pixel different values, so deepGrey() must not take
  // it for grey. Three samples a pixel in TIFF and colour type 2 in PNG are the signs of colour.
  const std::vector<uint8_t> colour = makeDib(w, h, 48);
  EXPECT_EQ(tiffFacts(save(colour, PICFILE_TIFF)).spp, 3);
  EXPECT_EQ(save(colour, PICFILE_PNG)[25], 2);
}

// A TIFF written by libtiff itself: spp samples of `bits` (8 or 16), chunky or planar, in strips or tiles.
std::vector<uint8_t> tiffOf(int w, int h, int spp, int bits, bool planar, bool tiled, uint16_t compression) {
  std::vector<uint8_t> file;
  char path[] = "/tmp/picfiletiffXXXXXX";
  const int fd = mkstemp(path);
  // An empty file is returned, since ASSERT cannot be used here; the test that opens it then fails
  // and names the case.
  if (fd < 0) return file;
  TIFF* t = TIFFFdOpen(fd, path, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // One formula gives the samples of every layout, so strips, planes and tiles hold the same
  // picture. At 8 bits just the low byte is stored.
  auto sample = [](int x, int y, int c) { return (x * 37 + y * 11 + c * 90) & 0xFFFF; };
  const int bytes = bits / 8;
  if (tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
    for (int ty = 0; ty < h; ty += 16)
      for (int tx = 0; tx < w; tx += 16) {
        // A tile always has its full 16 × 16 pixels. A picture of 37 × 23 needs 3 × 2 of them, and
        // those at the right and bottom edges reach beyond it.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x)
            for (int c = 0; c < spp; ++c) {
              const int v = sample(tx + x, ty + y, c);
              // The samples of a pixel lie side by side, and the tile is written as a single
              // plane. This branch therefore suits chunky files; the tests do not combine tiled
              // with planar.
              uint8_t* at = tile.data() + ((static_cast<size_t>(y) * 16 + x) * spp + c) * bytes;
              // The low byte goes first, which is the machine's own order on little-endian
              // processors; libtiff expects its input in that order.
              at[0] = uint8_t(v);
              if (bytes == 2) at[1] = uint8_t(v >> 8);
            }
        TIFFWriteTile(t, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0);
      }
  } else {
    // 23 rows in strips of 3 make eight strips, the last with only 2 rows.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3);
    // Wide enough for all samples of a pixel; a planar file uses just the front part of it, one
    // sample a pixel.
    std::vector<uint8_t> row(static_cast<size_t>(w) * spp * bytes);
    for (int plane = 0; plane < (planar ? spp : 1); ++plane)
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < (planar ? 1 : spp); ++c) {
            const int v = sample(x, y, planar ? plane : c);
            uint8_t* at = row.data() + (static_cast<size_t>(x) * (planar ? 1 : spp) + c) * bytes;
            at[0] = uint8_t(v);
            if (bytes == 2) at[1] = uint8_t(v >> 8);
          }
        TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(plane));
      }
  }
  TIFFClose(t);
  FILE* in = std::fopen(path, "rb");
  for (int c; in && (c = std::fgetc(in)) != EOF;) file.push_back(static_cast<uint8_t>(c));
  if (in) std::fclose(in);
  unlink(path);
  return file;
}

// The average of each factor × factor block of a DIB's pixels, as blue, green, red rows bottom first.
std::vector<uint8_t> boxAverage(void* dib, int kx, int ky) {
  picfile::DibView v;
  EXPECT_TRUE(v.Parse(dib));
  // The size is rounded up, so incomplete blocks at the edges still give a pixel. 37 × 23 with
  // factors 5 and 4 gives 8 × 6.
  const int w = v.h.width, h = v.h.height, W = (w + kx - 1) / kx, H = (h + ky - 1) / ky;
  const uint32_t stride = picfile::Stride(W, 24);
  std::vector<uint8_t> out(static_cast<size_t>(stride) * H, 0);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      // area counts the pixels really added, because edge blocks are cut off: the last block of 37
      // × 23 has 2 columns and 3 rows, so it is divided by 6 and not by 20. Rows are taken as
      // stored, so the incomplete row of blocks lies at the top of the picture.
      uint64_t sum[3] = {}, area = 0;
      for (int y = j * ky; y < std::min(h, (j + 1) * ky); ++y)
        for (int x = i * kx; x < std::min(w, (i + 1) * kx); ++x, ++area) {
          uint8_t rgb[3];
          picfile::PixelRgb8(v, v.bits + static_cast<size_t>(v.stride) * static_cast<size_t>(y), x, rgb);
          for (int c = 0; c < 3; ++c) sum[c] += rgb[2 - c];
        }
      // Adding half the area rounds to the nearest value: a sum of 9 over 6 pixels gives (9 + 3) /
      // 6 = 2. The reducer has to round the same way, as the results are compared exactly.
      for (int c = 0; c < 3; ++c) out[static_cast<size_t>(stride) * j + 3 * static_cast<size_t>(i) + c] = uint8_t((sum[c] + area / 2) / area);
    }
  return out;
}

// An interlaced PNG of a palette whose first colour is not black.
std::vector<uint8_t> interlacedPalette(int w, int h) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pi = png_create_info_struct(p);
  png_set_write_fn(
      p, &out,
      [](png_structp s, png_bytep d, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(p, pi, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> table(256);
  // Index 0 is red 200, green 0, blue 255, so pixels averaged before their pass has filled them
  // would change the result visibly.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = png_color{uint8_t(200 - i / 2), uint8_t(i), uint8_t(255 - i)};
  png_set_PLTE(p, pi, table.data(), 256);
  png_write_info(p, pi);
  // A byte a pixel without padding, as libpng takes rows of 8-bit indices.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 5);
  std::vector<png_bytep> rows;
  for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + static_cast<size_t>(w) * y);
  png_write_image(p, rows.data());
  png_write_end(p, pi);
  png_destroy_write_struct(&p, &pi);
  return out;
}

// RLE8 rows of runs, with a jump over two rows in the middle (left blank, as in the DIB made whole).
std::vector<uint8_t> rle8Bmp(int w, int h) {
  std::vector<uint8_t> rle;
  for (int y = 0; y < h; ++y) {
    // The escape 0, 2 moves the position 3 to the right and 2 rows up. With 23 rows this happens
    // at row 11: rows 11 and 12 stay blank, and so do the first three pixels of row 13, where the
    // runs go on.
    if (y == h / 2) {
      rle.insert(rle.end(), {0, 2, 3, 2});
      y += 2;
    }
    // Each pair is a count and a colour. 37 pixels make three runs of 10 and one of 7; the pair 0,
    // 0 after them ends the row.
    for (int x = 0; x < w; x += 10) rle.insert(rle.end(), {uint8_t(std::min(10, w - x)), uint8_t(x + 7 * y)});
    rle.insert(rle.end(), {0, 0});
  }
  rle.insert(rle.end(), {0, 1});
  std::vector<uint8_t> f = tinyBmp(w, h, 8, 1, 256, rle);
  // Replaces the white table of tinyBmp() with 256 different colours. Without them every average
  // would be white and a wrong pixel could not be seen.
  for (int i = 0; i < 256; ++i) f[54 + 4 * i] = uint8_t(i), f[55 + 4 * i] = uint8_t(255 - i), f[56 + 4 * i] = uint8_t(i / 2), f[57 + 4 * i] = 0;
  return f;
}

// Read reduced, every reader and layout gives the average of each block of the image made whole: rows in
// order, interlaced passes, planes apart, tiles, run-length rows with a jump.
TEST(PicFile, AReducedImageIsTheAverageOfEachBlockOfTheWholeImage) {
  // Neither side is a multiple of its factor, so every case has incomplete blocks at two edges,
  // the place where an average is most easily wrong.
  const int w = 37, h = 23;
  std::vector<uint8_t> rgb8(static_cast<size_t>(w) * h * 3), grey16;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) rgb8[(static_cast<size_t>(y) * w + x) * 3 + c] = uint8_t(x * 7 + y * 3 + c * 50);
      const int v = x * 1500 + y * 700;
      grey16.insert(grey16.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // The depth the facts must give for the image as it would be made whole, which need not be the
    // file's own: the 1-bit TIFF is expected as 8 bits.
    uint32_t bits;
    bool grey8;
  };
  const std::vector<Case> cases = {
      {"png rgb", pngOf(w, h, 8, PNG_COLOR_TYPE_RGB, false, rgb8), 24, false},
      {"png interlaced grey16", pngOf(w, h, 16, PNG_COLOR_TYPE_GRAY, true, grey16), 48, false},
      {"png interlaced rgb", pngOf(w, h, 8, PNG_COLOR_TYPE_RGB, true, rgb8), 24, false},
      {"png palette", save(makeDib(w, h, 8), PICFILE_PNG), 8, false},
      {"png interlaced palette", interlacedPalette(w, h), 8, false},
      {"png grey", save(greyDib(w, h), PICFILE_PNG), 8, true},
      {"tiff strips", tiffOf(w, h, 3, 8, false, false, COMPRESSION_LZW), 24, false},
      {"tiff tiles 16", tiffOf(w, h, 3, 16, false, true, COMPRESSION_ADOBE_DEFLATE), 48, false},
      {"tiff planar", tiffOf(w, h, 3, 8, true, false, COMPRESSION_LZW), 24, false},
      {"tiff planar 16", tiffOf(w, h, 3, 16, true, false, COMPRESSION_NONE), 48, false},
      {"tiff 1 bit", save(makeDib(w, h, 1), PICFILE_TIFF), 8, false},
      {"bmp 4 bit", save(makeDib(w, h, 4), PICFILE_BMP), 4, false},
      {"bmp rle8", rle8Bmp(w, h), 8, false},
      {"jpeg", save(photoDib(w, h), PICFILE_JPEG), 24, false},
  };
  // With the threshold at 0 even these small pictures are reduced. The old value is kept because
  // the last part of this test needs it, as do the tests that follow in the same process.
  const uint64_t reduceAbove = picfile::limits().reduceAbove;
  picfile::limits().reduceAbove = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> file = c.file;
    PicFileInfo info{};
    // PicFile_OpenMemory passes an empty request, so this image comes whole in spite of the
    // threshold and can serve as the reference.
    void* whole = PicFile_OpenMemory(file.data(), file.size(), &info);
    ASSERT_NE(whole, nullptr) << c.name << ": " << error(info);
    PicFileFacts facts{};
    // The bound of 8 × 6 leads to the factors 5 and 4: 37 / 8 and 23 / 6, each rounded up.
    void* reduced = PicFile_OpenReduced(file.data(), file.size(), 8, 6, &facts, &info);
    ASSERT_NE(reduced, nullptr) << c.name << ": " << error(info);
    EXPECT_EQ(facts.width, uint32_t(w)) << c.name;
    EXPECT_EQ(facts.height, uint32_t(h)) << c.name;
    EXPECT_EQ(facts.bits, c.bits) << c.name;
    EXPECT_EQ(facts.grey8, c.grey8 ? 1u : 0u) << c.name;
    EXPECT_EQ(facts.reduced, 1u) << c.name;
    // contentOf() frees the reduced image, so only the whole one is left to free at the end of the
    // loop.
    const std::vector<uint8_t> got = contentOf(reduced);
    const auto* hd = reinterpret_cast<const picfile::Header*>(got.data());
    EXPECT_EQ(hd->width, 8) << c.name;
    EXPECT_EQ(hd->height, 6) << c.name;
    EXPECT_EQ(hd->bits, 24) << c.name;
    // A 24-bit DIB has no colour table, so its rows start at byte 40. The factors given to
    // boxAverage() must agree with the bound above.
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 40, got.end()), boxAverage(whole, 5, 4)) << c.name;
    PicFile_Free(whole);
  }
  // Within the bound, or small, the image comes whole.
  picfile::limits().reduceAbove = reduceAbove;
  // The picture is larger than the bound of 8 × 6, but its DIB takes only 40 + 1024 + 40 × 23 =
  // 1984 bytes, far below the restored threshold, and so it is not reduced.
  const std::vector<uint8_t> small = save(makeDib(w, h, 8), PICFILE_PNG);
  PicFileFacts facts{};
  PicFileInfo info{};
  void* whole = PicFile_OpenReduced(small.data(), small.size(), 8, 6, &facts, &info);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(facts.reduced, 0u);
  EXPECT_EQ(contentOf(whole).size(), 40 + 1024 + picfile::Stride(w, 8) * static_cast<size_t>(h));
}

// A 1-bit PNG of 8000 × 8000 (64 MB as an 8-bit DIB, 192 MB at 24 bits) is reduced with a few megabytes.
TEST(PicFile, AHugeImageIsReducedWithLittleMemory) {
  const int side = 8000;
  // Eight pixels to a byte make 1000 bytes a row and 8 MB in all.
  std::vector<uint8_t> bits(static_cast<size_t>(side / 8) * side, 0);
  // Every second row has four white pixels, which move one byte to the right every eight rows, so
  // the picture is not uniform.
  for (int y = 0; y < side; y += 2) bits[static_cast<size_t>(y) * (side / 8) + static_cast<size_t>(y / 8 % (side / 8))] = 0xF0;
  const std::vector<uint8_t> file = pngOf(side, side, 1, PNG_COLOR_TYPE_GRAY, false, bits);
  PicFileFacts facts{};
  PicFileInfo info{};
  brivo::testing::HeapPeakScope heap;
  void* reduced = PicFile_OpenReduced(file.data(), file.size(), 384, 384, &facts, &info);
  ASSERT_NE(reduced, nullptr) << error(info);
  if (BRIVO_HEAP_PEAK) {
    // 8 MB is an eighth of the 8-bit image, so the rows cannot all be held at the same time on the
    // way.
    EXPECT_LT(heap.Peak(), 8 << 20);
  }
  EXPECT_EQ(facts.width, uint32_t(side));
  // 8000 / 384 is 20.8, so the factor is 21, and 8000 / 21 is 380.95; the incomplete last block
  // makes it 381.
  EXPECT_EQ(reinterpret_cast<const picfile::Header*>(reduced)->width, 381);  // 8000 / 21, rounded up
  PicFile_Free(reduced);
}

}  // namespace
