// The folders pane headless: the folder of the last run restored as the first history entry (or not, as the
// setting says), selections joining the history, and Back and Forward from the pane's commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>

#include "browser/folders_pane.h"
#include "browser/module.h"
#include "shell/app.h"

namespace {

struct PaneFixture : ::testing::Test {
  QTemporaryDir dir;
  std::string a, b;
  CScopeApp app;
  void SetUp() override {
    a = dir.path().toStdString() + "/a/";
    b = dir.path().toStdString() + "/b/";
    QDir().mkpath(QString::fromStdString(a));
    QDir().mkpath(QString::fromStdString(b));
    app.WriteProfileString(u"titleext", u"dir", Utf8ToW(a));
    app.WriteProfileInt(u"Settings", u"SaveCurrentDirectory", 1);  // the profile outlives a test
  }
  void TearDown() override { browse::TheModule().selectedFolder = nullptr; }
  void command(CFoldersPane& p, UINT id) { p.SendMessage(WM_COMMAND, id, 0); }
};

}  // namespace

TEST_F(PaneFixture, TheLastFolderComesBackAsTheFirstHistoryEntry) {
  for (int restore : {1, 0}) {
    app.WriteProfileInt(u"Settings", u"SaveCurrentDirectory", restore);
    CFoldersPane pane(app);
    if (restore) {
      EXPECT_EQ(pane.GetSelectedPath(), a);
      EXPECT_EQ(browse::TheModule().selectedFolder(), a);  // what the browser view asks for
      EXPECT_EQ(pane.History().BackList(), (std::deque<std::string>{a}));
    } else {
      EXPECT_FALSE(pane.GetSelectedPath()) << "the pane selects nothing by itself";
      EXPECT_TRUE(pane.History().BackList().empty());
    }
    EXPECT_FALSE(pane.History().CanBack());
  }
}

TEST_F(PaneFixture, BackAndForwardSelectTheFoldersVisited) {
  CFoldersPane pane(app);
  ASSERT_TRUE(pane.SelectPath(b));
  EXPECT_FALSE(pane.SelectPath(dir.path().toStdString() + "/gone/"));
  command(pane, bids::kCmdBack);
  EXPECT_EQ(pane.GetSelectedPath(), a);
  EXPECT_EQ(pane.History().BackList(), (std::deque<std::string>{a}));
  EXPECT_EQ(pane.History().ForwardList(), (std::deque<std::string>{b}));
  command(pane, bids::kCmdForward);
  EXPECT_EQ(pane.GetSelectedPath(), b);
  EXPECT_TRUE(pane.History().ForwardList().empty());
  command(pane, bids::kCmdForward);  // nothing left: stays
  EXPECT_EQ(pane.GetSelectedPath(), b);
}
