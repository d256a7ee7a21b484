// Guide pulses by hand against a recording ST4 port.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSpinBox>

#include <string>
#include <utility>
#include <vector>

#include "camera/st4.h"
#include "i18n/i18n.h"
#include "testing/fake_st4.h"

using glimora_testing::FakePort;

// Runs St4Guide without a window, from the limits of the duration through a busy port to a stop.
TEST(St4, DurationsAreBoundedAndAPulseBlocksTheDirectionsUntilItEnds) {
  FakePort port;
  St4Guide g(&port);
  using R = St4Guide::Result;
  const struct {
    const char16_t* text;
    R want;
  } cases[] = {{u"99", R::kInvalid}, {u"60001", R::kInvalid}, {u"abc", R::kInvalid}, {u"", R::kInvalid},
               {u"100", R::kSent},   {u"60000", R::kBusy}};
  // The order of the cases matters: "100" starts a pulse in the fake port, so the valid "60000"
  // after it finds the port busy.
  for (const auto& c : cases) EXPECT_EQ(g.Guide(2, c.text), c.want) << WToUtf8(c.text);
  // Of six requests one reached the port, as direction 2 for 100 ms.
  EXPECT_EQ(port.calls, (std::vector<std::string>{"2 100"}));
  EXPECT_FALSE(g.directions);
  g.Poll();
  EXPECT_FALSE(g.directions);  // still running
  g.Stop();  // works while the directions are off
  g.Poll();
  EXPECT_TRUE(g.directions);
  // The spaces are trimmed before the length and digits are checked.
  EXPECT_EQ(g.Guide(0, u" 60000 "), R::kSent);
  EXPECT_EQ(g.duration, 60000u);
  EXPECT_EQ(St4Guide::ClampDuration(50), 100u);
  EXPECT_EQ(St4Guide::ClampDuration(90000), 60000u);
  // Without a port nothing is sent.
  St4Guide none(static_cast<IPylvexST4*>(nullptr));
  EXPECT_EQ(none.Guide(1, u"500"), R::kNoPort);
  none.Stop();
}

// Checks the window's icons, limits and commands, then destroys it during a pulse.
TEST(St4, ClosingTheWindowStopsARunningPulse) {
  RegisterSt4Dialog();
  FakePort port;
  // Only Up and Stop are translated, so Left shows that a control without a translation keeps its
  // template text.
  i18n_load_memory(R"(<language code="en"/>)", R"(<language code="de"><dialog key="IDD_ST4" caption="ST4">
      <control id="1346">Hoch</control><control id="1222">Stopp</control></dialog></language>)");
  {
    CSt4Dlg dlg(static_cast<IPylvexST4*>(&port), nullptr);
    ASSERT_TRUE(dlg.Create());
    // The buttons show icons; their translated words are the tool tips and accessible names.
    for (const auto& [id, words] : {std::pair{1346, "Hoch"}, std::pair{1222, "Stopp"}, std::pair{1225, "Left"}}) {
      auto* b = qobject_cast<QAbstractButton*>(dlg.Control(id));
      ASSERT_TRUE(b) << id;
      EXPECT_TRUE(b->text().isEmpty()) << id;
      EXPECT_FALSE(b->icon().isNull()) << id;
      EXPECT_EQ(b->toolTip(), QString(words)) << id;
      EXPECT_EQ(b->accessibleName(), QString(words)) << id;
    }
    // The duration's spin holds it to 100..60000 ms.
    auto* spin = qobject_cast<QSpinBox*>(dlg.Control(1039));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->minimum(), 100);
    EXPECT_EQ(spin->maximum(), 60000);
    dlg.SetDlgItemText(1039, u"700");
    // The command of the Left button, which goes through the message map to direction 3.
    dlg.SendMessage(WM_COMMAND, 1225);
    EXPECT_EQ(port.calls.back(), "3 700");
    EXPECT_FALSE(dlg.GetDlgItem(1346).IsWindowEnabled());
  }
  // Leaving the block destroyed the dialog, whose destructor sent the stop.
  EXPECT_EQ(port.calls.back(), "4 0");
  // Drops the German texts so that later tests don't see them.
  i18n_load_memory(R"(<language code="en"/>)", {});
}
