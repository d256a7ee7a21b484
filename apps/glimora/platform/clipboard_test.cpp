#include "platform/clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemClipboard, BitmapsTextsFilesAndRegisteredFormats) {
  IClipboard& c = Clipboard();
  // A 2 x 1 24-bit packed DIB: header, one padded row (blue, green, red).
  std::vector<uint8_t> dib(40 + 8, 0);
  dib[0] = 40;
  dib[4] = 2;
  dib[8] = 1;
  dib[12] = 1;
  dib[14] = 24;
  const uint8_t row[6] = {0, 0, 255, 255, 0, 0};  // red, blue
  std::copy(row, row + 6, dib.begin() + 40);
  ASSERT_TRUE(c.SetDib(dib));
  EXPECT_TRUE(c.HasDib());
  auto back = c.GetDib();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dib);
  ASSERT_TRUE(c.SetText(u"r\u00E9sum\u00E9\t1\r\n"));
  EXPECT_FALSE(c.HasDib());
  EXPECT_EQ(c.GetText(), u"r\u00E9sum\u00E9\t1\r\n");
  ASSERT_TRUE(c.SetFiles({u"/tmp/a b.png", u"/tmp/c.tif"}, true));
  auto files = c.GetFiles();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->first, (std::vector<WString>{u"/tmp/a b.png", u"/tmp/c.tif"}));
  EXPECT_TRUE(files->second);
  const std::string format = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
  ASSERT_TRUE(c.SetData(format, {1, 2, 0, 3}));
  EXPECT_TRUE(c.HasFormat(format));
  EXPECT_EQ(c.GetData(format), (std::vector<uint8_t>{1, 2, 0, 3}));
  EXPECT_FALSE(c.GetFiles());
  EXPECT_EQ(ClipboardMimeType(format), "application/x-glimora-" + format);
}

}  // namespace
