// The report menu and commands as the image view runs them: the pop-up's items from the template folder,
// F10, the reports made from the view's picture, and what the user is told when a template cannot be read.
#include "report/report_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "measure/meaobj.h"
#include "measure/services.h"
#include "measureview/view_manager.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "report/surface_plot.h"
#include "report/templates.h"
#include "report/test_support.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_module.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using glimora_testing::PumpUntil;

namespace report {
namespace {

struct Item {
  bool shown;
  WString text;
  bool enabled;
};

Item itemState(UINT id, const std::vector<WString>& list, bool enabled) {
  CCmdUI ui(id);
  UpdateReportMenu(ui, list, enabled);
  return {ui.visible.value_or(true), ui.text.value_or(u"(unchanged)"), ui.enabled.value_or(true)};
}

TEST(ReportMenu, ItemsFollowTheTemplateList) {
  // No template: one disabled item that says so.
  Item none = itemState(kCmdReportFirst, {}, true);
  EXPECT_TRUE(none.shown);
  EXPECT_EQ(none.text, Tr("ids_none"));
  EXPECT_FALSE(none.enabled);
  EXPECT_FALSE(itemState(kCmdReportFirst + 1, {}, true).shown);

  std::vector<WString> list = {u"Bild & Messung.docx", u"Glimora.xlsx"};
  Item amp = itemState(kCmdReportFirst, list, true);
  EXPECT_TRUE(amp.shown);
  EXPECT_EQ(amp.text, u"Bild && Messung.docx");  // shown with its ampersand, nothing underlined
  EXPECT_TRUE(amp.enabled);
  EXPECT_FALSE(itemState(kCmdReportFirst + 1, list, false).enabled);  // no image: listed but disabled
  EXPECT_FALSE(itemState(kCmdReportFirst + 2, list, true).shown);

  // Past the 32nd the templates are listed, but there is no command for them; the list ends before the ids
  // of other commands.
  std::vector<WString> many;
  for (int i = 0; i < 200; ++i) many.push_back(Utf8ToW("T" + std::to_string(100 + i) + ".docx"));
  Item last = itemState(kCmdReportLast, many, true);
  EXPECT_EQ(last.text, u"T131.docx");
  EXPECT_TRUE(last.enabled);
  for (UINT id : {kCmdReportLast + 1, kCmdReportFirst + kReportMenuItems - 1}) {
    Item past = itemState(id, many, true);
    EXPECT_TRUE(past.shown);
    EXPECT_EQ(past.text, Utf8ToW("T" + std::to_string(100 + id - kCmdReportFirst) + ".docx"));
    EXPECT_FALSE(past.enabled);
  }
}

class ReportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ProfileStore::Instance().Clear();
    savedOpener = ReportOpener();
    ReportOpener() = [this](const WString& p) {
      opened.push_back(p);
      return true;
    };
    RegisterMeasureArea();
    SetCurrentMeaType(0);
    RegisterImageViews(app);
    RegisterReportArea(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app)));
    app.MainFrame()->resize(1000, 800);
    app.MainFrame()->show();
    ASSERT_TRUE(ReportTemplateFolder(folder));
  }
  void TearDown() override {
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
    SetMeasureManagerFactory(nullptr);
    SetCurrentMeaType(0);
    ReportOpener() = savedOpener;
    for (const WString& p : opened) QFile::remove(WToQt(p));
    qputenv("XDG_DATA_HOME", savedData);
  }
  CScopeView* open(int w, int h) {
    PackedDib dib = PackedDib::Create(w, h, 24);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w * 3; ++x) dib.bits()[size_t(r) * dib.stride() + x] = uint8_t(x * 7 + r);
    NewImageArgs a;
    a.zoomNumerator = a.zoomDenominator = 1;
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(dib), std::move(a)));
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      MessageQueue::Instance().Pump();
    }
    return v;
  }
  Item update(CScopeView* v, UINT id) {
    CCmdUI ui(id);
    EXPECT_TRUE(v->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui));
    return {ui.visible.value_or(true), ui.text.value_or(u""), ui.enabled.value_or(true)};
  }

  QTemporaryDir data;
  QByteArray savedData;
  ReportOpenerFn savedOpener;
  std::vector<WString> opened;
  CScopeApp app;
  WString folder;
};

