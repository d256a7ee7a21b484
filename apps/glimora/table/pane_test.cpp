#include "table/pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>

#include "measure/measure_test_support.h"
#include "measure/point.h"

namespace table {
namespace {

class Pane : public MeasureFixture {
 protected:
  bool ExportsOffered() {
    QCoreApplication::processEvents();  // the list takes new objects once the drawing event has passed
    bool all = true, none = true;
    for (QAction* a : pane.ToolBar()->actions()) {
      const int id = a->data().toInt();
      if (id != 31565 && id != 31566 && id != 30327) continue;
      all = all && a->isEnabled();
      none = none && !a->isEnabled();
    }
    EXPECT_TRUE(all || none);
    return all;
  }
  CMeasurementPane pane;
};

// The Excel, CSV and HTML exports are offered as soon as an object is drawn and no longer once the last is
// gone, with sub-objects shown or not.
TEST_F(Pane, ExportsFollowTheObjectsOfTheShownManager) {
  SetMeasurePanes(&pane.Hub());
  pane.Hub().OnCurrentManagerChanged();
  EXPECT_FALSE(ExportsOffered());
  Shape* p = Add(new Point(POINT{10, 10}));
  EXPECT_TRUE(ExportsOffered());
  layer->DeleteShape(p);
  EXPECT_FALSE(ExportsOffered());
  pane.RunCommand(31584);
  Add(new Point(POINT{20, 20}));
  EXPECT_TRUE(ExportsOffered());
  pane.RunCommand(31584);
  SetMeasurePanes(nullptr);
}

}  // namespace
}  // namespace table
