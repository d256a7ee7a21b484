#include "widgets/autohide.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "widgets/controls.h"

namespace {

// A frame with a pane on the left, one at the bottom and one floating, each with a label for its content.
class AutoHide : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = std::make_unique<QMainWindow>();
    frame->setCentralWidget(new QLabel("client"));
    left = pane(22, u"Folders", Qt::LeftDockWidgetArea);
    bottom = pane(10, u"Measurement", Qt::BottomDockWidgetArea);
    loose = pane(23, u"Undo", Qt::RightDockWidgetArea);
    loose->setFloating(true);
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }
  CDockablePane* pane(int id, const char16_t* caption, Qt::DockWidgetArea area) {
    auto* p = new CDockablePane(id, caption, frame.get());
    p->setWidget(new QLabel(QString::fromUtf16(caption) + " body"));
    frame->addDockWidget(area, p);
    return p;
  }
  CAutoHideManager& manager() { return CAutoHideManager::Of(*frame); }
  static QWidget* content(const char* text, QWidget* in) {
    for (auto* l : in->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  }
  std::unique_ptr<QMainWindow> frame;
  CDockablePane *left = nullptr, *bottom = nullptr, *loose = nullptr;
};

}  // namespace

// Auto-hidden, a pane leaves its dock for a tab on the strip of its edge; slid out its content shows beside
// the strip over the frame; pinned, it is back in its dock with its content.
TEST_F(AutoHide, APaneGoesToItsEdgeSlidesOutAndIsPinnedBack) {
  CAutoHideManager& m = manager();
  m.SetAutoHide(*left, true);
  QApplication::processEvents();
  EXPECT_TRUE(m.IsAutoHidden(*left) && left->IsAutoHidden() && left->IsShown());
  EXPECT_FALSE(left->isVisible());
  QToolBar* strip = m.Strip(Qt::LeftDockWidgetArea);
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(frame->toolBarArea(strip), Qt::LeftToolBarArea);
  ASSERT_NE(m.TabOf(*left), nullptr);
  EXPECT_EQ(m.TabOf(*left)->text(), "Folders");
  EXPECT_GT(m.TabOf(*left)->height(), m.TabOf(*left)->width());  // its caption reads downwards

  m.SlideOut(*left, true);
  QTest::qWait(250);
  EXPECT_EQ(m.SlidOut(), left);
  ASSERT_TRUE(m.Panel()->isVisible());
  EXPECT_EQ(m.Panel()->geometry().left(), strip->geometry().right() + 1);
  EXPECT_GE(m.Panel()->width(), 160);
  QWidget* body = content("Folders body", m.Panel());
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isVisible());

  // A second pane at another edge: the first slides in, the second out of the bottom strip. Pointed at (not
  // clicked) it slides back once the pointer is elsewhere.
  m.SetAutoHide(*bottom, true);
  m.SlideOut(*bottom, false);
  QCursor::setPos(frame->mapToGlobal(frame->rect().center()));
  QTest::qWait(400);
  EXPECT_EQ(m.SlidOut(), nullptr);
  m.SlideOut(*bottom, true);
  QTest::qWait(250);
  EXPECT_EQ(m.SlidOut(), bottom);
  EXPECT_EQ(m.Panel()->geometry().bottom(), m.Strip(Qt::BottomDockWidgetArea)->geometry().top() - 1);
  EXPECT_FALSE(body->isVisible());

  m.Pin()->click();
  EXPECT_FALSE(m.IsAutoHidden(*bottom));
  EXPECT_TRUE(bottom->isVisible());
  EXPECT_EQ(bottom->widget(), content("Measurement body", bottom));
  EXPECT_FALSE(m.Panel()->isVisible());
  EXPECT_FALSE(m.Strip(Qt::BottomDockWidgetArea)->isVisible());
  m.SetAutoHide(*left, false);
  EXPECT_EQ(left->widget(), content("Folders body", left));
  EXPECT_EQ(frame->dockWidgetArea(left), Qt::LeftDockWidgetArea);
}

// The pane menu offers Auto Hide for a docked pane and checks it for an auto-hidden one; a floating pane
// cannot hide at an edge.
TEST_F(AutoHide, ThePaneMenuTurnsAutoHideOnAndOff) {
  auto menuOf = [](CDockablePane* p) { return std::unique_ptr<QMenu>(p->MakePaneMenu(nullptr)); };
  auto menu = menuOf(left);
  QAction* a = menu->actions().value(3);
  ASSERT_TRUE(a && a->isEnabled() && !a->isChecked());
  a->trigger();
  EXPECT_TRUE(left->IsAutoHidden());
  menu = menuOf(left);
  a = menu->actions().value(3);
  EXPECT_TRUE(a->isEnabled() && a->isChecked());
  a->trigger();
  EXPECT_FALSE(left->IsAutoHidden());
  menu = menuOf(loose);
  EXPECT_FALSE(menu->actions().value(3)->isEnabled());
  manager().SetAutoHide(*loose, true);
  EXPECT_FALSE(loose->IsAutoHidden());
}

// Which panes are auto-hidden goes into a text that a new frame takes back.
TEST_F(AutoHide, TheStateIsSavedAndRestored) {
  manager().SetAutoHide(*left, true);
  manager().SetAutoHide(*bottom, true);
  const std::string state = manager().SaveState();
  EXPECT_EQ(state, "22:1,10:8");
  SetUp();
  EXPECT_FALSE(left->IsAutoHidden());
  manager().RestoreState(state + ",99:1,junk,");
  EXPECT_TRUE(left->IsAutoHidden() && bottom->IsAutoHidden());
  EXPECT_FALSE(loose->IsAutoHidden());
}
