/*
 * Connects the file browser to the application shell by registering its menu templates and filling
 * the application's hooks. RegisterBrowserArea builds the menus at once, but most other work sits
 * in lambdas that run later, when the shell calls a hook. At start, initBrowse turns stored
 * profile values and application settings into the options for InitBrowse; at exit, stopBrowse
 * writes the module's current sort and icon settings back under the same keys. Most of the lambdas
 * hold the application by reference, so it has to outlive them.
 */
#include "browser/browser_area.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

#include "browser/browse_view.h"
#include "browser/folders_pane.h"
#include "browser/module.h"
#include "picfile/picfile.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/view_ids.h"
#include "widgets/resource.h"

using bids::kCmdOpen, bids::kCmdSortName, bids::kCmdSortType, bids::kCmdSortSize, bids::kCmdSortWidth, bids::kCmdSortHeight,
    bids::kCmdAscending, bids::kCmdDescending, bids::kCmdLargeIcons, bids::kCmdSmallIcons, bids::kCmdRefresh,
    bids::kCmdProperties, bids::kCmdSelectNone, bids::kCmdClearCache, bids::kCmdPasteShortcut, bids::kCmdEdf,
    bids::kCmdStitch, bids::kCmdHdr, bids::kCmdColorComposite, bids::kMenuBrowse, bids::kMenuBrowseAstronomy;

namespace {

MenuItem item(UINT id, const char16_t* text) { return {id, text, {}}; }

std::vector<MenuItem> sortMenu() {
  return {item(kCmdSortName, u"Sort by &Name"), item(kCmdSortType, u"Sort by &Type"), item(kCmdSortSize, u"Sort by &Size"),
          item(kCmdSortWidth, u"Sort by &Width"), item(kCmdSortHeight, u"Sort by &Height"), MenuItem::Separator(),
          item(kCmdAscending, u"&Ascending"), item(kCmdDescending, u"&Descending")};
}

std::vector<MenuItem> iconsMenu() { return {item(kCmdLargeIcons, u"&Large Icons"), item(kCmdSmallIcons, u"&Small Icons")}; }

std::vector<MenuItem> editItems() {
  using namespace ids;
  return {item(kCmdEditCut, u"Cu&t"), item(kCmdEditCopy, u"&Copy"), item(kCmdEditPaste, u"&Paste"),
          item(kCmdPasteShortcut, u"Paste &Shortcut"), item(kCmdEditClear, u"&Delete")};
}

// The context menu: 428, and the astronomy edition's 469 with stitching as its only job.
MenuTemplate contextMenu(int id, bool astronomy) {
  std::vector<MenuItem> items = {item(kCmdOpen, u"&Open"), MenuItem::Separator()};
  // The temporary vector lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (MenuItem& m : editItems()) items.push_back(std::move(m));
  items.push_back(MenuItem::Separator());
  items.push_back(MenuItem::Popup(u"S&ort", sortMenu()));
  items.push_back(MenuItem::Popup(u"&Icons", iconsMenu()));
  items.push_back(item(kCmdRefresh, u"&Refresh"));
  items.push_back(MenuItem::Separator());
  items.push_back(item(kCmdProperties, u"&Properties..."));
  items.push_back(MenuItem::Separator());
  items.push_back(item(kCmdStitch, u"S&titch..."));
  // Only these three entries depend on the edition; stitching is added above for both.
  if (!astronomy) {
    items.push_back(item(kCmdHdr, u"&High Dynamic Range (HDR)..."));
    items.push_back(item(kCmdColorComposite, u"Color &Composite..."));
    items.push_back(item(kCmdEdf, u"ED&F..."));
  }
  return {id, {MenuItem::Popup(u"Browse", std::move(items))}};
}

// kCmdFileOpen under File and kCmdOpen under Browse are different commands although both read
// "Open". The sort, icon and edit entries come from the helpers that the context menus use, so a
// change there shows in all of these menus.
void registerMenus() {
  using namespace ids;
  std::vector<MenuItem> edit = editItems();
  edit.push_back(MenuItem::Separator());
  edit.push_back(item(kCmdSelectAll, u"Select &All"));
  edit.push_back(item(kCmdSelectNone, u"Select &None"));
  RegisterMenuTemplate(
      {kResBrowseFrame,
       {MenuItem::Popup(u"&File", {item(kCmdFileOpen, u"&Open..."), item(kCmdCloseFrame, u"&Close"), MenuItem::Separator(),
                                   item(kCmdPreferences, u"Pr&eferences..."), MenuItem::Separator(), item(kCmdAppExit, u"E&xit")}),
        MenuItem::Popup(u"&Edit", std::move(edit)),
        MenuItem::Popup(u"&Browse", {item(kCmdOpen, u"&Open"), MenuItem::Separator(), MenuItem::Popup(u"S&ort", sortMenu()),
                                     MenuItem::Popup(u"&Icons", iconsMenu()), item(kCmdRefresh, u"&Refresh"),
                                     MenuItem::Separator(), item(kCmdProperties, u"&Properties...")}),
        MenuItem::Popup(u"&Process", {item(bids::kCmdStitch, u"S&titch..."), item(bids::kCmdHdr, u"&High Dynamic Range (HDR)..."),
                                      item(bids::kCmdEdf, u"ED&F..."), item(kCmdColorComposite, u"Color &Composite...")}),
        MenuItem::Popup(u"&View", {item(kCmdViewToolbar, u"&Toolbar"), item(kCmdViewStatusBar, u"&Status Bar"),
                                   item(kCmdPaneFirst + kPaneFolders, u"&Folders")}),
        MenuItem::Popup(u"&Window", {item(kCmdWindowCascade, u"&Cascade"), item(kCmdWindowTileHorz, u"&Tile"),
                                     item(kCmdThumbnailView, u"Open &Images"), item(kCmdCloseAllButThis, u"Close &All But This")})}});
  // Both context menus are registered whatever the edition, under separate ids; app.astronomy is
  // not consulted here.
  RegisterMenuTemplate(contextMenu(kMenuBrowse, false));
  RegisterMenuTemplate(contextMenu(kMenuBrowseAstronomy, true));
}

}  // namespace

