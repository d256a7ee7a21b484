// The colour-cube and histogram counts as the image view's commands run them on a real image: picks and
// marks previewed on the view's image, OK counting in a new window, closing putting the image back.
#include "count/segm_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "count/count_ids.h"
#include "count/count_module.h"
#include "count/test_support.h"
#include "image/dib_convert.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"

namespace count {
namespace {

using namespace cids;

class SegmWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterCountArea();
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    ShippedMakerLibraries().IpexInit();
    count_testing::Scene s;
    s.Standard();
    view = static_cast<CScopeView*>(app.NewImageFrame(std::move(s.dib), NewImageArgs{}));
    view->resize(400, 400);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    if (app.MainFrame())  // a test may have ended the program
      for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.ExitInstance();
  }
  void close(CDialog* d) {
    d->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::array<uint16_t, 3> pixel(const CScopeView* v, int x, int y) {
    uint16_t rgb[3] = {};
    DibPixelRgb(v->Image(), x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
  POINT client(int x, int y) const {
    const QPointF c = view->Geometry().ImageToClient(QPointF(x, y));
    return POINT{static_cast<LONG>(c.x()), static_cast<LONG>(c.y())};
  }
  CScopeApp app;
  CScopeView* view = nullptr;
};

TEST_F(SegmWindows, ColourCubePicksPreviewAndOkCountsInANewWindow) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  auto* cube = view->findChild<CCountColorCubeDlg*>();
  ASSERT_TRUE(cube);
  EXPECT_FALSE(cube->GetDlgItem(IDOK).IsWindowEnabled());
  cube->PickAt(client(60, 60));  // a dark object: every black pixel shows in the preview colour
  EXPECT_TRUE(cube->GetDlgItem(IDOK).IsWindowEnabled());
  EXPECT_EQ(pixel(view, 80, 170), (std::array<uint16_t, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(view, 5, 250), (std::array<uint16_t, 3>{255, 255, 255}));
  cube->OnOK();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(pixel(view, 80, 170), (std::array<uint16_t, 3>{0, 0, 0}));  // the image put back
  ASSERT_EQ(app.MainFrame()->Children().size(), 2u);
  auto* counted = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(counted && CountOf(*counted));
  EXPECT_EQ(CountOf(*counted)->mode, kColorCube);
  EXPECT_EQ(CountOf(*counted)->records.size(), 5u);
  EXPECT_EQ(app.GetProfileInt(u"CountColorCubeDlg", u"tr", -1), 10);

  // Reopened on its count and closed without OK: the kept colours count the same objects again.
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  auto* again = counted->findChild<CCountColorCubeDlg*>();
  ASSERT_TRUE(again);
  close(again);
  ASSERT_TRUE(CountOf(*counted));
  EXPECT_EQ(CountOf(*counted)->records.size(), 5u);
  EXPECT_EQ(app.MainFrame()->Children().size(), 2u);
}

TEST_F(SegmWindows, CancelledCubeAndAMarkedHistogram) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  auto* cube = view->findChild<CCountColorCubeDlg*>();
  ASSERT_TRUE(cube);
  cube->PickAt(client(60, 60));
  close(cube);
  EXPECT_EQ(pixel(view, 80, 170), (std::array<uint16_t, 3>{0, 0, 0}));
  EXPECT_EQ(app.MainFrame()->Children().size(), 1u);

  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  auto* hist = view->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(hist);
  for (int c = 0; c < 3; ++c) {
    hist->SelectChannel(c);
    hist->SetDlgItemText(kHistLow, u"0");
    hist->ApplyEditMark(true);
    hist->SetDlgItemText(kHistHigh, u"300");  // clamped
    hist->ApplyEditMark(false);
    hist->SetDlgItemText(kHistHigh, u"40");
    hist->ApplyEditMark(false);
  }
  HistogramMarks m;
  hist->GetMarks(m);
  EXPECT_EQ(m.high[1], 40);
  EXPECT_EQ(hist->GetDlgItemText(kHistHigh), u"40");
  EXPECT_EQ(pixel(view, 60, 60), (std::array<uint16_t, 3>{0, 255, 0}));  // previewed
  hist->OnOK();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(pixel(view, 60, 60), (std::array<uint16_t, 3>{0, 0, 0}));
  ASSERT_EQ(app.MainFrame()->Children().size(), 2u);
  auto* counted = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(counted && CountOf(*counted));
  EXPECT_EQ(CountOf(*counted)->mode, kHistogramRgb);
  EXPECT_EQ(CountOf(*counted)->records.size(), 5u);
  EXPECT_EQ(CountOf(*counted)->params.span[0], 40);
}

// The image window closed, or the program ended, while a colour cube (picked) or a histogram is open over it:
// each window ends before the image it previews on is gone.
TEST_F(SegmWindows, ClosingTheImageOrTheProgramWithACountWindowOpen) {
  std::vector<QPointer<CDialog>> windows;
  std::vector<CScopeView*> views = {view};
  for (UINT id : {kCmdColorCube, kCmdHistogramRgb, kCmdHistogramHsv}) {
    if (id != kCmdColorCube) {
      count_testing::Scene s;
      s.Standard();
      views.push_back(static_cast<CScopeView*>(app.NewImageFrame(std::move(s.dib), NewImageArgs{})));
      QCoreApplication::processEvents();
    }
    ::SendMessage(views.back()->m_hWnd, WM_COMMAND, id, 0);
    windows.emplace_back(views.back()->findChild<CDialog*>());
    ASSERT_TRUE(windows.back()) << id;
  }
  dynamic_cast<CCountColorCubeDlg&>(*windows[0]).PickAt(client(60, 60));
  views[1]->ParentFrame()->DestroyWindow();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(windows[1]);
  app.ExitInstance();
  EXPECT_FALSE(windows[0]);
  EXPECT_FALSE(windows[2]);
}

}  // namespace
}  // namespace count

