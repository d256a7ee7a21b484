/*
 * Checks the widgets as a user would meet them: button order by position on screen, results from a
 * running dialog, visibility inside a shown window, and menu items by the pixels they paint. The
 * expected numbers repeat the codes and geometry of the widgets, so a change there must be made
 * here too.
 */
#include "hv_widgets.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <algorithm>

#include "identity.h"
#include "map_loader.h"

namespace {

TEST(MessageBox, ButtonsInOrderWithOneDefault) {
  // Filled before the box is built, because the constructor already looks up the button labels.
  MapLoader ml;
  ml.insert("ids_yes", "Yes", false);
  ml.insert("ids_no", "No", false);
  ml.insert("ids_cancel", "Cancel", false);
  HvMessageBox box(nullptr, "<p>Save?</p>", 67, 2);
  ASSERT_EQ(box.buttons().size(), 3);
  EXPECT_EQ(box.windowTitle(), get__APP_NAME());
  // The layout places the buttons when the box is shown; before that their x() says nothing about
  // the order.
  box.show();
  QList<HvMessageButton*> sorted = box.buttons();
  std::sort(sorted.begin(), sorted.end(), [](HvMessageButton* a, HvMessageButton* b) { return a->x() < b->x(); });
  EXPECT_EQ(sorted[0]->text(), "Yes");
  EXPECT_EQ(sorted[1]->text(), "No");
  EXPECT_EQ(sorted[2]->text(), "Cancel");
  EXPECT_TRUE(sorted[0]->autoDefault());
  EXPECT_FALSE(sorted[1]->autoDefault());
  EXPECT_FALSE(sorted[2]->autoDefault());
  box.hide();
}

TEST(MessageBox, ReturnsThePressedCodeOrCancelWhenClosed) {
  {
    HvMessageBox box(nullptr, "x", 128 | 64, 128);
    // A zero timer fires once display() runs its event loop; a click made before that would come
    // too early to end it.
    QTimer::singleShot(0, &box, [&box] {
      for (HvMessageButton* b : box.buttons())
        if (b->code() == 128) b->click();
    });
    EXPECT_EQ(box.display(), 128u);
  }
  {
    HvMessageBox box(nullptr, "x", 128, 128);  // no cancel button, closed all the same
    QTimer::singleShot(0, &box, [&box] { box.reject(); });
    EXPECT_EQ(box.display(), 64u);
  }
}

TEST(StatusBarItem, HidesWhileEmpty) {
  QMainWindow w;
  auto* item = new HvStatusBarItem("", &w);
  w.statusBar()->addPermanentWidget(item);
  // A child of a hidden window is never visible, so without this the checks for hiding would pass
  // for any text.
  w.show();
  EXPECT_FALSE(item->isVisible());
  item->setContent("25 fps");
  EXPECT_TRUE(item->isVisible());
  item->setContent("");
  EXPECT_FALSE(item->isVisible());
}

TEST(IconProxyStyle, MenuItemGeometryAndIconPlace) {
  // A named base style keeps the measurements independent of the platform's own.
  IconProxyStyle style(QStyleFactory::create("Fusion"));
  EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize), 24);
  QStyleOptionMenuItem item;
  item.menuItemType = QStyleOptionMenuItem::Normal;
  const QSize base = style.baseStyle()->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(10, 30), nullptr);
  const QSize s = style.sizeFromContents(QStyle::CT_MenuItem, &item, QSize(10, 30), nullptr);
  EXPECT_EQ(s.height(), base.height());
  EXPECT_EQ(s.width(), static_cast<int>(base.height() * 1.5));

  // A 45 x 30 item: its 24-pixel icon starts at left + 8, top + 1.
  QImage canvas(60, 40, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPixmap icon(24, 24);
  icon.fill(Qt::black);
  item.rect = QRect(0, 0, 45, 30);
  item.icon = QIcon(icon);
  item.state = QStyle::State_Selected;
  QPainter p(&canvas);
  style.drawControl(QStyle::CE_MenuItem, &item, &p);
  p.end();
  // The icon covers columns 8 to 31 and rows 1 to 24; the corners must be black and their
  // neighbours outside must not.
  EXPECT_EQ(canvas.pixelColor(8, 1), QColor(Qt::black));
  EXPECT_NE(canvas.pixelColor(7, 1), QColor(Qt::black));
  EXPECT_NE(canvas.pixelColor(8, 0), QColor(Qt::black));
  EXPECT_EQ(canvas.pixelColor(31, 24), QColor(Qt::black));
  EXPECT_NE(canvas.pixelColor(32, 24), QColor(Qt::black));
  // Below and left of the icon but inside the item, where the translucent selection over white
  // gives a red of about 85 and a blue of about 252.
  const QColor selected = canvas.pixelColor(2, 28);
  EXPECT_GT(selected.blue(), selected.red());
}

}  // namespace
