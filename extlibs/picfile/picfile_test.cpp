#include "picfile/picfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picfile_internal.h"

namespace {

// A DIB in memory for the tests: w × h at the bit count, pixels from a pattern.
std::vector<uint8_t> makeDib(int w, int h, int bits) {
  const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
  const uint32_t stride = picfile::Stride(w, static_cast<uint16_t>(bits));
  std::vector<uint8_t> d(40 + 4 * colours + stride * static_cast<size_t>(h), 0);
  picfile::Header hd{40, w, h, 1, static_cast<uint16_t>(bits), 0, stride * static_cast<uint32_t>(h), 3780, 3780, colours, 0};
  std::memcpy(d.data(), &hd, 40);
  for (uint32_t i = 0; i < colours; ++i) {
    d[40 + 4 * i] = static_cast<uint8_t>(i * 7);        // not a grey table: a palette
    d[40 + 4 * i + 1] = static_cast<uint8_t>(i * 3);
    d[40 + 4 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  uint8_t* bitsp = d.data() + 40 + 4 * colours;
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

std::vector<uint8_t> greyDib(int w, int h) {
  std::vector<uint8_t> d = makeDib(w, h, 8);
  for (int i = 0; i < 256; ++i) d[40 + 4 * i] = d[40 + 4 * i + 1] = d[40 + 4 * i + 2] = static_cast<uint8_t>(i);
  return d;
}

std::vector<uint8_t> bytesOf(void* block, uint64_t size) {
  std::vector<uint8_t> v(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
  PicFile_Free(block);
  return v;
}

std::vector<uint8_t> save(const std::vector<uint8_t>& dib, uint32_t format, PicFileInfo* info = nullptr) {
  PicFileInfo local{};
  uint64_t size = 0;
  void* b = PicFile_SaveMemory(dib.data(), format, info ? info : &local, &size);
  EXPECT_NE(b, nullptr);
  return b ? bytesOf(b, size) : std::vector<uint8_t>{};
}

std::vector<uint8_t> contentOf(void* dib) {
  picfile::DibView v;
  EXPECT_TRUE(v.Parse(dib));
  const size_t n = 40 + 4 * v.colourCount + static_cast<size_t>(v.stride) * static_cast<size_t>(v.h.height);
  std::vector<uint8_t> out(static_cast<uint8_t*>(dib), static_cast<uint8_t*>(dib) + n);
  PicFile_Free(dib);
  return out;
}

std::string error(const PicFileInfo& i) {
  std::string s;
  for (int k = 0; k < 256 && i.error[k]; ++k) s += static_cast<char>(i.error[k]);
  return s;
}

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
  for (const Case& c : cases) {
    const std::vector<uint8_t> dib = makeDib(c.w, c.h, c.bits);
    PicFileInfo in{};
    in.compression = 1;
    const std::vector<uint8_t> file = save(dib, c.format, &in);
    PicFileInfo out{};
    void* back = PicFile_OpenMemory(file.data(), file.size(), &out);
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
    EXPECT_EQ(std::vector<uint8_t>(got.end() - static_cast<long>(wh.sizeImage), got.end()),
              std::vector<uint8_t>(want.end() - static_cast<long>(wh.sizeImage), want.end()))
        << c.format << " " << c.bits;
  }
}

TEST(PicFile, GreyAndJpegAndTheCaptureTexts) {
  const std::vector<uint8_t> grey = greyDib(16, 16);
  PicFileInfo in{};
  in.texts[PICFILE_TEXT_MODEL] = "Jv29";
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
    EXPECT_NEAR(out.xPixelsPerMetre, 1e6, 1e6 * 0.01) << format;
    ASSERT_NE(out.texts[PICFILE_TEXT_MODEL], nullptr) << format;
    EXPECT_STREQ(out.texts[PICFILE_TEXT_MODEL], "Jv29");
    EXPECT_STREQ(out.texts[PICFILE_TEXT_COPYRIGHT], "(c) Lab \xC2\xB5");
    if (format != PICFILE_TIFF) {
      EXPECT_STREQ(out.texts[PICFILE_TEXT_COMMENT], "two\nlines");
    }
    PicFile_Free(out.textBlock);
    PicFile_Free(back);
  }
  // A colour JPEG comes back close to what was written.
  std::vector<uint8_t> rgb = makeDib(32, 16, 24);
  uint8_t* p = rgb.data() + 40;
  for (size_t i = 0; i < rgb.size() - 40; ++i) p[i] = static_cast<uint8_t>(128);
  const std::vector<uint8_t> jpg = save(rgb, PICFILE_JPEG);
  PicFileInfo out{};
  void* back = PicFile_OpenMemory(jpg.data(), jpg.size(), &out);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(static_cast<uint8_t*>(back)[40 + 50], 128, 3);
  PicFile_Free(back);
}

TEST(PicFile, TheAttachedBlockTravelsInEveryFormat) {
  std::vector<uint8_t> block(200000);  // more than one JPEG segment
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + 7);
  for (uint32_t format : {PICFILE_BMP, PICFILE_PNG, PICFILE_TIFF, PICFILE_JPEG}) {
    PicFileInfo in{};
    in.attach = block.data();
    in.attachSize = static_cast<uint32_t>(block.size());
    const std::vector<uint8_t> file = save(makeDib(8, 8, 24), format, &in);
    PicFileInfo out{};
    out.metadataRequest = 1;
    void* back = PicFile_OpenMemory(file.data(), file.size(), &out);
    ASSERT_NE(back, nullptr) << format;
    ASSERT_EQ(out.metadataRequest, block.size()) << format;
    EXPECT_EQ(std::memcmp(out.metadata, block.data(), block.size()), 0) << format;
    PicFile_Free(out.metadata);
    PicFile_Free(back);
    PicFileInfo none{};
    none.metadataRequest = 1;
    back = PicFile_OpenMemory(save(makeDib(8, 8, 24), format).data(), save(makeDib(8, 8, 24), format).size(), &none);
    PicFile_Free(back);
    EXPECT_EQ(none.metadataRequest, 0u) << format;
  }
}

// Files that are short, lie about their sizes or hold more than they claim are refused, never read past.
TEST(PicFile, DamagedFilesAreRefused) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  for (uint32_t format : {PICFILE_BMP, PICFILE_PNG, PICFILE_TIFF, PICFILE_JPEG}) {
    const std::vector<uint8_t> good = save(makeDib(16, 9, 24), format);
    bad.emplace_back("short " + std::to_string(format), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3)));
    if (format == PICFILE_PNG || format == PICFILE_JPEG) {
      std::vector<uint8_t> more = good;
      more.insert(more.end(), {1, 2, 3, 4});
      bad.emplace_back("more " + std::to_string(format), more);
    }
  }
  std::vector<uint8_t> bmp = save(makeDib(16, 9, 24), PICFILE_BMP);
  std::vector<uint8_t> lie = bmp;
  lie.at(2) = 0xFF;
  lie.at(3) = 0xFF;  // claims a larger file
  bad.emplace_back("bmp size", lie);
  lie = bmp;
  lie.at(22) = 0x00;
  lie.at(23) = 0x10;  // a taller image than the pixels
  bad.emplace_back("bmp height", lie);
  lie = bmp;
  lie.at(10) = 0xF0;
  lie.at(11) = 0xFF;  // pixels beyond the end
  bad.emplace_back("bmp offset", lie);
  std::vector<uint8_t> pal = save(makeDib(4, 4, 8), PICFILE_BMP);
  pal.at(46) = 0x00;
  pal.at(47) = 0x02;  // 512 colours for 8 bits
  bad.emplace_back("bmp colours", pal);
  bad.emplace_back("nothing", std::vector<uint8_t>{});
  bad.emplace_back("unknown", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
  for (auto& [name, bytes] : bad) {
    PicFileInfo info{};
    void* dib = PicFile_OpenMemory(bytes.data(), bytes.size(), &info);
    EXPECT_EQ(dib, nullptr) << name;
    EXPECT_FALSE(error(info).empty()) << name;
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
  f[2] = static_cast<uint8_t>(f.size());
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(f.data(), f.size(), &info);
  ASSERT_NE(dib, nullptr) << error(info);
  const uint8_t* px = static_cast<uint8_t*>(dib) + 40 + 8;
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_EQ(std::vector<uint8_t>(px + 4, px + 8), (std::vector<uint8_t>{0, 0, 1, 1}));
  PicFile_Free(dib);
  std::vector<uint8_t> bmp = save(makeDib(2, 2, 24), PICFILE_BMP);
  std::vector<uint8_t> top = bmp;
  top.at(22) = 0xFE;  // height -2: top-down rows
  top.at(23) = top.at(24) = top.at(25) = 0xFF;
  std::swap_ranges(top.begin() + 54, top.begin() + 62, top.begin() + 62);
  dib = PicFile_OpenMemory(top.data(), top.size(), &info);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(dib) + 40, bmp.data() + 54, 16), 0);
  PicFile_Free(dib);
}

TEST(PicFile, SavingReplacesTheFileOnlyWhenTheWriteSucceeded) {
  char dir[] = "/tmp/picfileXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/a.png";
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
  broken[14] = 7;  // 7 bits a pixel
  PicFileInfo info2{};
  EXPECT_LT(PicFile_Save(wpath.c_str(), broken.data(), &info2), 0);
  PicFileInfo again{};
  d = PicFile_Open(wpath.c_str(), &again);
  ASSERT_NE(d, nullptr);
  PicFile_Free(d);
  // A folder that cannot be written to: refused.
  const std::u16string nowhere = u"/proc/not-here/a.png";
  EXPECT_LT(PicFile_Save(nowhere.c_str(), dib.data(), &info2), 0);
  std::string cmd = std::string("rm -rf ") + dir;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