namespace count {
namespace {

TEST_F(SegmWindows, ACountWindowReopensItsDialogOnItsOwnCount) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  auto* hist = view->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(hist);
  for (int c = 0; c < 3; ++c) {
    hist->SelectChannel(c);
    hist->SetDlgItemText(kHistHigh, u"40");
    hist->ApplyEditMark(false);
  }
  hist->OnOK();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* counted = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(counted && CountOf(*counted));
  ViewCount* own = CountOf(*counted);
  const std::vector<uint8_t> labelled(DibBits(counted->Image()), DibBits(counted->Image()) + 64);

  // Another mode only repaints; the histogram of its mode reopens with its marks, OK disabled.
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  EXPECT_FALSE(counted->findChild<CCountColorCubeDlg*>());
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  auto* again = counted->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->GetDlgItem(IDOK).IsWindowEnabled());
  HistogramMarks m;
  again->GetMarks(m);
  EXPECT_EQ(m.high[0], 40);
  // Closed without OK: the stored block again, the labelled image back.
  close(again);
  EXPECT_EQ(CountOf(*counted), own);
  EXPECT_EQ(own->params.span[0], 40);
  EXPECT_EQ(std::vector<uint8_t>(DibBits(counted->Image()), DibBits(counted->Image()) + 64), labelled);

  // With OK the count takes the new marks and stays in its window.
  ::SendMessage(counted->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  again = counted->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(again);
  again->SelectChannel(0);
  again->SetDlgItemText(kHistHigh, u"255");
  again->ApplyEditMark(false);
  EXPECT_TRUE(again->GetDlgItem(IDOK).IsWindowEnabled());
  again->OnOK();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app.MainFrame()->Children().size(), 2u);
  EXPECT_EQ(CountOf(*counted)->params.span[0], 255);
  EXPECT_TRUE(counted->modifiedImage);
}

TEST_F(SegmWindows, ReturnInAMarkEditTakesTheMarkAndLeavesTheDialogOpen) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdHistogramHsv, 0);
  auto* hist = view->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(hist);
  hist->SelectChannel(0);
  hist->SetDlgItemText(kHistHigh, u"77");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(hist->Control(kHistHigh), &press);
  HistogramMarks m;
  hist->GetMarks(m);
  EXPECT_EQ(m.high[0], 77);
  EXPECT_FALSE(hist->Ended());
  close(hist);
  EXPECT_EQ(app.MainFrame()->Children().size(), 1u);  // closed without OK: no count
}

