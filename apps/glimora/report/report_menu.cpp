/*
 * Puts the report commands into the menus of the image window and the thumbnail view and turns a
 * choice there into a report. RegisterReportArea installs the menus, handlers and preference page.
 * A command id becomes a template name through its position in the list of templates,
 * CollectReport asks for the export options and gathers pictures and tables, and MakeReport
 * generates the file and shows what went wrong. The list is read from the folder each time it is
 * needed, so nothing here keeps a copy that could go stale.
 */
#include "report/report_menu.h"

#include <QCoreApplication>
#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "image/dib_convert.h"
#include "measure/export.h"
#include "measure/services.h"
#include "measureview/view_manager.h"
#include "report/report_page.h"
#include "report/surface_plot.h"
#include "report/templates.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/preference_pages.h"
#include "view/export_options.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace report {

namespace {

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

// The ids run on from kCmdReportFirst without gaps, since the position of a template is worked out
// from its id. The texts are placeholders that UpdateReportMenu replaces.
std::vector<MenuItem> reportItems() {
  std::vector<MenuItem> items = {item(kCmdReportFirst, u"No Report")};
  for (UINT i = 1; i < kReportMenuItems; ++i) items.push_back(item(kCmdReportFirst + i, u""));
  return items;
}

// "Current &Report..." and the pop-up "Re&port" after the print commands of the image window's "&File".
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  // The registered template is const, so a copy is changed and registered in its place. An entry
  // found from an earlier call ends the function before anything is added twice.
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&File") continue;
    for (const MenuItem& i : p.children)
      if (i.id == kCmdCurrentReport) return;
    std::vector<MenuItem> items = reportItems();
    auto at = p.children.begin();
    while (at != p.children.end() && at->id != vids::kCmdFilePrintSetup) ++at;
    // Steps past the print setup entry; in a menu without one, the new entries go at the end.
    if (at != p.children.end()) ++at;
    // An insert invalidates the iterators into the vector, so each step goes on from the one
    // returned. The +1 puts the next entry behind the last: separator, current report, pop-up.
    at = p.children.insert(at, MenuItem::Separator()) + 1;
    at = p.children.insert(at, item(kCmdCurrentReport, u"Current &Report...")) + 1;
    p.children.insert(at, MenuItem::Popup(u"Re&port", std::move(items)));
    RegisterMenuTemplate(std::move(t));
    return;
  }
}

bool templateFolder(WString& folder) { return ReportTemplateFolder(folder); }
WString shippedFolder() { return ShippedFolder(QtToW(QCoreApplication::applicationFilePath())); }

// Without a name the default template is used. When CollectReport returns false, as after a
// cancelled options dialog, nothing is made.
void makeReport(const std::vector<CScopeView*>& views, const std::optional<WString>& name) {
  ReportInput input;
  if (CollectReport(views, input)) MakeReport(input, name);
}

void onTemplate(const std::vector<CScopeView*>& views, UINT id) {
  if (const std::optional<WString> name = ReportTemplateOfCommand(id)) makeReport(views, *name);
}

// The thumbnail view's context menu: the pop-up after its "Current Report".
void addThumbnailMenu() {
  const MenuTemplate* existing = FindMenuTemplate(vids::kMenuThumbnail);
  if (!existing || existing->popups.empty()) return;
  MenuTemplate t = *existing;
  std::vector<MenuItem>& items = t.popups[0].children;
  auto at = std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.id == kCmdCurrentReport; });
  // The pop-up goes right behind the current-report entry, so finding it there means that this has
  // run before. The test for the end has to come before at[1] is read.
  if (at == items.end() || (at + 1 != items.end() && at[1].text == u"Re&port")) return;
  items.insert(at + 1, MenuItem::Popup(u"Re&port", reportItems()));
  RegisterMenuTemplate(std::move(t));
}

void registerThumbnailCommands() {
  auto selected = [](const CThumbnailView& v) { return !v.SelectedStillViews().empty(); };
  RegisterThumbnailCommand(kCmdCurrentReport, {selected, [](CThumbnailView& v) { makeReport(v.StillViewsInSelectionOrder(), std::nullopt); }});
  for (UINT i = 0; i < kReportMenuItems; ++i) {
    const UINT id = kCmdReportFirst + i;
    // `id` is captured by value, so that each handler keeps its own command. The views come in the
    // order of selection, which becomes the order of images and tables in the report.
    RegisterThumbnailCommand(id, {selected, [id](CThumbnailView& v) { onTemplate(v.StillViewsInSelectionOrder(), id); }});
    RegisterThumbnailCommandUpdate(id, [selected](const CThumbnailView& v, CCmdUI& ui) { UpdateReportMenu(ui, ReportTemplates(), selected(v)); });
  }
}

}  // namespace

// True means that a file was written, even if it couldn't be opened; the user then still sees a
// message. A cancelled report gives false without a message.
bool MakeReport(const ReportInput& input, const std::optional<WString>& name) {
  WString folder;
  if (!templateFolder(folder)) return false;
  const ReportOutcome out = GenerateReport(input, name, folder, shippedFolder());
  if (!out.message.empty()) AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
  return out.written;
}

std::vector<WString> ReportTemplates() {
  WString folder;
  return templateFolder(folder) ? FindReportTemplates(folder) : std::vector<WString>{};
}

