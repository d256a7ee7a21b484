/*
 * Exercises export, file import and in-memory parsing against real files in a scratch folder. Good
 * files are produced by the exporter itself, then cut, extended or replaced to provoke refusals.
 * Generated plane patterns make a lost, shifted or swapped byte visible when buffers are compared.
 */
#include "formats/correction_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brivo {
namespace {

namespace fs = std::filesystem;

class CorrectionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("brivo_corr_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  static std::vector<std::vector<uint8_t>> Pattern(const CorrectionLayout& l, uint8_t seed) {
    std::vector<std::vector<uint8_t>> planes(l.planes, std::vector<uint8_t>(CorrectionPlaneBytes(l)));
    // The byte value wraps at 256. Since 7 is odd, 256 neighbouring bytes all differ, and the step
    // of 31 sets planes apart: with seed 3, plane 0 starts 3, 10, 17 and plane 1 starts 34, 41,
    // 48.
    for (size_t p = 0; p < planes.size(); ++p)
      for (size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = static_cast<uint8_t>(i * 7 + p * 31 + seed);
    return planes;
  }
  static HRESULT Export(const std::string& path, const CorrectionLayout& l,
                        const std::vector<std::vector<uint8_t>>& planes) {
    // The spans only view the caller's vectors, which must outlive the export call.
    std::vector<std::span<const uint8_t>> spans(planes.begin(), planes.end());
    return ExportCorrectionFile(path.c_str(), l, spans);
  }
  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream-buffer iterator takes raw bytes; a formatted one would skip those that look like
    // whitespace.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
};

// The fields after the kind are width, height, bit depth, sample bytes and planes. One plane of
// kFlat8 is 640 * 480 * 4 = 1228800 bytes.
constexpr CorrectionLayout kDark8{CorrectionKind::kDarkField, 640, 480, 8, 1, 1};
constexpr CorrectionLayout kFlat8{CorrectionKind::kFlatField, 640, 480, 8, 4, 1};
constexpr CorrectionLayout kDark12Rgb{CorrectionKind::kDarkField, 64, 48, 12, 2, 3};
constexpr CorrectionLayout kFlat12Rgb{CorrectionKind::kFlatField, 64, 48, 12, 4, 3};

TEST_F(CorrectionFileTest, FilesOfHeaderAndDataRoundTrip) {
  struct Case {
    CorrectionLayout layout;
    size_t fileSize;
  } cases[] = {
      {kDark8, 25 + 307200},
      {kFlat8, 25 + 1228800},
      {kDark12Rgb, 25 + 3 * 64 * 48 * 2},
      {kFlat12Rgb, 25 + 3 * 64 * 48 * 4},
  };
  for (const Case& c : cases) {
    // Each case reuses the same name, so the smaller 12-bit files also show that export truncates
    // what was there: 18457 bytes replace 1228825.
    const std::string path = Path("round.bin");
    const auto planes = Pattern(c.layout, 3);
    ASSERT_EQ(Export(path, c.layout, planes), S_OK);
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), c.fileSize);
    const auto& magic = c.layout.kind == CorrectionKind::kDarkField ? kDarkFieldMagic : kFlatFieldMagic;
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), bytes.begin()));
    // The low two bytes are enough here because these sizes stay below 65536: 0x80 | 0x02 << 8 is
    // 640.
    EXPECT_EQ(bytes[16] | bytes[17] << 8, static_cast<int>(c.layout.width));
    EXPECT_EQ(bytes[20] | bytes[21] << 8, static_cast<int>(c.layout.height));
    EXPECT_EQ(bytes[24], c.layout.bitDepth);

    std::vector<std::vector<uint8_t>> back;
    ASSERT_EQ(ImportCorrectionFile(path.c_str(), c.layout, back), S_OK);
    EXPECT_EQ(back, planes);
    EXPECT_EQ(ParseCorrectionFile(bytes, c.layout, back), S_OK);
    EXPECT_EQ(back, planes);
  }
}

