// The three transfer modes and the image descriptions, through the entry
// point with a fake device behind it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/transfer.h"
#include "testing/source_fixture.h"

namespace brivo::twain::testing {
namespace {

// Copies the bytes out because some header fields, such as the file size at offset 2, are not
// aligned for a direct 32-bit read.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(Stride, RowsArePaddedToFourBytes) {
  // One pixel: (24 + 31) / 8 = 6, and clearing the low two bits gives 4. Width 1001 gives 3006,
  // which becomes 3004.
  EXPECT_EQ(Stride24(1), 4u);
  EXPECT_EQ(Stride24(4), 12u);
  EXPECT_EQ(Stride24(1001), 3004u);
  EXPECT_EQ(Stride24(2048), 6144u);
}

TEST_F(SourceTest, NativeTransferHandsOverABottomUpBitmapTheHostOwns) {
  GoTo(6);
  // An odd width whose 3003 pixel bytes need one byte of padding, so a missing pad would show in
  // the block size.
  device->width = 1001;
  device->height = 2;
  TW_HANDLE h = nullptr;
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
  EXPECT_EQ(ds->State(), 7);
  // The returned handle must be a live block in the fake system, since the host takes it over.
  ASSERT_EQ(win.blocks.count(h), 1u);
  const std::vector<uint8_t>& b = win.Block(h);
  ASSERT_EQ(b.size(), 40u + 3004u * 2);
  EXPECT_EQ(U32(&b[0]), 40u);
  EXPECT_EQ(U32(&b[4]), 1001u);
  EXPECT_EQ(U32(&b[8]), 2u) << "positive height: bottom-up";
  EXPECT_EQ(b[12] | b[13] << 8, 1);
  EXPECT_EQ(b[14] | b[15] << 8, 24);
  EXPECT_EQ(U32(&b[16]), 0u);
  EXPECT_EQ(U32(&b[20]), 3004u * 2);
  // Byte 1 of a row is the green of its first pixel, where the expected value is the image's row
  // number. With two rows, the bottom one is 1 and the top one 0.
  EXPECT_EQ(b[40 + 1], 1) << "the bitmap's first row is the image's bottom row";
  EXPECT_EQ(b[40 + 3004 + 1], 0);
  TW_PENDINGXFERS p{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 6);

  device->giveImage = false;
  const size_t blocks = win.blocks.size();
  // The failed transfer still moves to state 7, so the host has to end it like a finished one.
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_FAILURE);
  EXPECT_EQ(ds->State(), 7);
  EXPECT_EQ(win.blocks.size(), blocks) << "a failed transfer leaves no block behind";
}