std::optional<WString> ReportTemplateOfCommand(UINT id) {
  // The range is checked before the subtraction, as an id below the first would wrap around to a
  // huge index. kCmdReportFirst + 2 stands for the third template; if the folder now holds only
  // two, there is no name.
  if (id < kCmdReportFirst || id > kCmdReportLast) return std::nullopt;
  std::vector<WString> list = ReportTemplates();
  const size_t i = id - kCmdReportFirst;
  if (i >= list.size()) return std::nullopt;
  return std::move(list[i]);
}

// With two templates, entries 0 and 1 show their names and the rest are hidden. Without any, entry
// 0 remains as a disabled "ids_none" line, so the pop-up is never blank.
void UpdateReportMenu(CCmdUI& ui, const std::vector<WString>& templates, bool enabled) {
  const size_t i = ui.m_nID - kCmdReportFirst;
  if (templates.empty()) {
    ui.Show(i == 0);
    if (i == 0) ui.SetText(Tr("ids_none"));
    ui.Enable(FALSE);
    return;
  }
  if (i >= templates.size()) {
    ui.Show(false);
    ui.Enable(FALSE);
    return;
  }
  ui.Show(true);
  ui.SetText(MenuText(templates[i]));
  // An entry past kCmdReportLast can show a name but stays disabled, in line with
  // ReportTemplateOfCommand, which returns nothing for such an id.
  ui.Enable(enabled && ui.m_nID <= kCmdReportLast);
}

// The options are asked once, with the first view as the model, and the font choices then hold for
// all views. False means that there is nothing to report or that the user declined.
bool CollectReport(const std::vector<CScopeView*>& views, ReportInput& input) {
  CScopeApp* app = theApp();
  if (views.empty() || !views[0]->HasImage() || !app) return false;
  const bool objects = std::any_of(views.begin(), views.end(), [](CScopeView* v) { return v->Manager() && v->Manager()->HasObjects(); });
  // The height in a DIB header is negative for rows stored top-down, hence the absolute value.
  CExportOptionsDlg options(std::abs(DibHeader(views[0]->Image())->biHeight), *app, views[0]);
  if (!ConfirmExportOptions(options, *app, objects)) return false;
  for (CScopeView* v : views) {
    PackedDib picture = v->RenderForExport(true, options.options.fontSize, options.options.FontWeight());
    // Only the first view was checked for an image above; another one that yields no picture is
    // left out along with its table.
    if (!picture) continue;
    // copy() gives the image its own pixels, so it doesn't depend on `picture`, which is released
    // at the end of this turn.
    input.images.push_back(DibToQImage(picture.get()).copy());
    ExportTable table;
    if (auto* m = dynamic_cast<ViewMeasureManager*>(v->Manager())) {
      const CMeasureManager& manager = m->Manager();
      if (manager.currentLayer) GetExportRows(*manager.currentLayer, table.rows);
      // Both a resolution and a unit with a ratio are needed. With the pixel unit current, which
      // has no ratio, the table counts as uncalibrated and the report names the first unit.
      table.calibrated = manager.resolution > DBL_EPSILON && CurrentUnit().ratio > 0;
    }
    // Added even when it is empty, so that images and tables stay paired by index.
    input.tables.push_back(std::move(table));
  }
  for (int c = 0; c < 128; ++c) input.columns.columns[c] = TableConfig().columns[c];
  return !input.images.empty();
}

// The menu functions check for their own entries, but the preference page and the view's command
// map are shared by the whole process, so `registered` lets them be filled only once.
void RegisterReportArea(CScopeApp& app) {
  static bool registered = false;
  addMenu();
  addThumbnailMenu();
  registerThumbnailCommands();
  surface::RegisterSurfaceArea();
  if (!registered) {
    registered = true;
    AddPreferencePage([](CScopeApp& a) { return std::make_unique<CReportPage>(a); });
    auto& map = CScopeView::Map();
    map.Command(kCmdCurrentReport, std::function<void(CScopeView&)>([](CScopeView& v) { makeReport({&v}, std::nullopt); }))
        .Update(kCmdCurrentReport, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) { ui.Enable(v.HasImage()); }))
        .CommandRange(kCmdReportFirst, kCmdReportLast,
                      std::function<void(CScopeView&, UINT)>([](CScopeView& v, UINT id) { onTemplate({&v}, id); }))
        .UpdateRange(kCmdReportFirst, kCmdReportFirst + kReportMenuItems - 1,
                     std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
                       UpdateReportMenu(ui, ReportTemplates(), v.HasImage());
                     }));
  }
  // An earlier handler is kept and runs first, so other areas that use this hook still get their
  // turn.
  auto previous = std::move(app.hooks.mainFrameCreated);
  app.hooks.mainFrameCreated = [previous, &app](CMainFrame& main) {
    if (previous) previous(main);
    // VK_F1 + 9 is F10. The key is left out when `astronomy` is set; the menu command remains.
    if (!app.astronomy) main.Accelerators().Add({FVIRTKEY, VK_F1 + 9, static_cast<WORD>(kCmdCurrentReport)});
    WString folder;
    // The shipped templates are copied only into a folder without any, so a single template of the
    // user's own is enough to keep them out.
    if (templateFolder(folder) && FindReportTemplates(folder).empty()) {
      InstallReportTemplates(shippedFolder(), folder, u"*.docx");
      InstallReportTemplates(shippedFolder(), folder, u"*.xlsx");
    }
  };
}

}  // namespace report
