// The folders pane's history.
#include <gtest/gtest.h>

#include "browser/history.h"

using browse::FolderHistory;

TEST(FolderHistory, BackAndForwardAsTheTreeSelects) {
  FolderHistory h;
  // The tree's selection handler records every folder it selects, those of Back and Forward too.
  auto select = [&](const std::optional<std::string>& f) {
    ASSERT_TRUE(f);
    h.Visited(*f);
  };
  h.Visited("/A/");
  EXPECT_FALSE(h.CanBack());  // one entry: the current folder
  h.Visited("/B/");
  ASSERT_TRUE(h.CanBack());
  select(h.Back());
  EXPECT_EQ(h.BackList(), (std::deque<std::string>{"/A/"}));
  EXPECT_EQ(h.ForwardList(), (std::deque<std::string>{"/B/"}));
  select(h.Forward());
  EXPECT_EQ(h.BackList(), (std::deque<std::string>{"/A/", "/B/"}));
  EXPECT_FALSE(h.CanForward());
  // A folder chosen by hand after Back keeps the forward entries.
  select(h.Back());
  h.Visited("/C/");
  EXPECT_EQ(h.BackList(), (std::deque<std::string>{"/A/", "/C/"}));
  EXPECT_EQ(h.ForwardList(), (std::deque<std::string>{"/B/"}));
  EXPECT_EQ(h.Forward(), "/B/");
  EXPECT_FALSE(h.Forward());
}
