// The IO pages headless over a camera of recorded IO lines: the lines offered, the controls each direction
// and output mode enables, the checks of the numbers and what apply sends, and the UART's send and receive.
#include <gtest/gtest.h>

#include <QComboBox>

#include <map>

#include "capture/page_test.h"

namespace {

class IoPages : public CapturePageTest {
 protected:
  IoPort Port() {
    IoPort p;
    p.io = [this](unsigned line, unsigned type, int value, int* out) {
      if (out) {
        auto it = reads.find({line, type});
        if (it == reads.end()) return -1;
        *out = it->second;
        return 0;
      }
      writes.push_back(std::to_string(line) + ":" + std::to_string(type) + "=" + std::to_string(value));
      return 0;
    };
    p.uartWrite = [this](const uint8_t* d, int n) {
      sent.assign(d, d + n);
      return n;
    };
    p.uartRead = [this](uint8_t* b, int n) {
      const int k = std::min<int>(n, static_cast<int>(received.size()));
      std::copy(received.begin(), received.begin() + k, b);
      return k ? k : -5;
    };
    return p;
  }
  static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id).IsWindowEnabled(); }
  static void Pick(CDialog& d, int id, int index) { d.ControlAs<QComboBox>(id)->setCurrentIndex(index); }
  std::map<std::pair<unsigned, unsigned>, int> reads;
  std::vector<std::string> writes;
  std::vector<uint8_t> sent, received;
};

}  // namespace

TEST_F(IoPages, LinesDirectionsAndTheControlsTheyEnable) {
  reads[{0, 1}] = 1;  // line 0: input only
  reads[{2, 1}] = 3;  // line 2: both, now an output in strobe mode
  reads[{2, 3}] = 1;
  reads[{2, 31}] = 2;
  reads[{0, 21}] = 77;
  CIoControlPage three(Port(), 3);
  ASSERT_TRUE(three.Prepare());
  EXPECT_EQ(three.ControlAs<QComboBox>(1615)->count(), 3);
  CIoControlPage page(Port(), 4);
  ASSERT_TRUE(page.Prepare());
  EXPECT_EQ(page.ControlAs<QComboBox>(1615)->count(), 4);
  EXPECT_EQ(page.GetDlgItemText(1618), u"77");
  // Line 0: the input item, fixed; the output controls off.
  EXPECT_EQ(page.ControlAs<QComboBox>(1608)->currentIndex(), 0);
  EXPECT_FALSE(Enabled(page, 1608));
  EXPECT_FALSE(Enabled(page, 1610));
  EXPECT_TRUE(Enabled(page, 1614));
  EXPECT_TRUE(page.IsInputLine());
  // Line 2 in output mode 2: exactly the strobe fields; mode 3 exactly the user value.
  page.SelectLine(2);
  EXPECT_TRUE(Enabled(page, 1608));
  EXPECT_FALSE(page.IsInputLine());
  for (int id : {1621, 1622, 1613}) EXPECT_TRUE(Enabled(page, id)) << id;
  EXPECT_FALSE(Enabled(page, 1620));
  EXPECT_FALSE(Enabled(page, 1614));
  page.UpdateControls(false, 3);
  for (int id : {1621, 1622, 1613}) EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(Enabled(page, 1620));
}

TEST_F(IoPages, ApplyChecksTheNumbersAndSendsWhatIsFilledIn) {
  reads[{0, 1}] = 1;
  CIoControlPage page(Port(), 3);
  ASSERT_TRUE(page.Prepare());
  page.SetDlgItemText(1614, u"");  // no debouncer value sent
  page.SetDlgItemText(1624, u"");
  page.SetDlgItemText(1618, u"1023");
  ASSERT_TRUE(page.OnApply());
  EXPECT_EQ(writes, (std::vector<std::string>{"0:10=0", "0:22=1023", "0:30=0", "0:20=0"}));
  const struct {
    int field;
    const char16_t* text;
    const char* box;
  } bad[] = {{1614, u"20001", "outofrange"}, {1618, u"0", "outofrange"}, {1618, u"1024", "outofrange"},
             {1614, u"12a", "inputv"}};
  for (const auto& b : bad) {
    page.SetDlgItemText(1614, u"");
    page.SetDlgItemText(1618, u"");
    page.SetDlgItemText(b.field, b.text);
    EXPECT_FALSE(page.OnApply()) << WToUtf8(b.text);
    EXPECT_EQ(LastBox(), b.box);
  }
}

TEST_F(IoPages, TheUartSendsTheLowByteAndShowsWhatComesBack) {
  bool enable = true, lineMode = false;
  uint8_t baud = 7;
  CIoAdvancedPage page(app, Port(), enable, baud, lineMode);
  ASSERT_TRUE(page.Prepare());
  EXPECT_EQ(writes, (std::vector<std::string>{"0:42=1", "0:44=7", "0:46=0"}));
  EXPECT_EQ(page.ControlAs<QComboBox>(1143)->currentIndex(), 4);
  page.SetDlgItemText(1041, u"1A2");
  page.OnSend();
  EXPECT_EQ(sent, std::vector<uint8_t>{0xA2});
  page.SetDlgItemText(1041, u"xyz");
  page.OnSend();
  EXPECT_EQ(LastBox(), "inputv");
  received = {0x34, 0x12};
  page.OnReceive();
  EXPECT_EQ(page.GetDlgItemText(1050), u"1234");
  received = {0x34};
  page.OnReceive();
  EXPECT_EQ(page.GetDlgItemText(1050), u"00000001");
  received.clear();
  page.OnReceive();
  EXPECT_EQ(page.GetDlgItemText(1050), u"fffffffb");
  // The line mode is stored and sent while the UART is on.
  writes.clear();
  Pick(page, 1147, 1);
  EXPECT_TRUE(lineMode);
  EXPECT_EQ(writes, std::vector<std::string>{"0:46=1"});
  EXPECT_EQ(app.GetProfileInt(u"Settings", u"UartLinemode", 0), 1);
}
