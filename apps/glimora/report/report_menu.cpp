#include "report/report_menu.h"

#include <QCoreApplication>
#include <cfloat>

#include "image/dib_convert.h"
#include "measure/export.h"
#include "measure/services.h"
#include "measureview/view_manager.h"
#include "report/templates.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace report {

namespace {

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

// "Current &Report..." and the pop-up "Re&port" after the print commands of the image window's "&File".
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&File") continue;
    for (const MenuItem& i : p.children)
      if (i.id == kCmdCurrentReport) return;
    std::vector<MenuItem> items = {item(kCmdReportFirst, u"No Report")};
    for (UINT i = 1; i < kReportMenuItems; ++i) items.push_back(item(kCmdReportFirst + i, u""));
    auto at = p.children.begin();
    while (at != p.children.end() && at->id != vids::kCmdFilePrintSetup) ++at;
    if (at != p.children.end()) ++at;
    at = p.children.insert(at, MenuItem::Separator()) + 1;
    at = p.children.insert(at, item(kCmdCurrentReport, u"Current &Report...")) + 1;
    p.children.insert(at, MenuItem::Popup(u"Re&port", std::move(items)));
    RegisterMenuTemplate(std::move(t));
    return;
  }
}

bool templateFolder(WString& folder) { return ReportTemplateFolder(folder); }
WString shippedFolder() { return ShippedFolder(QtToW(QCoreApplication::applicationFilePath())); }

void makeReport(CScopeView& view, const std::optional<WString>& name) {
  WString folder;
  if (!templateFolder(folder)) return;
  ReportInput input;
  if (!CollectViewReport(view, input)) return;
  const ReportOutcome out = GenerateReport(input, name, folder, shippedFolder());
  if (!out.message.empty()) AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
}

void onTemplate(CScopeView& view, UINT id) {
  WString folder;
  if (!templateFolder(folder)) return;
  const std::vector<WString> list = FindReportTemplates(folder);
  const size_t i = id - kCmdReportFirst;
  if (i < list.size()) makeReport(view, list[i]);
}

}  // namespace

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
  ui.Enable(enabled && ui.m_nID <= kCmdReportLast);
}

bool CollectViewReport(CScopeView& view, ReportInput& input) {
  PackedDib picture = view.ExportImageWithMeasurements();
  if (!picture) return false;
  input.images.push_back(DibToQImage(picture.get()).copy());
  ExportTable table;
  if (auto* m = dynamic_cast<ViewMeasureManager*>(view.Manager())) {
    const CMeasureManager& manager = m->Manager();
    if (manager.currentLayer) GetExportRows(*manager.currentLayer, table.rows);
    table.calibrated = manager.resolution > DBL_EPSILON && CurrentUnit().ratio > 0;
  }
  input.tables.push_back(std::move(table));
  for (int c = 0; c < 128; ++c) input.columns.columns[c] = TableConfig().columns[c];
  return true;
}

void RegisterReportArea(CScopeApp& app) {
  static bool registered = false;
  addMenu();
  if (!registered) {
    registered = true;
    auto& map = CScopeView::Map();
    map.Command(kCmdCurrentReport, std::function<void(CScopeView&)>([](CScopeView& v) { makeReport(v, std::nullopt); }))
        .Update(kCmdCurrentReport, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) { ui.Enable(v.HasImage()); }))
        .CommandRange(kCmdReportFirst, kCmdReportLast, std::function<void(CScopeView&, UINT)>(onTemplate))
        .UpdateRange(kCmdReportFirst, kCmdReportFirst + kReportMenuItems - 1,
                     std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
                       WString folder;
                       const std::vector<WString> list = templateFolder(folder) ? FindReportTemplates(folder) : std::vector<WString>{};
                       UpdateReportMenu(ui, list, v.HasImage());
                     }));
  }
  auto previous = std::move(app.hooks.mainFrameCreated);
  app.hooks.mainFrameCreated = [previous, &app](CMainFrame& main) {
    if (previous) previous(main);
    if (!app.astronomy) main.Accelerators().Add({FVIRTKEY, VK_F1 + 9, static_cast<WORD>(kCmdCurrentReport)});
    WString folder;
    if (templateFolder(folder) && FindReportTemplates(folder).empty()) {
      InstallReportTemplates(shippedFolder(), folder, u"*.docx");
      InstallReportTemplates(shippedFolder(), folder, u"*.xlsx");
    }
  };
}

}  // namespace report
