// Guide pulses by hand against a recording ST4 port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/st4.h"

namespace {

// Used only through its own type; the interface has no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct FakePort : IPylvexST4 {
  HRESULT QueryInterface(const PylvexGuid&, void**) override { return E_NOTIMPL; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT ST4PlusGuide(unsigned d, unsigned ms) override {
    calls.push_back(std::to_string(d) + " " + std::to_string(ms));
    running = d != 4;
    return S_OK;
  }
  HRESULT ST4PlusGuideState() override { return running ? 0 : 1; }
  std::vector<std::string> calls;
  bool running = false;
};
#pragma GCC diagnostic pop

}  // namespace

TEST(St4, DurationsAreBoundedAndAPulseBlocksTheDirectionsUntilItEnds) {
  FakePort port;
  St4Guide g(&port);
  using R = St4Guide::Result;
  const struct {
    const char16_t* text;
    R want;
  } cases[] = {{u"99", R::kInvalid}, {u"60001", R::kInvalid}, {u"abc", R::kInvalid}, {u"", R::kInvalid},
               {u"100", R::kSent},   {u"60000", R::kBusy}};
  for (const auto& c : cases) EXPECT_EQ(g.Guide(2, c.text), c.want) << WToUtf8(c.text);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"2 100"}));
  EXPECT_FALSE(g.directions);
  g.Poll();
  EXPECT_FALSE(g.directions);  // still running
  g.Stop();  // works while the directions are off
  g.Poll();
  EXPECT_TRUE(g.directions);
  EXPECT_EQ(g.Guide(0, u" 60000 "), R::kSent);
  EXPECT_EQ(g.duration, 60000u);
  EXPECT_EQ(St4Guide::ClampDuration(50), 100u);
  EXPECT_EQ(St4Guide::ClampDuration(90000), 60000u);
  // Without a port nothing is sent.
  St4Guide none(static_cast<IPylvexST4*>(nullptr));
  EXPECT_EQ(none.Guide(1, u"500"), R::kNoPort);
  none.Stop();
}

TEST(St4, ClosingTheWindowStopsARunningPulse) {
  RegisterSt4Dialog();
  FakePort port;
  {
    CSt4Dlg dlg(static_cast<IPylvexST4*>(&port), nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(1039, u"700");
    dlg.SendMessage(WM_COMMAND, 1225);
    EXPECT_EQ(port.calls.back(), "3 700");
    EXPECT_FALSE(dlg.GetDlgItem(1346).IsWindowEnabled());
  }
  EXPECT_EQ(port.calls.back(), "4 0");
}
