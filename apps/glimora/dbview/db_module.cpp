/*
 * Joins the image database to the application through one call, RegisterDatabaseArea, which
 * registers the dialogs and menu templates, gives DbSession its runner for long steps and its
 * hooks for showing and closing the frame, and maps the commands. The handlers keep no state: they
 * work on DbSession::Instance(), and Connect, New and Drop show the DbStatus that comes back. Work
 * on the main frame's menus and keys waits in the mainFrameCreated hook, so the registration has
 * to come before the main frame is created.
 */
#include "dbview/db_module.h"

#include <i18n/i18n.h>

#include <QMenuBar>

#include "database/session.h"
#include "dbview/connect_dlg.h"
#include "dbview/db_frame.h"
#include "dbview/db_status.h"
#include "dbview/insert_dlg.h"
#include "dbview/options_dlg.h"
#include "dbview/record_commands.h"
#include "dbview/wizard.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "view/view_ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

MenuItem Item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

MenuItem DatabaseMenu(bool withInsert = false) {
  std::vector<MenuItem> items = {Item(dbids::kCmdDbConnect, u"&Connect..."), Item(dbids::kCmdDbDisconnect, u"&Disconnect"),
                                 MenuItem::Separator(), Item(dbids::kCmdDbNew, u"&New..."), Item(dbids::kCmdDbDrop, u"&Drop"),
                                 MenuItem::Separator(), Item(dbids::kCmdDbOptions, u"&Options...")};
  if (withInsert) {
    items.push_back(MenuItem::Separator());
    items.push_back(Item(vids::kCmdInsertDatabase, u"&Insert into Database"));
  }
  return MenuItem::Popup(u"&Database", std::move(items));
}

// "&Database" at the end of the menu View of a frame's menu.
void AddDatabaseMenu(int resource, bool withInsert) {
  const MenuTemplate* existing = FindMenuTemplate(resource);
  if (!existing) return;
  // The edit is made on a copy, because the registered template is const here; it takes effect
  // only when the copy is registered under the same id.
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&View") continue;
    // A View menu that already has the entry ends the whole function before anything is
    // registered, so a second call adds no second Database pop-up.
    for (const MenuItem& c : p.children)
      if (c.text == u"&Database") return;
    p.children.push_back(MenuItem::Separator());
    p.children.push_back(DatabaseMenu(withInsert));
  }
  RegisterMenuTemplate(std::move(t));
}

// "Current Report" and the pop-up of the report templates, filled as it opens.
std::vector<MenuItem> ReportItems() {
  std::vector<MenuItem> templates;
  // The ids run without a gap from kCmdReportFirst to kCmdReportListLast inclusive. The texts are
  // empty because the function set with SetDbReportMenuUpdate fills them.
  for (UINT id = vids::kCmdReportFirst; id < vids::kCmdReportFirst + dbids::kReportMenuItems; ++id) templates.push_back(Item(id, u""));
  return {Item(vids::kCmdCurrentReport, u"Current &Report..."), MenuItem::Popup(u"Re&port", std::move(templates))};
}