TEST_F(SourceTest, MemoryTransferFillsTheHostsBufferInStripsOfWholeRows) {
  GoTo(6);
  device->width = 5;   // stride 16
  device->height = 3;
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  // The minimum is one row and the maximum the whole image, 3 x 16 = 48. The unary plus makes a
  // plain value, because the test macros take references and a packed field may be misaligned for
  // one.
  EXPECT_EQ(+setup.MinBufSize, 16u);
  EXPECT_EQ(+setup.MaxBufSize, 48u);
  EXPECT_EQ(+setup.Preferred, 48u);

  // Two rows fit the host's 40-byte block: strips of 2 and 1 rows.
  void* block = win.NewBlock(std::vector<uint8_t>(40, 0xEE));
  TW_IMAGEMEMXFER x{};
  // The handle flag says that the memory field holds a block handle and not an address. 40 / 16
  // leaves room for two whole rows, and the last 8 bytes stay unused.
  x.Memory = {TWMF_APPOWNS | TWMF_HANDLE, 40, block};
  // Success means that more strips follow; the strip holding the last row returns TWRC_XFERDONE
  // instead.
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
  EXPECT_EQ(ds->State(), 7);
  EXPECT_EQ(+x.BytesPerRow, 16u);
  EXPECT_EQ(+x.Columns, 5u);
  EXPECT_EQ(+x.Rows, 2u);
  EXPECT_EQ(+x.YOffset, 0u);
  EXPECT_EQ(+x.BytesWritten, 32u);
  void* const mem = x.Memory.TheMem;
  EXPECT_EQ(mem, block) << "the host's buffer is never replaced";
  EXPECT_EQ(win.Block(block).size(), 40u);
  // Top-down rows: pixel (1, 1) of the image.
  const std::vector<uint8_t>& b = win.Block(block);
  // Row 1 starts at byte 16 and its second pixel at byte 19. The expected bytes are red = column
  // 1, green = row 1 and blue = 200, so this catches both a wrong row order and swapped colours.
  EXPECT_EQ(b[16 + 3], 1);
  EXPECT_EQ(b[16 + 4], 1);
  EXPECT_EQ(b[16 + 5], 200);
  EXPECT_EQ(b[32], 0xEE) << "nothing written past the strip";

  // The second strip goes to a different buffer, passed by pointer, so the source must read the
  // memory description afresh on each call and keep only its row position.
  std::vector<uint8_t> mine(100, 0xEE);
  x = TW_IMAGEMEMXFER{};
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 100, mine.data()};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_XFERDONE);
  EXPECT_EQ(+x.Rows, 1u);
  // The offset counts rows already delivered, so the strip that follows rows 0 and 1 starts at 2.
  EXPECT_EQ(+x.YOffset, 2u);
  EXPECT_EQ(mine[0], 0);
  EXPECT_EQ(mine[1], 2);
  // Only one 16-byte row was left, so the rest of the 100 bytes keeps its fill value.
  EXPECT_EQ(mine[16], 0xEE);
  TW_PENDINGXFERS p{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);

  // A buffer smaller than one row takes no strip.
  x = TW_IMAGEMEMXFER{};
  // One byte short of the 16-byte row. The call fails with a bad value, yet the state is 7
  // afterwards.
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 15, mine.data()};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  EXPECT_EQ(ds->State(), 7);
}

TEST_F(SourceTest, AHostThatLeavesTheBufferToTheSourceIsLentOneUntilTheTransferEnds) {
  GoTo(6);
  device->width = 5;  // stride 16
  device->height = 3;
  // The baseline for the leak checks below: each way of ending a transfer has to bring the count
  // back to it.
  const size_t blocks = win.blocks.size();
  // By handle, two rows asked for: strips of 2 and 1 rows in the same block.
  TW_IMAGEMEMXFER x{};
  x.Memory = {TWMF_DSOWNS | TWMF_HANDLE, 32, nullptr};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
  void* const lent = x.Memory.TheMem;
  ASSERT_EQ(win.blocks.count(lent), 1u);
  // The source reports the length of the block it lent, here the two rows that were requested.
  EXPECT_EQ(+x.Memory.Length, 32u);
  EXPECT_EQ(+x.Rows, 2u);
  EXPECT_EQ(win.Block(lent)[16 + 5], 200) << "row 1, top-down, red first";
  x = TW_IMAGEMEMXFER{};
  // The length is 0 this time, and the block lent for the first strip is used again.
  x.Memory = {TWMF_DSOWNS | TWMF_HANDLE, 0, nullptr};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_XFERDONE);
  void* const again = x.Memory.TheMem;  // packed fields are copied, not bound
  EXPECT_EQ(again, lent);
  EXPECT_EQ(+x.YOffset, 2u);
  EXPECT_EQ(win.Block(lent)[1], 2) << "the last row, still there after the transfer is done";
  TW_PENDINGXFERS p{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
  EXPECT_EQ(win.blocks.size(), blocks) << "freed at the end of the transfer";

  // By pointer with no length: the whole image in one strip.
  x = TW_IMAGEMEMXFER{};
  x.Memory = {TWMF_DSOWNS | TWMF_POINTER, 0, nullptr};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_XFERDONE);
  void* const mem = x.Memory.TheMem;
  ASSERT_NE(mem, nullptr);
  // With no length requested, the block is sized for the whole image: 3 x 16 = 48.
  EXPECT_EQ(+x.Memory.Length, 48u);
  EXPECT_EQ(+x.Rows, 3u);
  // Byte 32 starts row 2, and the byte after it is that row's green.
  EXPECT_EQ(static_cast<const uint8_t*>(mem)[32 + 1], 2);
  // Resetting the pending transfers has to release the lent block just as ending one transfer
  // does.
  ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &p), TWRC_SUCCESS);
  EXPECT_EQ(win.blocks.size(), blocks);

  // A source unloaded in the middle of a transfer frees it too.
  SetUp();
  GoTo(6);
  x = TW_IMAGEMEMXFER{};
  // Asking for one row of three leaves the transfer unfinished, with the block still lent when the
  // source is destroyed.
  x.Memory = {TWMF_DSOWNS | TWMF_POINTER, 16, nullptr};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS);
  EXPECT_EQ(win.blocks.size(), blocks + 1);
  ds.reset();
  EXPECT_EQ(win.blocks.size(), blocks);
}