// The graph's marks follow the mouse: a press near the high mark of the shown channel drags it, across
// the low mark the two change places; the edits and OK follow.
TEST_F(SegmWindows, DraggingAMarkInTheGraphMovesItAndTheEditsFollow) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  auto* hist = view->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(hist);
  hist->SelectChannel(1);
  QWidget* graph = hist->Control(kHistGraph);
  ASSERT_TRUE(graph);
  graph->resize(512, 180);  // two pixels a value
  HistogramMarks start;
  hist->GetMarks(start);
  auto mouse = [&](QEvent::Type type, int x) {
    QMouseEvent e(type, QPointF(x, 90), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(graph, &e);
  };
  mouse(QEvent::MouseButtonPress, 2 * start.high[1] - 2);
  mouse(QEvent::MouseMove, 2 * 120);
  HistogramMarks m;
  hist->GetMarks(m);
  EXPECT_EQ(m.high[1], 120);
  EXPECT_EQ(hist->GetDlgItemText(kHistHigh), u"120");
  EXPECT_TRUE(hist->GetDlgItem(IDOK).IsWindowEnabled());
  mouse(QEvent::MouseMove, 2 * start.low[1]);  // onto the low mark: spread by one
  mouse(QEvent::MouseButtonRelease, 2 * start.low[1]);
  hist->GetMarks(m);
  EXPECT_LT(m.low[1], m.high[1]);
  EXPECT_EQ(m.high[1] - m.low[1], start.low[1] == 0 ? 1 : 2);
  EXPECT_EQ(m.low[0], start.low[0]);
  EXPECT_EQ(m.high[2], start.high[2]);

  // A press away from both marks drags nothing.
  const HistogramMarks held = m;
  mouse(QEvent::MouseButtonPress, 2 * ((m.high[1] + 255) / 2) + 40);
  mouse(QEvent::MouseMove, 500);
  hist->GetMarks(m);
  EXPECT_EQ(m, held);
}

// The up-down controls step the edits within 0..255 (a typed 999 stays typed until a step) and what they
// step is taken: the cube's tolerance, the histogram's mark.
TEST_F(SegmWindows, UpDownControlsStepTolerancesAndMarksWithinTheRange) {
  auto step = [](CDialog* d, int spin, bool up) {
    QWidget* w = d->Control(spin);
    ASSERT_TRUE(w);
    const QList<QToolButton*> arrows = w->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[up ? 0 : 1]->click();
  };
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  auto* cube = view->findChild<CCountColorCubeDlg*>();
  ASSERT_TRUE(cube);
  step(cube, kCubeSpinR, true);
  EXPECT_EQ(cube->tolerances[0], 11);
  EXPECT_EQ(cube->GetDlgItemText(kCubeTolR), u"11");
  cube->SetDlgItemText(kCubeTolG, u"999");
  EXPECT_EQ(cube->tolerances[1], 999);
  step(cube, kCubeSpinG, true);
  EXPECT_EQ(cube->tolerances[1], 255);
  cube->SetDlgItemText(kCubeTolB, u"0");
  step(cube, kCubeSpinB, false);
  EXPECT_EQ(cube->tolerances[2], 0);
  close(cube);

  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdHistogramRgb, 0);
  auto* hist = view->findChild<CCountHistogramDlg*>();
  ASSERT_TRUE(hist);
  hist->SelectChannel(0);
  hist->SetDlgItemText(kHistHigh, u"255");
  hist->ApplyEditMark(false);
  HistogramMarks before, after;
  hist->GetMarks(before);
  step(hist, kHistLowSpin, true);
  hist->GetMarks(after);
  EXPECT_EQ(after.low[0], before.low[0] + 1);
  EXPECT_EQ(hist->GetDlgItemText(kHistLow), Utf8ToW(std::to_string(before.low[0] + 1)));
  step(hist, kHistHighSpin, true);
  hist->GetMarks(after);
  EXPECT_EQ(after.high[0], 255);
}

// The pick buttons are push buttons that stay down, with the pipette icons; one is down at a time.
TEST_F(SegmWindows, PickButtonsStayDownOneAtATimeWithTheirIcons) {
  ::SendMessage(view->m_hWnd, WM_COMMAND, kCmdColorCube, 0);
  auto* cube = view->findChild<CCountColorCubeDlg*>();
  ASSERT_TRUE(cube);
  auto* add = qobject_cast<QPushButton*>(cube->Control(kCubeAdd));
  auto* remove = qobject_cast<QPushButton*>(cube->Control(kCubeRemove));
  ASSERT_TRUE(add && remove);
  EXPECT_EQ(add->icon().pixmap(16).toImage(), PickIcon(true).pixmap(16).toImage());
  EXPECT_EQ(remove->icon().pixmap(16).toImage(), PickIcon(false).pixmap(16).toImage());
  EXPECT_NE(PickIcon(true).pixmap(16).toImage(), PickIcon(false).pixmap(16).toImage());
  EXPECT_TRUE(add->isChecked());
  remove->click();
  EXPECT_FALSE(add->isChecked());
  EXPECT_TRUE(remove->isChecked());
  remove->click();  // a second click keeps it down
  EXPECT_TRUE(remove->isChecked());
  add->click();
  EXPECT_TRUE(add->isChecked());
  EXPECT_FALSE(remove->isChecked());
}

}  // namespace
}  // namespace count
