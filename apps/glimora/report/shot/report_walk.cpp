// The real program under Xvfb with the reports: opens a picture, draws a line on it, makes the workbook the
// default template on the Reports page of the preferences, makes the report with F10 under the progress dialog
// (pictured while the fill runs) and checks what it wrote, then makes one more and cancels it.
//
//   glimora-report-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<what>" before ".png".
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "capture/capture_module.h"
#include "capture/shot/picture_walk.h"
#include "measure/services.h"
#include "measureview/view_manager.h"
#include "ooxml/ooxml.h"
#include "report/generate.h"
#include "report/report_menu.h"
#include "report/report_page.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "shell/shot/walk_run.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;
using glimora_shot::ShotName;
using glimora_shot::WaitFor;

// A bright block top left and a grey one top right on black, with a word between them.
QImage Picture() {
  QImage img(600, 400, QImage::Format_RGB888);
  img.fill(Qt::black);
  QPainter p(&img);
  p.fillRect(40, 40, 160, 120, QColor(250, 250, 250));
  p.fillRect(400, 40, 160, 120, QColor(128, 128, 128));
  p.setPen(Qt::white);
  p.setFont(QFont("DejaVu Sans", 28));
  p.drawText(QRect(200, 60, 200, 80), Qt::AlignCenter, "Glimora");
  return img;
}

CScopeView* ActiveView(CMainFrame* f) {
  CMDIChildWnd* c = f->MDIGetActive();
  return c ? dynamic_cast<CScopeView*>(c->GetActiveView()) : nullptr;
}

// The fill holds at its first step until the walk lets it go (or it is cancelled), so that the progress dialog
// can be pictured while it runs.
struct Gate {
  std::atomic<bool> held{false}, open{false};
};

void Walk(CScopeApp& app, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  CScopeView* view = ActiveView(main);
  Check(view && view->HasImage(), "the picture is open");
  if (!view) return;
  main->showMaximized();
  QTest::qWait(300);

  // A line across the bright block, measured.
  app.WriteProfileInt(u"ExportOptions", u"ShowDlg", 0);
  SetCurrentMeaType(6);
  for (QPointF at : {QPointF(60, 100), QPointF(180, 100)})
    glimora_shot::Click(view->viewport(), view->Geometry().ImageToClient(at).toPoint());
  auto* manager = dynamic_cast<ViewMeasureManager*>(view->Manager());
  Check(manager && manager->Manager().GetShapeCount() == 1, "a line drawn on the picture");
  SetCurrentMeaType(0);

  // The Reports page: the shipped templates, the application's own the default; the workbook chosen.
  bool paged = false;
  glimora_shot::WhenModal<CPropertySheet>([&](CPropertySheet& s) {
    report::CReportPage* page = nullptr;
    for (int i = 0; i < s.GetPageCount() && !page; ++i)
      if ((page = dynamic_cast<report::CReportPage*>(s.GetPage(i)))) s.SetActivePage(i);
    Check(page, "the preferences have the Reports page");
    if (!page) {
      s.PressCancel();
      return;
    }
    paged = true;
    QTest::qWait(300);
    Check(page->Templates().size() == 3 && page->Default() == u"Glimora.docx", "three templates, Glimora.docx the default");
    Check(glimora_shot::SaveScreen(ShotName(picture, "page")), "the page pictured");
    QListWidget* list = page->List();
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->text() == "Glimora.xlsx") QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QTest::mouseClick(page->ControlAs<QPushButton>(report::kSetDefault), Qt::LeftButton);
    QTest::qWait(200);
    Check(page->Default() == u"Glimora.xlsx", "Set as Default makes the workbook the default");
    Check(glimora_shot::SaveScreen(ShotName(picture, "page-default")), "the page pictured again");
    s.PressOk();
  });
  main->RouteCommand(ids::kCmdPreferences);
  Check(paged && app.GetProfileString(u"Settings", u"Report", u"") == u"Glimora.xlsx", "OK keeps the workbook as the default");

  // F10: the workbook filled on the worker while the progress dialog shows, then opened.
  std::vector<WString> opened;
  report::ReportOpener() = [&opened](const WString& p) {
    opened.push_back(p);
    return true;
  };
  auto gate = std::make_shared<Gate>();
  report::ReportProgressHook() = [gate](int, const CancelToken& cancel) {
    gate->held = true;
    while (!gate->open && !cancel.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  bool progressed = false;
  glimora_shot::WhenModal<CProgressDlg>([&](CProgressDlg& d) {
    progressed = WaitFor([&] { return gate->held.load(); }, 20000);
    QTest::qWait(200);
    Check(glimora_shot::SaveScreen(ShotName(picture, "progress")), "the progress dialog pictured while the fill runs");
    gate->open = true;
    Check(WaitFor([&] { return d.Ended(); }, 20000), "the dialog ends with the fill");
  });
  view->setFocus();
  QTest::keyClick(main, Qt::Key_F10);
  Check(WaitFor([&] { return !opened.empty(); }, 30000), "F10 makes the report and opens it");
  Check(progressed, "the fill ran under the progress dialog");
  if (!opened.empty()) {
    Check(QString::fromStdU16String(opened[0]).endsWith(".xlsx"), "the report is a workbook");
    ooxml::Package pkg;
    std::string why, sheet;
    const bool read = pkg.Open(WToUtf8(opened[0]), why) && pkg.Read("xl/worksheets/sheet1.xml", sheet, why);
    const std::vector<std::string> names = pkg.Names();
    Check(read && std::count(names.begin(), names.end(), "xl/media/brivo1.png") == 1 && sheet.find("{{") == std::string::npos,
          "it holds the picture and no field is left");
    QFile::remove(WToQt(opened[0]));
  }

  // Once more, cancelled while the fill runs: nothing is opened.
  opened.clear();
  gate->held = false;
  gate->open = false;
  bool cancelled = false;
  glimora_shot::WhenModal<CProgressDlg>([&](CProgressDlg& d) {
    WaitFor([&] { return gate->held.load(); }, 20000);
    QTest::mouseClick(d.ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    cancelled = WaitFor([&] { return d.Ended(); }, 20000);
  });
  QTest::keyClick(main, Qt::Key_F10);
  QTest::qWait(500);
  Check(cancelled && opened.empty(), "Cancel ends the fill with no report");
  report::ReportProgressHook() = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::PictureWalk w;
  w.name = "report-walk";
  w.file = "blocks.png";
  w.picture = [] { return Picture(); };
  w.areas = [](CScopeApp& app) {
    RegisterMeasureArea(&app);
    RegisterImageViews(app);
    RegisterCaptureArea(app);
    report::RegisterReportArea(app);
  };
  w.walk = [](CScopeApp& app, const QString& /*folder*/, const QString& picture) { Walk(app, picture); };
  return glimora_shot::RunPictureWalk(argc, argv, w);
}