// The failure is reported by the return code alone: the condition code read afterwards is still
// success.
TEST_F(SourceTest, MemoryTransferWithoutAnImageFailsInStateSevenWithNoCondition) {
  GoTo(6);
  device->giveImage = false;
  std::vector<uint8_t> mine(100);
  TW_IMAGEMEMXFER x{};
  x.Memory = {TWMF_APPOWNS | TWMF_POINTER, 100, mine.data()};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_FAILURE);
  EXPECT_EQ(ds->State(), 7);
  EXPECT_EQ(Status(), TWCC_SUCCESS);
}

TEST_F(SourceTest, FileTransferWritesABmpToTheNamedOrTheDefaultFile) {
  GoTo(4);
  // The old file is longer than the new one, 999 bytes against 102, so a tail left over from it
  // would show in the size check.
  win.files["C:\\out.bmp"] = std::vector<uint8_t>(999, 1);
  TW_SETUPFILEXFER f{};
  std::strcpy(f.FileName, "C:\\out.bmp");
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_SUCCESS);
  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE) << "its data is null";
  EXPECT_EQ(ds->State(), 7);
  const std::vector<uint8_t>& file = win.files["C:\\out.bmp"];
  // 54 bytes of headers, then three rows of 16 bytes.
  ASSERT_EQ(file.size(), 54u + 16u * 3) << "the old file is overwritten";
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(&file[2]), file.size());
  // The pixel offset is at byte 10 of the file header, and the 40-byte bitmap header begins right
  // behind it at byte 14.
  EXPECT_EQ(U32(&file[10]), 54u);
  EXPECT_EQ(U32(&file[14]), 40u);

  // A session whose host named no file writes TWAIN.BMP in the temporary folder.
  SetUp();
  GoTo(6);
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
  EXPECT_EQ(win.files.count("C:\\Temp\\TWAIN.BMP"), 1u);

  // A file that cannot be written: an operation error, the state stays,
  // and what was there before is as it was.
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "a disk that fills" : "a file that cannot be replaced");
    SetUp();
    // Seeds the target with known contents, so that the check at the end can tell an untouched
    // file from a truncated or replaced one.
    win.files = {{"C:\\Temp\\TWAIN.BMP", std::vector<uint8_t>(999, 1)}};
    win.unwritable.clear();
    // Failing after 30 bytes stops the write inside the 54 bytes of headers, once output has
    // begun; the other case refuses the target file itself.
    if (fullDisk)
      win.writeFailsAfter = 30;
    else
      win.unwritable.insert("C:\\Temp\\TWAIN.BMP");
    GoTo(6);
    const size_t blocks = win.blocks.size();
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
    // Unlike the native and memory transfers without an image, which go to state 7, this failure
    // leaves the session in state 6.
    EXPECT_EQ(ds->State(), 6);
    EXPECT_EQ(win.blocks.size(), blocks);
    EXPECT_EQ(win.files["C:\\Temp\\TWAIN.BMP"], std::vector<uint8_t>(999, 1));
    EXPECT_EQ(win.files.size(), 1u) << "no partial file left beside it";
  }
}

