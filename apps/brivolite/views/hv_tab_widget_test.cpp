/*
 * Drives HvTabWidget with fake views and a scripted ask callback, so no message box opens. A
 * typical closing test adds tabs with chosen unsaved states, queues answers, closes tabs, and
 * compares the button sets asked with the log of closed views. closeAll works from the last tab to
 * the first, so answers are used up and log entries appear in that order.
 */
#include "hv_tab_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>

#include <deque>
#include <vector>

#include "hv_view.h"
#include "hv_widgets.h"

namespace {

// A view that records how it was closed.
class FakeView : public HvView {
 public:
  FakeView(bool unsaved, std::vector<std::pair<int, bool>>* log, int id) : dirty(unsaved), closes(log), tag(id) {}
  // Logging in the destructor rather than in closeView makes an entry prove that the view was
  // deleted as well as closed.
  ~FakeView() override { closes->push_back({tag, saved}); }
  void present(void*, int, int) override {}
  eViewType type() const override { return eViewImage; }
  bool saveEnabled() const override { return dirty; }
  void closeView(bool save) override { saved = save; }

  bool dirty;
  bool saved = false;
  std::vector<std::pair<int, bool>>* closes;
  int tag;
};

class TabsTest : public ::testing::Test {
 protected:
  void add(std::initializer_list<bool> unsaved) {
    int id = 0;
    for (bool u : unsaved) {
      tabs.addTab(new FakeView(u, &closed, id), QString("t%1").arg(id));
      ++id;
    }
    tabs.ask = [this](const QString&, unsigned buttons, unsigned def) {
      asked.push_back(buttons);
      EXPECT_EQ(def, kMsgYes);
      // When the script runs out the reply is cancel, so an unexpected question stops the closing
      // instead of reading an empty queue.
      if (answers.empty()) return static_cast<unsigned>(kMsgCancel);
      const unsigned a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  std::vector<std::pair<int, bool>> closed;  // (tab id, saved) in closing order; outlives the tabs
  HvTabWidget tabs;
  std::vector<unsigned> asked;
  std::deque<unsigned> answers;
};

TEST_F(TabsTest, YesToAllAtTheFirstQuestionSavesEveryView) {
  add({true, true, true});
  answers = {kMsgYesAll};
  EXPECT_TRUE(tabs.closeAll(-1));
  // 79 is the full set of buttons; the single entry shows that one answer covered all three tabs.
  EXPECT_EQ(asked, std::vector<unsigned>({79}));
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{2, true}, {1, true}, {0, true}}));
  EXPECT_EQ(tabs.count(), 0);
}

TEST_F(TabsTest, FirstTabIsAskedLastWithoutToAllButtons) {
  add({true, true});
  answers = {kMsgNo, kMsgYes};
  EXPECT_TRUE(tabs.closeAll(-1));
  // 67 is 79 less 12, the two to-all buttons.
  EXPECT_EQ(asked, std::vector<unsigned>({79, 67}));
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}}));
}

TEST_F(TabsTest, RememberedAnswersAndCleanViews) {
  add({true, false, true, true});
  // The answer is given for tab 3 and reused for tabs 2 and 0; tab 1 has nothing unsaved.
  answers = {kMsgNoAll};
  EXPECT_TRUE(tabs.closeAll(-1));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{3, false}, {2, false}, {1, false}, {0, false}}));
}

TEST_F(TabsTest, YesToAllThenACleanViewClosesItUnsaved) {
  add({false, true});
  answers = {kMsgYesAll};
  EXPECT_TRUE(tabs.closeAll(-1));
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}}));
}

TEST_F(TabsTest, CancelKeepsTheAskedAndTheRemainingTabs) {
  add({true, true, true});
  // No closes tab 2, then cancel at tab 1 ends the loop before tab 0 is reached.
  answers = {kMsgNo, kMsgCancel};
  EXPECT_FALSE(tabs.closeAll(-1));
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{2, false}}));
  EXPECT_EQ(tabs.count(), 2);
}

TEST_F(TabsTest, ExceptKeepsThatTab) {
  add({false, false, false, false});
  EXPECT_TRUE(tabs.closeAll(2));
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), "t2");
}

TEST_F(TabsTest, ClosingOneTab) {
  add({true, false});
  answers = {kMsgCancel, kMsgYes};
  tabs.closeWidgetAt(0);
  EXPECT_EQ(tabs.count(), 2);
  tabs.closeWidgetAt(0);
  EXPECT_EQ(asked, std::vector<unsigned>({67, 67}));
  EXPECT_EQ(closed, (std::vector<std::pair<int, bool>>{{0, true}}));
  // Index 7 has no page and is ignored. Index 0 now holds the view with id 1, which closes without
  // a question.
  tabs.closeWidgetAt(7);
  tabs.closeWidgetAt(0);
  EXPECT_EQ(closed.back(), std::make_pair(1, false));
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(TabsTest, TitleMark) {
  add({false});
  tabs.setCurrentIndex(0);
  tabs.setToSave(true);
  tabs.setToSave(true);
  EXPECT_EQ(tabs.tabText(0), "t0*");
  // A star inside the title goes too when the mark is cleared.
  tabs.setTabText(0, "a*b*");
  tabs.setToSave(false);
  EXPECT_EQ(tabs.tabText(0), "ab");
}

TEST_F(TabsTest, DoubleClickClosesTheTabUnderThePointerOnly) {
  add({false, false});
  tabs.resize(400, 300);
  // Shown so that the tab bar is laid out before its rectangles are used.
  tabs.show();
  const QPoint onTab = tabs.tabBar()->tabRect(1).center();
  // This point lies right of the last tab and below the bar.
  QMouseEvent empty(QEvent::MouseButtonDblClick,
                    QPointF(tabs.tabBar()->tabRect(1).right() + 40, tabs.tabBar()->height() + 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tabs.tabBar(), &empty);
  EXPECT_EQ(tabs.count(), 2);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(onTab), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tabs.tabBar(), &dbl);
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), "t0");
}

}  // namespace