void RegisterFrameMenu() {
  std::vector<MenuItem> record = {Item(dbids::kCmdOpenImage, u"Open &Image")};
  for (MenuItem& i : ReportItems()) record.push_back(std::move(i));
  // Taken by value: the elements of an initializer list are const, and only the loop's own copy
  // can be moved from.
  for (MenuItem i : {MenuItem::Separator(), Item(ids::kCmdEditCopy, u"&Copy"), Item(ids::kCmdEditClear, u"&Delete")})
    record.push_back(std::move(i));
  RegisterMenuTemplate({dbids::kMenuRecord, {MenuItem::Popup(u"Record", std::move(record))}});
  RegisterMenuTemplate({dbids::kMenuColumn,
                        {MenuItem::Popup(u"Column", {Item(dbids::kCmdColumnHide, u"&Hide"), Item(dbids::kCmdColumnSelect, u"&Select..."),
                                                     MenuItem::Separator(), Item(dbids::kCmdColumnModify, u"&Modify..."),
                                                     Item(dbids::kCmdColumnAdd, u"&Add..."),
                                                     Item(dbids::kCmdColumnDelete, u"&Delete")})}});
  // A file cell's menu offers the stored file's commands first, then the record's. ReportItems()
  // gives exactly two entries, Current Report at 0 and the templates' pop-up at 1, and these
  // indexes depend on that order.
  RegisterMenuTemplate({dbids::kMenuFile,
                        {MenuItem::Popup(u"File", {Item(dbids::kCmdStoredFileOpen, u"&Open"), Item(dbids::kCmdStoredFileSaveAs, u"Save &As..."),
                                                   Item(dbids::kCmdStoredFileDelete, u"&Delete"), Item(dbids::kCmdStoredFileModify, u"&Modify..."),
                                                   MenuItem::Separator(), Item(dbids::kCmdOpenImage, u"Open &Image"),
                                                   ReportItems()[0], ReportItems()[1], Item(ids::kCmdEditCopy, u"&Copy")})}});
  RegisterMenuTemplate(
      {ids::kResDbFrame,
       {MenuItem::Popup(u"&File", {Item(ids::kCmdFileOpen, u"&Open..."), Item(ids::kCmdCloseFrame, u"&Close"),
                                   MenuItem::Separator(), Item(ids::kCmdAppExit, u"E&xit")}),
        MenuItem::Popup(u"&Edit", {Item(ids::kCmdEditCopy, u"&Copy"), Item(ids::kCmdEditClear, u"&Delete"), MenuItem::Separator(),
                                   Item(ids::kCmdSelectAll, u"Select &All"), Item(vids::kCmdSelectNone, u"Select &None")}),
        MenuItem::Popup(u"&View", {Item(ids::kCmdViewToolbar, u"&Toolbar"), Item(ids::kCmdViewStatusBar, u"&Status Bar"),
                                   MenuItem::Separator(), DatabaseMenu()}),
        MenuItem::Popup(u"&Window", {Item(ids::kCmdWindowCascade, u"&Cascade"), Item(ids::kCmdWindowTileHorz, u"&Tile"),
                                     Item(ids::kCmdCloseAllButThis, u"Close &All But This")})}});
}

// With a database open this opens no second connection but only shows the frame, which is also how
// a frame appears after the automatic connection.
void OnDbConnect() {
  DbSession& s = DbSession::Instance();
  if (s.IsOpen()) {
    ShowDbFrame();
    return;
  }
  CScopeApp* app = theApp();
  CDbConnectDlg dlg(app ? app->MainFrame() : nullptr);
  if (dlg.DoModal() != IDOK) return;
  // A server that cannot be reached is asked about: the form's values are tried again.
  RunDbCommand([&] { return s.Connect(dlg.form); });
}

void OnDbNew() {
  CScopeApp* app = theApp();
  CDbSheet sheet(app ? app->MainFrame() : nullptr);
  if (sheet.DoModal() != ID_WIZFINISH) return;
  // Declared outside the inner block so that the wait cursor's destructor runs before the message
  // box opens; otherwise the box would be up under the wait cursor. Drop and the automatic
  // connection use the same order.
  DbStatus status;
  {
    DbWaitCursor wait;
    status = DbSession::Instance().CreateNew(sheet.step1.form, sheet.step2.columns.Defs());
  }
  ShowDbStatus(status);
}