TEST_F(SourceTest, SetupFileTransferNamesTheFileWithoutMakingItAndItsGetsOnlyReport) {
  GoTo(4);
  TW_SETUPFILEXFER g{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &g), TWRC_SUCCESS) << "no dialog, no question";
  EXPECT_STREQ(g.FileName, "C:\\Temp\\TWAIN.BMP") << "the default before a name is set";
  EXPECT_EQ(g.Format, TWFF_BMP);

  TW_SETUPFILEXFER f{};
  std::strcpy(f.FileName, "C:\\a.bmp");
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_SUCCESS);
  EXPECT_TRUE(win.files.empty()) << "the file is made by the transfer, not by naming it";
  // A name whose folder is not there is refused, and the set one kept.
  win.unwritable.insert("Q:\\b.bmp");
  std::strcpy(f.FileName, "Q:\\b.bmp");
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  // An empty name is refused as well.
  f.FileName[0] = 0;
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_FAILURE);
  // After two refused names, both queries still have to report the last accepted one.
  for (const TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT}) {
    g = TW_SETUPFILEXFER{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, msg, &g), TWRC_SUCCESS);
    EXPECT_STREQ(g.FileName, "C:\\a.bmp");
    EXPECT_EQ(g.Format, TWFF_BMP);
  }
  // The default query ignores the name that was set.
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &g), TWRC_SUCCESS);
  EXPECT_STREQ(g.FileName, "C:\\Temp\\TWAIN.BMP");
  EXPECT_TRUE(win.files.empty());

  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  // A non-null data argument is accepted too, and the image still goes to the file set earlier.
  uint8_t none[4] = {};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, none), TWRC_XFERDONE);
  EXPECT_EQ(win.files["C:\\a.bmp"].size(), 54u + 16u * 3);
  // The finished transfer has not been ended, so the session is in state 7, where the file set-up
  // is out of sequence.
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &g), TWRC_FAILURE) << "in state 7";
  EXPECT_EQ(Status(), TWCC_SEQERROR);
}

TEST_F(SourceTest, ImageInformationAndLayoutDescribeTheDevicesImage) {
  GoTo(4);
  device->width = 2048;
  device->height = 1536;
  TW_IMAGELAYOUT layout{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  // The frame is given in pixels from a zero origin, so its right and bottom edges equal the
  // image's width and height.
  EXPECT_EQ(+layout.Frame.Right.Whole, 2048);
  EXPECT_EQ(+layout.Frame.Right.Frac, 0);
  EXPECT_EQ(+layout.Frame.Bottom.Whole, 1536);
  EXPECT_EQ(+layout.Frame.Left.Whole, 0);
  ASSERT_EQ(Enable(false), TWRC_SUCCESS);
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(+info.ImageWidth, 2048);
  EXPECT_EQ(+info.ImageLength, 1536);
  EXPECT_EQ(+info.SamplesPerPixel, 3);
  // Three samples of 8 bits make up the 24 bits per pixel; the entry after the third stays 0.
  EXPECT_EQ(+info.BitsPerSample[2], 8);
  EXPECT_EQ(+info.BitsPerSample[3], 0);
  EXPECT_EQ(+info.BitsPerPixel, 24);
  EXPECT_EQ(+info.PixelType, TWPT_RGB);

  // Without a device: no image, and the memory set-up's fixed sizes.
  SetUp();
  deviceCreated = true;
  GoTo(4);
  // With no image size there is no row or image size to derive the limits from, so the fixed
  // values below are expected.
  device->width = device->height = 0;
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(+setup.MinBufSize, 16384u);
  EXPECT_EQ(+setup.MaxBufSize, 65535u);
  EXPECT_EQ(+setup.Preferred, 65535u);
}

}  // namespace
}  // namespace brivo::twain::testing