TEST_F(ReportCommands, MenuAndF10MakeReportsOfTheViewsPicture) {
  // Start-up found the template folder empty and installed the shipped templates.
  EXPECT_EQ(FindReportTemplates(folder), (std::vector<WString>{u"Bild & Messung.docx", u"Glimora.docx", u"Glimora.xlsx"}));
  EXPECT_EQ(app.MainFrame()->Accelerators().Translate(VK_F1 + 9, 0), std::optional<WORD>(kCmdCurrentReport));

  // The image window's "&File" holds the command and the pop-up after it.
  const MenuTemplate* t = FindMenuTemplate(ids::kResImageFrame);
  ASSERT_TRUE(t);
  const MenuItem* file = nullptr;
  for (const MenuItem& p : t->popups)
    if (p.text == u"&File") file = &p;
  ASSERT_TRUE(file);
  size_t at = 0;
  while (at < file->children.size() && file->children[at].id != kCmdCurrentReport) ++at;
  ASSERT_LT(at + 1, file->children.size());
  EXPECT_EQ(file->children[at + 1].text, u"Re&port");
  EXPECT_EQ(file->children[at + 1].children.size(), size_t{kReportMenuItems});
  EXPECT_EQ(file->children[at + 1].children[0].id, kCmdReportFirst);

  CScopeView* v = open(200, 50);
  ASSERT_TRUE(v);
  EXPECT_EQ(update(v, kCmdReportFirst).text, u"Bild && Messung.docx");
  EXPECT_TRUE(update(v, kCmdReportFirst + 2).enabled);
  EXPECT_FALSE(update(v, kCmdReportFirst + 3).shown);
  EXPECT_TRUE(update(v, kCmdCurrentReport).enabled);

  // The menu bar of the active image window: the pop-up lists the templates when it opens.
  QMenu* pop = nullptr;
  for (QAction* top : app.MainFrame()->menuBar()->actions())
    if (top->menu())
      for (QAction* a : top->menu()->actions())
        if (a->menu() && a->text() == "Re&port") pop = a->menu();
  ASSERT_TRUE(pop);
  emit pop->aboutToShow();
  QStringList shown;
  for (QAction* a : pop->actions())
    if (a->isVisible()) shown << a->text() + (a->isEnabled() ? "" : " (disabled)");
  EXPECT_EQ(shown.join('|').toStdString(), "Bild && Messung.docx|Glimora.docx|Glimora.xlsx");
  if (const char* shot = std::getenv("REPORT_MENU_SHOT")) {  // a picture of the opened pop-up to look at
    pop->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    pop->grab().save(shot);
    pop->hide();
  }

  // F10: the default template (the application's own) filled with the view's picture.
  ASSERT_TRUE(app.MainFrame()->OnCmdMsg(kCmdCurrentReport, CN_COMMAND, nullptr));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(WToQt(opened[0])).suffix(), "docx");
  std::string all;
  for (const std::string& l : report_testing::ReadDocx(opened[0])) all += l + "\n";
  EXPECT_NE(all.find("I|360.00|90.00|"), std::string::npos) << all;  // 200 x 50 fitted into its box
  EXPECT_NE(all.find("Lengths in "), std::string::npos) << all;
  // A view without measurements leaves no field behind: the table's placeholders and cell fields are empty.
  EXPECT_NE(all.find("First value: , last value: \n"), std::string::npos) << all;
  EXPECT_NE(all.find("T|0|\nT|0|\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("{{"), std::string::npos) << all;

  // The third item is the workbook; an item past the list does nothing.
  ASSERT_TRUE(app.MainFrame()->OnCmdMsg(kCmdReportFirst + 2, CN_COMMAND, nullptr));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(QFileInfo(WToQt(opened[1])).suffix(), "xlsx");
  std::string sheet;
  for (const std::string& l : report_testing::ReadXlsx(opened[1])) sheet += l + "\n";
  EXPECT_NE(sheet.find("I|oneCellAnchor|312.00|78.00|row6|col0"), std::string::npos) << sheet;  // into its 312 x 234 pt box
  EXPECT_EQ(sheet.find("{{"), std::string::npos) << sheet;
  report_testing::KeepForLooking(opened[1]);
  app.MainFrame()->OnCmdMsg(kCmdReportFirst + 5, CN_COMMAND, nullptr);
  EXPECT_EQ(opened.size(), 2u);

  // 35 templates: all are listed when the pop-up opens, those past the 32nd disabled and doing nothing.
  for (int i = 0; i < 32; ++i)
    ASSERT_TRUE(QFile::copy(WToQt(folder) + "/Glimora.docx", WToQt(folder) + QString("/T%1.docx").arg(i, 2, 10, QChar('0'))));
  const std::vector<WString> list = FindReportTemplates(folder);
  ASSERT_EQ(list.size(), 35u);
  emit pop->aboutToShow();
  QStringList past;
  int listed = 0;
  for (QAction* a : pop->actions()) {
    if (!a->isVisible()) continue;
    if (listed++ >= 32) past << a->text() + (a->isEnabled() ? "" : " (disabled)");
  }
  EXPECT_EQ(listed, 35);
  EXPECT_EQ(past.join('|'), QString("%1 (disabled)|%2 (disabled)|%3 (disabled)").arg(WToQt(list[32]), WToQt(list[33]), WToQt(list[34])));
  app.MainFrame()->OnCmdMsg(kCmdReportLast + 1, CN_COMMAND, nullptr);
  EXPECT_EQ(opened.size(), 2u);
}

void click(QWidget* w, QPoint at) {
  for (auto t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(t, at, w->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

TEST_F(ReportCommands, TheViewsMeasurementsFillTheTable) {
  app.WriteProfileInt(u"ExportOptions", u"ShowDlg", 0);
  CScopeView* v = open(200, 150);
  ASSERT_TRUE(v && v->Manager());
  SetCurrentMeaType(6);  // a line
  click(v->viewport(), v->Geometry().ImageToClient(QPointF(20, 20)).toPoint());
  click(v->viewport(), v->Geometry().ImageToClient(QPointF(120, 20)).toPoint());
  ASSERT_EQ(static_cast<ViewMeasureManager*>(v->Manager())->Manager().GetShapeCount(), 1);

  ReportInput in;
  ASSERT_TRUE(CollectReport({v}, in));
  ASSERT_EQ(in.images.size(), 1u);
  EXPECT_EQ(in.images[0].size(), QSize(200, 150));
  // The line is drawn into the picture: a pixel on it differs from the image below.
  EXPECT_NE(in.images[0].pixel(70, 20), in.images[0].pixel(70, 60));
  ASSERT_EQ(in.tables.size(), 1u);
  ASSERT_FALSE(in.tables[0].rows.empty());
  EXPECT_EQ(in.tables[0].rows[0].cells[0], u"1");
  EXPECT_FALSE(in.tables[0].calibrated);

  ASSERT_TRUE(app.MainFrame()->OnCmdMsg(kCmdCurrentReport, CN_COMMAND, nullptr));
  ASSERT_EQ(opened.size(), 1u);
  std::string all;
  for (const std::string& l : report_testing::ReadDocx(opened[0])) all += l + "\n";
  EXPECT_NE(all.find("T|0|1|"), std::string::npos) << all;  // the table grew into the object's row
  EXPECT_EQ(all.find("{{"), std::string::npos) << all;
}

TEST_F(ReportCommands, TheThumbnailViewReportsItsSelection) {
  CScopeView* a = open(40, 30);
  CScopeView* b = open(60, 30);
  ASSERT_TRUE(a && b);
  CThumbnailFrame* f = ShowThumbnailFrame();
  ASSERT_TRUE(f && f->View());
  CThumbnailView* t = f->View();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  auto state = [t](UINT id) {
    CCmdUI ui(id);
    EXPECT_TRUE(t->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui));
    return Item{ui.visible.value_or(true), ui.text.value_or(u""), ui.enabled.value_or(true)};
  };
  // Nothing selected: the templates are listed but disabled.
  EXPECT_EQ(state(kCmdReportFirst + 1).text, u"Glimora.docx");
  EXPECT_FALSE(state(kCmdReportFirst + 1).enabled);
  EXPECT_FALSE(state(kCmdCurrentReport).enabled);

  t->SelectAll();
  EXPECT_TRUE(state(kCmdReportFirst + 1).enabled);
  EXPECT_FALSE(state(kCmdReportFirst + 3).shown);
  ASSERT_TRUE(t->OnCmdMsg(kCmdReportFirst + 1, CN_COMMAND, nullptr));
  ASSERT_EQ(opened.size(), 1u);
  std::string all;
  for (const std::string& l : report_testing::ReadDocx(opened[0])) all += l + "\n";
  EXPECT_NE(all.find("I|360.00|"), std::string::npos) << all;

  ReportInput in;
  ASSERT_TRUE(CollectReport(t->SelectedStillViews(), in));
  ASSERT_EQ(in.images.size(), 2u);
  EXPECT_EQ(in.tables.size(), 2u);
  EXPECT_EQ(in.images[0].width() + in.images[1].width(), 100);

  // The context menu holds the pop-up after "Current Report".
  const MenuTemplate* m = FindMenuTemplate(vids::kMenuThumbnail);
  ASSERT_TRUE(m && !m->popups.empty());
  const auto& items = m->popups[0].children;
  auto at = std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.id == kCmdCurrentReport; });
  ASSERT_TRUE(at != items.end() && at + 1 != items.end());
  EXPECT_EQ(at[1].text, u"Re&port");
}

TEST_F(ReportCommands, AnUnreadableDefaultTemplateIsToldOf) {
  QDir(WToQt(folder)).mkpath("Locked.docx");
  app.WriteProfileString(u"Settings", u"Report", u"Locked");
  CScopeView* v = open(20, 20);
  ASSERT_TRUE(v);
  ScopedMessageBoxes boxes;
  app.MainFrame()->OnCmdMsg(kCmdCurrentReport, CN_COMMAND, nullptr);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text.rfind(Tr("ids_reportdenied"), 0), 0u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(u"Locked.docx"), WString::npos);
}

// F10 fills the report on a worker under the progress dialog: the window goes on handling its events while the
// fill runs, and Cancel stops it with nothing written, opened or said.
TEST_F(ReportCommands, AReportIsFilledOffTheWindowsThreadAndCancelLeavesNothing) {
  CScopeView* v = open(300, 200);
  ASSERT_TRUE(v);
  const QStringList before = QDir(QDir::tempPath()).entryList({"TMP*"}, QDir::Files);
  std::atomic<bool> running{false}, elsewhere{false};
  const std::thread::id window = std::this_thread::get_id();
  // The fill holds at its first step until it is cancelled.
  ReportProgressHook() = [&](int, const CancelToken& cancel) {
    elsewhere = std::this_thread::get_id() != window;
    running = true;
    while (!cancel.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  bool shown = false, handled = false;
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto* progress = dynamic_cast<CProgressDlg*>(&d);
    if (!progress) return IDCANCEL;
    shown = true;
    EXPECT_TRUE(PumpUntil([&] { return running.load(); }));
    QTimer::singleShot(0, app.MainFrame(), [&] { handled = true; });
    EXPECT_TRUE(PumpUntil([&] { return handled; }));
    progress->OnCancel();
    return progress->ResultCode();
  });
  ScopedMessageBoxes boxes;
  app.MainFrame()->OnCmdMsg(kCmdCurrentReport, CN_COMMAND, nullptr);
  SetModalAnswerer(nullptr);
  ReportProgressHook() = nullptr;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(elsewhere.load());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(boxes.boxes.shown.empty());
  EXPECT_EQ(QDir(QDir::tempPath()).entryList({"TMP*"}, QDir::Files), before);
}

// The surface plot from the image view's command, its pages worked as a user does (no rendering context here).
TEST_F(ReportCommands, TheSurfacePlotsPagesSetItsOptions) {
  CScopeView* v = open(50, 40);
  ASSERT_TRUE(v);
  auto* dib = static_cast<uint8_t*>(const_cast<void*>(v->Image()));
  std::fill(dib + sizeof(BITMAPINFOHEADER), dib + DibContentSize(dib), uint8_t{200});  // luminance 200 everywhere
  EXPECT_TRUE(update(v, surface::kCmdSurfacePlot).enabled);
  app.WriteProfileInt(u"3DDlg", u"Axis", 1);
  app.WriteProfileInt(u"3DDlg", u"EnableLight", 1);

  bool ran = false;
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto* dlg = dynamic_cast<surface::C3DDlg*>(&d);
    if (!dlg) return IDCANCEL;
    ran = true;
    surface::SurfaceState& s = dlg->plot().state();
    CDialog& render = dlg->renderPage();
    CDialog& light = dlg->lightingPage();
    auto button = [](CDialog& page, int id) { return page.ControlAs<QAbstractButton>(id); };
    auto slider = [](CDialog& page, int id) { return page.ControlAs<QSlider>(id); };
    // Stored values: axes shown, the light on (and with it true colour).
    EXPECT_TRUE(s.current.axes && d.IsDlgButtonChecked(1682));
    EXPECT_TRUE(s.current.lighting && light.IsDlgButtonChecked(1660) && render.IsDlgButtonChecked(1659));
    EXPECT_EQ(d.GetDlgItemText(1683), u"10");
    EXPECT_EQ(d.GetDlgItemText(1685), u"-44");

    // Line turns the fill off and disables Polygon; Quads takes the fill from the box again.
    button(render, 1649)->click();
    EXPECT_EQ(s.current.mode, surface::RenderMode::Lines);
    EXPECT_FALSE(s.current.polygonFill);
    EXPECT_FALSE(button(render, 1652)->isEnabled());
    button(render, 1650)->click();
    EXPECT_TRUE(s.current.polygonFill && button(render, 1652)->isEnabled());
    slider(render, 1654)->setValue(3);
    EXPECT_EQ(s.current.dx, 3);
    EXPECT_EQ(render.GetDlgItemText(1657), u"3");

    // The lighting sliders: 37 gives ka 0.37 and ks 0.74; the light's height runs to twice the luminance.
    slider(light, 1662)->setValue(37);
    slider(light, 1664)->setValue(37);
    EXPECT_DOUBLE_EQ(s.current.ambient, 0.37);
    EXPECT_DOUBLE_EQ(s.current.specular, 0.74);
    EXPECT_EQ(light.GetDlgItemText(1669), u"0.37");
    EXPECT_EQ(light.GetDlgItemText(1668), u"0.74");
    EXPECT_EQ(slider(light, 1674)->maximum(), 400);
    EXPECT_EQ(slider(light, 1674)->value(), 200);

    // True colour off takes the light with it; the light on brings true colour back.
    button(render, 1659)->click();
    EXPECT_FALSE(s.current.trueColour || s.current.lighting || light.IsDlgButtonChecked(1660));
    EXPECT_FALSE(slider(light, 1662)->isEnabled() || button(light, 1660)->isEnabled());
    button(render, 1659)->click();
    button(light, 1660)->click();
    EXPECT_TRUE(s.current.lighting && s.current.trueColour && render.IsDlgButtonChecked(1659) && slider(light, 1662)->isEnabled());

    // A drag past the limits stops there and the sliders follow.
    QWidget* plot = &dlg->plot();
    for (auto [t, at] : {std::pair{QEvent::MouseButtonPress, QPoint(10, 10)}, std::pair{QEvent::MouseMove, QPoint(-300, 400)},
                         std::pair{QEvent::MouseButtonRelease, QPoint(-300, 400)}}) {
      QMouseEvent e(t, at, plot->mapToGlobal(at), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(plot, &e);
    }
    EXPECT_EQ(d.GetDlgItemText(1683), u"90");
    EXPECT_EQ(d.GetDlgItemText(1685), u"-90");

    // Reset: angles, axes and light back, the stored light kept for the next time.
    button(d, 1681)->click();
    EXPECT_EQ(d.GetDlgItemText(1683), u"10");
    EXPECT_EQ(d.GetDlgItemText(1685), u"-44");
    EXPECT_FALSE(s.current.axes || s.current.lighting || light.IsDlgButtonChecked(1660) || slider(light, 1662)->isEnabled());
    EXPECT_EQ(slider(light, 1662)->value(), 100);
    EXPECT_EQ(s.current.dx, 10);
    EXPECT_EQ(app.GetProfileInt(u"3DDlg", u"EnableLight", 0), 1);
    button(d, 1682)->click();
    EXPECT_TRUE(s.current.axes);
    EXPECT_EQ(app.GetProfileInt(u"3DDlg", u"Axis", 0), 1);
    button(d, 1682)->click();
    EXPECT_EQ(app.GetProfileInt(u"3DDlg", u"Axis", 1), 0);
    return IDCANCEL;
  });
  app.MainFrame()->OnCmdMsg(surface::kCmdSurfacePlot, CN_COMMAND, nullptr);
  SetModalAnswerer(nullptr);
  EXPECT_TRUE(ran);

  // Other depths do not open it.
  PackedDib grey = PackedDib::Create(30, 20, 8);
  NewImageArgs a;
  a.zoomNumerator = a.zoomDenominator = 1;
  auto* g = static_cast<CScopeView*>(app.NewImageFrame(std::move(grey), std::move(a)));
  ASSERT_TRUE(g);
  QCoreApplication::processEvents();
  MessageQueue::Instance().Pump();
  EXPECT_FALSE(update(g, surface::kCmdSurfacePlot).enabled);
  ran = false;
  SetModalAnswerer([&](CDialog&) -> INT_PTR {
    ran = true;
    return IDCANCEL;
  });
  g->OnCmdMsg(surface::kCmdSurfacePlot, CN_COMMAND, nullptr);
  SetModalAnswerer(nullptr);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace report