TEST_F(CorrectionFileTest, RefusedFilesLeaveTheCurrentCorrectionIntact) {
  const std::string good = Path("good.bin");
  ASSERT_EQ(Export(good, kDark8, Pattern(kDark8, 1)), S_OK);
  const auto bytes = ReadAll(good);
  ASSERT_EQ(Export(Path("flat.bin"), kFlat8, Pattern(kFlat8, 1)), S_OK);
  // Same kind and size as kDark8, so the header differs only in the depth byte, 12 against 8.
  ASSERT_EQ(Export(Path("wide.bin"), CorrectionLayout{CorrectionKind::kDarkField, 640, 480, 12, 2, 1},
                   Pattern({CorrectionKind::kDarkField, 640, 480, 12, 2, 1}, 1)),
            S_OK);
  ASSERT_EQ(Export(Path("small.bin"), CorrectionLayout{CorrectionKind::kDarkField, 320, 240, 8, 1, 1},
                   Pattern({CorrectionKind::kDarkField, 320, 240, 8, 1, 1}, 1)),
            S_OK);
  // The cuts fall on either side of a boundary: 25 bytes pass the header comparison and fail on
  // the first plane, 24 fail while the header is being read.
  WriteAll(Path("header_only.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25));
  WriteAll(Path("short_header.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24));
  WriteAll(Path("short_data.bin"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  auto longer = bytes;
  // One extra byte is enough, even a zero, because the reader probes for anything after the last
  // plane.
  longer.push_back(0);
  WriteAll(Path("long.bin"), longer);
  // As long as the good file, so its length cannot be the reason for refusal; the first byte, 17,
  // already differs from the magic.
  std::vector<uint8_t> garbage(bytes.size());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 17);
  WriteAll(Path("garbage.bin"), garbage);
  WriteAll(Path("empty.bin"), {});

  // missing.bin is never written, which covers the failing open.
  const char* refused[] = {"flat.bin",       "wide.bin", "small.bin",   "header_only.bin", "short_header.bin",
                           "short_data.bin", "long.bin", "garbage.bin", "empty.bin",       "missing.bin"};
  // Seed 99 differs from the files' seed 1 in every byte, so even a partial overwrite by a failed
  // import would show.
  const auto current = Pattern(kDark8, 99);
  for (const char* name : refused) {
    auto correction = current;
    EXPECT_EQ(ImportCorrectionFile(Path(name).c_str(), kDark8, correction), E_INVALIDARG) << name;
    EXPECT_EQ(correction, current) << name;
  }
  // The processing size of the buffers decides, not the file's own idea of it.
  auto correction = current;
  // Swapping width and height keeps the plane at 307200 bytes, so only the header comparison can
  // refuse this file.
  EXPECT_EQ(
      ImportCorrectionFile(good.c_str(), CorrectionLayout{CorrectionKind::kDarkField, 480, 640, 8, 1, 1}, correction),
      E_INVALIDARG);
  EXPECT_EQ(correction, current);
}

TEST_F(CorrectionFileTest, ExportErrors) {
  const std::string missingFolder = Path("no/such/folder/dark.bin");
  // Opening for writing does not create parent folders, so the open itself fails.
  EXPECT_EQ(Export(missingFolder, kDark8, Pattern(kDark8, 0)), E_INVALIDARG);
  EXPECT_FALSE(fs::exists(missingFolder));
  // Planes that do not match the layout are refused before a file is made.
  const std::string path = Path("mismatch.bin");
  // First the plane count is wrong, one instead of three; then the count is right but the plane
  // has 100 bytes instead of 307200.
  EXPECT_EQ(Export(path, kDark12Rgb, Pattern(kDark8, 0)), E_INVALIDARG);
  EXPECT_EQ(Export(path, kDark8, {std::vector<uint8_t>(100)}), E_INVALIDARG);
  EXPECT_FALSE(fs::exists(path));
  // A device that is full: the short write is reported.
  if (fs::exists("/dev/full")) {
    // Opening the device succeeds and the data is lost later, in a write or in the flush at close;
    // export reports both the same way.
    EXPECT_EQ(Export("/dev/full", kDark8, Pattern(kDark8, 0)), E_FAIL);
  }
}

}  // namespace
}  // namespace brivo