void OnDbDrop() {
  DbSession& s = DbSession::Instance();
  if (!s.IsOpen()) return;
  // The second button, No, is the default, so Enter alone keeps the database; any answer but Yes
  // leaves it as it is.
  if (AfxMessageBox(i18n_string("ids_dbdrop"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  DbStatus status;
  {
    DbWaitCursor wait;
    status = s.Drop();
  }
  ShowDbStatus(status);
}

}  // namespace

// Gives null without a main frame or an open database. At most one database frame exists: a
// present one is activated and returned instead of making another.
CDbFrame* ShowDbFrame() {
  DbSession& s = DbSession::Instance();
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main || !s.IsOpen()) return nullptr;
  if (CDbFrame* f = TheDbFrame()) {
    f->MDIActivate();
    return f;
  }
  CDb* db = s.Current();
  // The cast holds because the factory passed here makes a CDbFrame and nothing else.
  return static_cast<CDbFrame*>(main->CreateChildFrame([db] { return new CDbFrame(*db); }, ids::kResDbFrame, true));
}

void RegisterDatabaseArea(CScopeApp& app) {
  RegisterConnectDialog();
  RegisterWizardDialogs();
  RegisterInsertCommand();
  RegisterOptionDialogs();
  RegisterFrameMenu();
  // Long database steps run on a worker under the progress dialog, which ends when they do.
  SetDbLongRunner([](const std::function<void()>& steps) {
    auto job = std::make_shared<ProcessContextBase>();
    // Tells whether the worker ever started. It and the steps are captured by reference, so the
    // job's worker must not run on after this call has returned.
    bool ran = false;
    job->SetWorker([&steps, &ran](ProcessContextBase& c) {
      ran = true;
      steps();
      c.ReportProgress(101);
    });
    CScopeApp* running = theApp();
    RunWithProgress(job, running ? running->MainFrame() : nullptr);
    if (!ran) steps();  // the dialog could not be made: the steps still run, here
  });
  DbSession& s = DbSession::Instance();
  s.showFrame = [] { ShowDbFrame(); };
  // Detach comes first so that the frame no longer lists records of the database while it closes.
  // Without a frame, as after an automatic connection, there is nothing to do.
  s.closeFrame = [] {
    if (CDbFrame* f = TheDbFrame()) {
      f->Detach();
      f->CloseFrame(true);
    }
  };
  // Disconnect is enabled by Current() and Drop by IsOpen(), while Options stays enabled without a
  // database. Connect and New get no update handler here.
  CScopeApp::Map()
      .Command(dbids::kCmdDbConnect, [](CScopeApp&) { OnDbConnect(); })
      .Command(dbids::kCmdDbDisconnect, [](CScopeApp&) { DbSession::Instance().Disconnect(); })
      .Update(dbids::kCmdDbDisconnect, [](CScopeApp&, CCmdUI& ui) { ui.Enable(DbSession::Instance().Current() != nullptr); })
      .Command(dbids::kCmdDbOptions, [](CScopeApp&) { RunDbOptions(); })
      .Update(dbids::kCmdDbOptions, [](CScopeApp&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(dbids::kCmdDbNew, [](CScopeApp&) { OnDbNew(); })
      .Command(dbids::kCmdDbDrop, [](CScopeApp&) { OnDbDrop(); })
      .Update(dbids::kCmdDbDrop, [](CScopeApp&, CCmdUI& ui) { ui.Enable(DbSession::Instance().IsOpen()); });
  // Sent to the main frame, not routed as a command. The handler itself shows no frame; it only
  // reports the status, and an ok status without notes shows nothing.
  CMainFrame::Map().On(ids::kMsgDbAutoConnect, [](CMainFrame&, WPARAM, LPARAM) -> LRESULT {
    DbStatus status;
    {
      DbWaitCursor wait;
      status = DbSession::Instance().AutoConnect();
    }
    ShowDbStatus(status);
    return 0;
  });
  // The hook set before is kept and called first; assigning without it would drop what another
  // area had registered.
  auto previous = std::move(app.hooks.mainFrameCreated);
  app.hooks.mainFrameCreated = [previous](CMainFrame& main) {
    if (previous) previous(main);
    ReadDbDisplaySettings();
    // F5 in the database frame reads its counts and page again (the browser's Refresh has the same key).
    main.Accelerators().Add({FVIRTKEY, static_cast<WORD>(VK_F1 + 4), static_cast<WORD>(dbids::kCmdRefresh)});
    // Stored files that an earlier run opened and could not remove (it ended without closing its frame).
    RemoveLeftoverStoredFiles();
    AddDatabaseMenu(ids::kResMainFrame, false);
    AddDatabaseMenu(ids::kResImageFrame, true);
    // The main frame's bar was built before the menu had the database's entries.
    if (main.MenuResource() == ids::kResMainFrame) {
      // The lambdas below are called long after this hook has returned, so they hold the frame's
      // address by value.
      CMainFrame* frame = &main;
      // The template is looked up again because AddDatabaseMenu has just registered the extended
      // one; its entries are what the new bar needs.
      BuildMenuBar(main.menuBar(), *FindMenuTemplate(ids::kResMainFrame), &main.Accelerators(),
                   [frame](UINT cmd) { frame->RouteCommand(cmd); });
      i18n_menu(main.menuBar());
      // The rebuilt bar's pop-ups each need their update on opening, which enables or greys items
      // through the frame. Top-level actions without a pop-up are passed over.
      for (QAction* a : main.menuBar()->actions())
        if (a->menu()) UpdateMenuOnShow(a->menu(), [frame]() -> CCmdTarget* { return frame; });
    }
  };
}