std::vector<WString> ReadableImageTypes() {
  std::vector<WString> out;
  // The table ends at an entry with a null extension, and a null table gives an empty list.
  for (const PicFileExt* e = PicFile_ExtFmt(); e && e->ext; ++e) {
    const PicFileFmt* f = PicFile_GetFmtInfo(e->format);
    // Extensions of unknown formats or of formats without the read flag are left out. Duplicates
    // in the table are kept.
    if (f && (f->flags & PICFILE_CAN_READ)) out.emplace_back(e->ext);
  }
  return out;
}

std::string BrowserCacheFolder(const CScopeApp& app) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  // An empty result is meaningful: GetThumbnailCachePath takes an empty cache folder to mean that
  // no file has a cache entry.
  if (base.isEmpty()) return {};
  QString folder = base;
  // Empty parts are skipped so that no double slash arises. With base /b, company C and program P
  // the result is /b/C/P/cache/; without a company it is /b/P/cache/. The profile name stands in
  // for an empty program name.
  for (const WString& part : {app.AppCompanyName, app.AppProgramName.empty() ? app.ProfileName() : app.AppProgramName})
    if (!part.empty()) folder += "/" + WToQt(part);
  return QFile::encodeName(folder + "/cache/").toStdString();
}

void RegisterBrowserArea(CScopeApp& app) {
  registerMenus();
  // A type list installed earlier wins; this one only fills an empty hook.
  if (!app.hooks.imageFileTypes) app.hooks.imageFileTypes = ReadableImageTypes;
  app.hooks.initBrowse = [&app] {
    browse::InitOptions o;
    // The last argument is the value used when the profile has none, so a first run starts with
    // large icons.
    o.sortBy = app.GetProfileInt(u"browse", u"sortby", 0);
    o.sortMode = app.GetProfileInt(u"browse", u"sortmode", 0);
    o.largeMode = app.GetProfileInt(u"browse", u"bLargemode", 1);
    const CScopeApp::BrowserSizes& s = app.browser;
    // Filled by position: the order here must follow the order of the members of browse::Metrics.
    o.metrics = browse::Metrics{s.largeBox,     s.smallBox,        s.largeMargin,    s.textBand,       s.smallMargin, s.smallGap,
                                s.smallText,    s.largeCellWidth,  s.largeCellHeight, s.smallCellWidth, s.smallCellHeight};
    o.astronomy = app.astronomy;
    o.cacheFolder = BrowserCacheFolder(app);
    o.fileTypeFilter = [&app](WStringView ext) { return app.FileTypeEnabled(ext); };
    // The file is posted to the main frame, not opened here, so the browser's own call returns
    // before the opening starts. Without a main frame the request is dropped.
    o.openFile = [&app](const std::string& file) {
      if (CMainFrame* main = app.MainFrame())
        main->PostMessage(ids::kMsgOpenFile, 0, 0, MakePayload(browse::DisplayText(file)));
    };
    o.activated = [&app] {
      // The hook is looked up at the call, so it may be installed after this registration.
      if (app.hooks.noActiveView) app.hooks.noActiveView();
    };
    return browse::InitBrowse(o);
  };
  app.hooks.stopBrowse = [&app] {
    // The settings are taken from the module before StopBrowse, while the browser is still
    // running.
    const browse::Module& m = browse::TheModule();
    app.WriteProfileInt(u"browse", u"sortby", m.sortBy);
    app.WriteProfileInt(u"browse", u"sortmode", m.sortMode);
    app.WriteProfileInt(u"browse", u"bLargemode", m.largeMode);
    browse::StopBrowse();
  };
  app.hooks.foldersPane = [&app](CMainFrame& main) -> QWidget* { return new CFoldersPane(app, &main); };
  // Moved out before the hook is overwritten, then captured by value, so that an earlier area's
  // set-up still runs, and runs first. Assigning without this would lose it.
  auto previous = std::move(app.hooks.mainFrameCreated);
  app.hooks.mainFrameCreated = [previous](CMainFrame& main) {
    if (previous) previous(main);
    AcceleratorTable& keys = main.Accelerators();
    // Virtual-key codes of the function keys are consecutive, so this is F5.
    keys.Add({FVIRTKEY, static_cast<WORD>(VK_F1 + 4), static_cast<WORD>(kCmdRefresh)});
    // With FVIRTKEY the key is a virtual-key code, which for letters equals the upper-case
    // character.
    keys.Add({FVIRTKEY | FCONTROL, 'A', static_cast<WORD>(ids::kCmdSelectAll)});
    keys.Add({FVIRTKEY | FCONTROL, 'D', static_cast<WORD>(kCmdSelectNone)});
    // None of the menus built above offers this command; here it is reached by Ctrl+Shift+Alt+C
    // alone.
    keys.Add({FVIRTKEY | FCONTROL | FSHIFT | FALT, 'C', static_cast<WORD>(kCmdClearCache)});
  };
}
