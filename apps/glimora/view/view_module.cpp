/*
 * Wires the image and compare windows into the application: menus, the measurement tool bar, main
 * frame commands and the ways a picture gets in. RegisterImageViews is the entry point; it
 * registers menus and handlers at once and leaves a hook that dresses the main frame once that
 * frame is created. Files from the dialog, a posted message, a drop or the command line meet in
 * OpenFileInNewFrame, while pasted and dropped pixels go through the application's NewImageFrame.
 * NewScopeFrame and CompareEntries make the child windows and give null when there is no main
 * frame to hold them.
 */
#include "view/view_module.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/clipboard.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/callbacks.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/calibrate_dlg.h"
#include "view/export_options.h"
#include "view/measure_hook.h"
#include "view/measure_tools.h"
#include "view/compare_view.h"
#include "view/print.h"
#include "view/thumbnail_view.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/cmdui.h"
#include "widgets/resource.h"
#include "widgets/tooltips.h"

using namespace ids;
using namespace vids;

namespace {

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

// With image false the rulers and grid items are left out; the compare window takes this shorter
// form. The zoom items and the pane toggles are common to both.
std::vector<MenuItem> viewMenu(bool image) {
  std::vector<MenuItem> v = {item(kCmdZoomIn, u"Zoom &In"), item(kCmdZoomOut, u"Zoom &Out"),
                             item(kCmdZoomFit, u"&Fit to Window"), item(kCmdZoomActual, u"&Actual Size")};
  if (image) {
    v.push_back(MenuItem::Separator());
    v.push_back(item(kCmdRulers, u"&Rulers"));
    v.push_back(item(kCmdGridNone, u"&No Grid"));
    v.push_back(item(kCmdGridRuler, u"Ruler &Grid"));
  }
  v.push_back(MenuItem::Separator());
  v.push_back(item(kCmdViewToolbar, u"&Toolbar"));
  v.push_back(item(kCmdViewStatusBar, u"&Status Bar"));
  v.push_back(item(kCmdPaneFirst + kPaneUndo, u"&Undo History"));
  return v;
}

// The measurement commands of an image view: the tools (the select tool, one per built-in type, the scale
// bar, the user-defined types filled when the menu opens), the layers, the order of the objects and the
// measurement file.
MenuItem measureMenu() {
  std::vector<MenuItem> items = MeasureToolMenuItems();
  items.push_back(MenuItem::Separator());
  items.push_back(MenuItem::Popup(u"&Layer", {item(kCmdLayerNew, u"&New..."), item(kCmdLayerRename, u"R&ename..."),
                                              item(kCmdLayerShowHide, u"&Show/Hide..."), item(kCmdLayerRemove, u"&Remove..."),
                                              item(kCmdLayerCurrent, u"&Current...")}));
  // The four order commands have consecutive ids, and just the ends are named: kCmdOrderTop is
  // 30950, so bottom is 30951, up is 30952 and kCmdOrderDown is 30953. Renumbering one end means
  // moving the whole run.
  items.push_back(MenuItem::Popup(u"&Order", {item(kCmdOrderTop, u"&Top"), item(kCmdOrderTop + 1, u"&Bottom"),
                                              item(kCmdOrderTop + 2, u"Move &up"), item(kCmdOrderDown, u"Move &down")}));
  items.push_back(MenuItem::Separator());
  items.push_back(item(kCmdMeasureImport, u"&Import..."));
  items.push_back(item(kCmdMeasureExport, u"E&xport..."));
  return MenuItem::Popup(u"&Measure", std::move(items));
}

// Shared by the image, compare and thumbnail frames, so a change here shows in all three menu
// bars.
MenuItem windowMenu() {
  return MenuItem::Popup(u"&Window", {item(kCmdWindowCascade, u"&Cascade"), item(kCmdWindowTileHorz, u"&Tile"),
                                      item(kCmdThumbnailView, u"Open &Images"),
                                      item(kCmdCompare, u"C&ompare Images"), item(kCmdCloseAllButThis, u"Close &All But This")});
}

// Each template is keyed by the resource id its frame is created with. NewScopeFrame passes
// kResImageFrame whatever the kind, so a SER video gets the same menu bar as a still image, frame
// stepping included.
void registerTemplates() {
  RegisterMenuTemplate({kResImageFrame,
                        {MenuItem::Popup(u"&File", {item(kCmdFileOpen, u"&Open..."), item(kCmdFileSave, u"&Save"),
                                                    item(kCmdFileSaveAs, u"Save &As..."), item(kCmdCloseFrame, u"&Close"),
                                                    MenuItem::Separator(), item(kCmdFilePrint, u"&Print..."),
                                                    item(kCmdFilePrintPreview, u"Print Pre&view"),
                                                    item(kCmdFilePrintSetup, u"P&rint Setup..."),
                                                    MenuItem::Separator(), item(kCmdPreferences, u"Pr&eferences..."),
                                                    MenuItem::Separator(), item(kCmdAppExit, u"E&xit")}),
                         MenuItem::Popup(u"&Edit", {item(kCmdEditUndo, u"&Undo"), item(kCmdEditRedo, u"&Redo"),
                                                    MenuItem::Separator(), item(kCmdEditCut, u"Cu&t"),
                                                    item(kCmdEditCopy, u"&Copy"), item(kCmdEditPaste, u"&Paste"),
                                                    item(kCmdEditClear, u"&Delete"), item(kCmdSelectAll, u"Select &All")}),
                         MenuItem::Popup(u"&View", viewMenu(true)),
                         MenuItem::Popup(u"&Image", {item(kCmdFlipHorizontal, u"Flip &Horizontal"),
                                                     item(kCmdFlipVertical, u"Flip &Vertical"), MenuItem::Separator(),
                                                     item(kCmdCalibrate, u"&Calibrate..."), item(kCmdTracking, u"&Tracking"),
                                                     MenuItem::Separator(), item(kCmdSerNext, u"N&ext Frame"),
                                                     item(kCmdSerPrevious, u"&Previous Frame")}),
                         measureMenu(), windowMenu()}});
  RegisterMenuTemplate({kResCompareFrame,
                        {MenuItem::Popup(u"&File", {item(kCmdFileOpen, u"&Open..."), item(kCmdCloseFrame, u"&Close"),
                                                    MenuItem::Separator(), item(kCmdAppExit, u"E&xit")}),
                         MenuItem::Popup(u"&View", viewMenu(false)), windowMenu()}});
  RegisterMenuTemplate({kResThumbnailFrame,
                        {MenuItem::Popup(u"&File", {item(kCmdFileOpen, u"&Open..."), item(kCmdCloseFrame, u"&Close"),
                                                    MenuItem::Separator(), item(kCmdQuickSave, u"&Quick Save"),
                                                    item(kCmdBatchSave, u"&Batch Save..."),
                                                    item(kCmdExternalApp, u"Open in E&xternal Application"),
                                                    MenuItem::Separator(), item(kCmdAppExit, u"E&xit")}),
                         MenuItem::Popup(u"&Edit", {item(kCmdEditCut, u"Cu&t"), item(kCmdEditCopy, u"&Copy"),
                                                    item(kCmdEditClear, u"&Delete"), MenuItem::Separator(),
                                                    item(kCmdSelectAll, u"Select &All"), item(kCmdSelectNone, u"Select &None")}),
                         MenuItem::Popup(u"&View", {item(kCmdViewToolbar, u"&Toolbar"), item(kCmdViewStatusBar, u"&Status Bar")}),
                         windowMenu()}});
  // The thumbnail view's context menu: what acts on the picked images.
  RegisterMenuTemplate(
      {kMenuThumbnail,
       {MenuItem::Popup(u"Thumbnails",
                        {item(kCmdQuickSave, u"&Quick Save"), item(kCmdBatchSave, u"&Batch Save..."), item(kCmdCloseSelected, u"&Close"),
                         item(kCmdCloseOthers, u"Close &Others"), item(kCmdEditClear, u"&Delete"), MenuItem::Separator(),
                         MenuItem::Popup(u"&File", {item(kCmdFileProperties, u"File &Properties"), item(kCmdCopyFullPath, u"Copy &Full Path"),
                                                    item(kCmdBrowseFolder, u"&Browse Containing Folder"),
                                                    item(kCmdOpenContainingFolder, u"&Open Containing Folder")}),
                         MenuItem::Separator(), item(kCmdCompare, u"C&ompare"), item(kCmdStitch, u"S&titch..."),
                         item(kCmdHdr, u"&High Dynamic Range (HDR)..."), item(kCmdColorComposite, u"Color &Composite..."),
                         item(kCmdEdf, u"ED&F..."), MenuItem::Separator(), item(kCmdCurrentReport, u"Current &Report..."),
                         item(kCmdInsertDatabase, u"&Insert into Database")})}});
  calib::RegisterCalibrateResources();
  export_options::RegisterExportOptionsResources();
}

// Goes through the main frame's children on each call, so the result is current but its pointers
// should not be kept after a window closes. The cast drops children whose active view is something
// else or null, and the kind test drops SER videos. Both the compare command and its enable state
// use this list, which keeps them in agreement.
std::vector<CScopeView*> stillViews() {
  std::vector<CScopeView*> out;
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return out;
  for (CMDIChildWnd* c : main->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView()))
      if (v->HasImage() && (v->kind == CScopeView::kImage || v->kind == CScopeView::kStitch || v->kind == CScopeView::kEdf))
        out.push_back(v);
  return out;
}

// Files and pictures dropped on the main frame (its MDI area included).
class DropFilter : public QObject {
 public:
  using QObject::QObject;
  // Returning true ends the event here, so the watched widget does not handle it as well. Drags
  // with neither URLs nor a picture fall through to the default handling.
  bool eventFilter(QObject* o, QEvent* e) override {
    // The thumbnail view's own drag never lands on the application.
    if (ThumbnailDragRunning() && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)) {
      // This test has to come before the general one: the thumbnail view drags its pictures as
      // files, which the branch below would accept and open a second time.
      e->ignore();
      return true;
    }
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
      auto* d = static_cast<QDragMoveEvent*>(e);
      if (d->mimeData()->hasUrls() || d->mimeData()->hasImage()) {
        // Forces a copy whatever the source proposes; with a move the source could remove its
        // files after the drop. Plain accept keeps this action, whereas acceptProposedAction would
        // put the proposed one back.
        d->setDropAction(Qt::CopyAction);
        d->accept();
        return true;
      }
    } else if (e->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(e);
      d->setDropAction(Qt::CopyAction);
      d->accept();
      OpenDroppedData(d->mimeData());
      return true;
    }
    return QObject::eventFilter(o, e);
  }
};

// The measurement tool bar below the main one: the select tool, one button per built-in type, the scale bar
// and a button with the user-defined types; each button's state comes from the active view.
void addMeasureToolbar(CMainFrame& main) {
  // The texts come from the language table, with an English fallback when the key is missing.
  auto* bar = new CMFCToolBarEx(kToolbarMeasure, WToQt(i18n_has("ids_toolbarmeasure") ? i18n_string("ids_toolbarmeasure") : u"Measure"), &main);
  std::vector<ToolbarButton> buttons = {{kCmdSelectTool, i18n_has("ids_selecttool") ? i18n_string("ids_selecttool") : u"Object Select", {}},
                                        {}};
  // An empty ToolbarButton has id 0 and serves as a separator, so each tool family ends with one.
  // The icon loop below skips these by testing the id.
  for (const MeaToolFamily& f : MeaToolFamilies()) {
    for (const MeaTypeTool& t : f.tools) buttons.push_back({kCmdMeaTypeBase + static_cast<UINT>(t.type), MeaToolName(t.type), {}});
    buttons.push_back({});
  }
  buttons.push_back({kCmdScaleBar, i18n_has("ids_scalebar") ? i18n_string("ids_scalebar") : u"Scale Bar", {}});
  bar->LoadButtons(buttons, [&main](UINT id) { main.RouteCommand(id); });
  // Turns a command id back into an icon number. The built-in types use their own number: 32745
  // less kCmdMeaTypeBase (32740) gives icon 5. The select tool and the scale bar have ids below
  // the base, so the subtraction would not work for them; they take 1 and 41, outside the type
  // range 2 to 39.
  auto icon = [](UINT id) { return MeaTypeIcon(id == kCmdSelectTool ? 1 : id == kCmdScaleBar ? 41 : static_cast<int>(id - kCmdMeaTypeBase)); };
  for (const ToolbarButton& b : buttons)
    if (b.id) bar->ButtonAction(b.id)->setIcon(icon(b.id));
  // The user-defined types: a button with their menu.
  auto* custom = new QMenu(bar);
  std::vector<MenuItem> user;
  // Makes one placeholder for each id from 32000 to 32029, 30 in all. The items are fixed here,
  // and their state is asked of the main frame whenever the menu is about to show.
  for (UINT id = kCmdMeaobjFirst; id <= kCmdMeaobjLast; ++id) user.push_back(item(id, u"(none)"));
  BuildMenu(custom, user, nullptr, [&main](UINT id) { main.RouteCommand(id); });
  UpdateMenuOnShow(custom, [&main]() -> CCmdTarget* { return &main; });
  QAction* customAction = bar->addAction(MeaTypeIcon(40), WToQt(i18n_has("ids_custom") ? i18n_string("ids_custom") : u"Custom"));
  customAction->setMenu(custom);
  // The action has no command of its own, so a plain click must open the menu at once.
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(customAction))) button->setPopupMode(QToolButton::InstantPopup);
  bar->setIconSize(QSize(ScaleX(16), ScaleY(16)));
  // The break starts a new row; without it the bar would be placed beside the main tool bar.
  main.addToolBarBreak(Qt::TopToolBarArea);
  main.addToolBar(Qt::TopToolBarArea, bar);
}

// Runs once the main frame exists, through the hook set in RegisterImageViews. Astronomy mode goes
// without the measurement tool bar; the zoom list and the drop handling are set up in either case.
void onMainFrameCreated(CMainFrame& main) {
  if (!theApp() || !theApp()->astronomy) addMeasureToolbar(main);
  if (QComboBox* zoom = main.MainToolBar() ? main.MainToolBar()->Combo(kComboZoom) : nullptr) {
    // Filling an empty combo box selects its first item, and that would be signalled like a choice
    // by the user. The blocker silences it, and the index of -1 then leaves nothing selected.
    const QSignalBlocker quiet(zoom);
    // Steps are added from last to first, so list position n stands for zoom step kZoomStepCount -
    // 1 - n. Code that maps a picked position to a step has to reverse it the same way.
    for (int i = kZoomStepCount - 1; i >= 0; --i) zoom->addItem(WToQt(ZoomPercentText(ZoomStepAt(i))));
    zoom->setCurrentIndex(-1);
  }
  // The main frame is the filter's parent and deletes it; the same object watches both widgets.
  auto* filter = new DropFilter(&main);
  main.setAcceptDrops(true);
  main.installEventFilter(filter);
  if (QMdiArea* mdi = main.MdiArea()) {
    mdi->setAcceptDrops(true);
    mdi->viewport()->setAcceptDrops(true);
    // Drag events over the MDI area are delivered to its viewport, so the filter is installed
    // there and not on the area itself.
    mdi->viewport()->installEventFilter(filter);
  }
}

// The map belongs to the CMainFrame class and not to one window, so the flag keeps a second call
// from adding every entry again.
void addMainFrameHandlers() {
  static bool done = false;
  if (done) return;
  done = true;
  CMainFrame::Map()
      .Command(kCmdFileOpen, [](CMainFrame& f) { OpenFilesFromDialog(&f); })
      .Update(kCmdFileOpen, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(kCmdEditPaste,
               [](CMainFrame&) {
                 auto dib = Clipboard().GetDib();
                 // The clipboard can change between the enable check and the command, so both the
                 // missing data and the unusable data are tested; either way nothing happens.
                 if (!dib) return;
                 PackedDib d = PackedDib::FromBytes(dib->data(), dib->size());
                 if (d) theApp()->NewImageFrame(std::move(d), NewImageArgs{});
               })
      .Update(kCmdEditPaste, [](CMainFrame&, CCmdUI& ui) { ui.Enable(Clipboard().HasDib()); })
      .Command(kCmdThumbnailView, [](CMainFrame&) { ShowThumbnailFrame(); })
      .Update(kCmdThumbnailView, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(kCmdFilePrintSetup, [](CMainFrame& f) { PrintSetup(&f); })
      .Update(kCmdFilePrintSetup, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .Command(kCmdCompare, [](CMainFrame&) { CompareViews(stillViews()); })
      .Update(kCmdCompare,
              [](CMainFrame&, CCmdUI& ui) {
                // Looks at the number of images alone. That they have equal sizes is checked in
                // CompareViews when the command runs.
                const auto v = stillViews();
                ui.Enable(v.size() == 2 || v.size() == 4);
              })
      .On(kMsgOpenFile, [](CMainFrame&, WPARAM, LPARAM) -> LRESULT {
        // Takes ownership of the path sent along with the message, so the string is freed on
        // return even when it is empty and nothing is opened.
        std::unique_ptr<WString> p = TakePayload<WString>();
        if (p && !p->empty()) OpenFileInNewFrame(*p);
        return 0;
      });
}

}  // namespace

// Has to be called before the main frame is created: the tool bar, the zoom list and drop support
// are added from the creation hook, which a frame that already exists would not run.
void RegisterImageViews(CScopeApp& app) {
  registerTemplates();
  addMainFrameHandlers();
  app.imageFrameOpener = [](PackedDib dib, NewImageArgs args) -> CWnd* {
    CScopeFrame* f = NewScopeFrame(CScopeView::kImage);
    if (!f) return nullptr;
    CScopeView* v = f->View();
    // Size of the image at the requested zoom, or 0 when no valid ratio is given. A width of 4000
    // at 1/4 gives 1000, and fractions are cut off: 1001 at 1/4 gives 250. The product is 64-bit
    // because width times numerator can exceed an int. Both sizes must be worked out before
    // SetImage, since dib is moved into it.
    const int dw = args.zoomNumerator > 0 && args.zoomDenominator > 0 ? static_cast<int>(int64_t(dib.width()) * args.zoomNumerator / args.zoomDenominator) : 0;
    const int dh = args.zoomNumerator > 0 && args.zoomDenominator > 0 ? static_cast<int>(int64_t(dib.height()) * args.zoomNumerator / args.zoomDenominator) : 0;
    v->SetImage(std::move(dib), std::move(args.measureData), dw, dh, args.pathOrTitle, args.info ? &*args.info : nullptr,
                args.focusFlag, args.scale);
    if (args.zoomNumerator > 0 && args.zoomDenominator > 0) v->SetZoomRatio(args.zoomNumerator, args.zoomDenominator);
    return v;
  };
  // Gives -1 for a null window or one that is not an image view, so callers need not check the
  // type first.
  AppCallbacks().profileData = [](CWnd* view, std::vector<COLORREF16>& samples) {
    auto* v = dynamic_cast<CScopeView*>(view);
    return v ? v->ProfileSamples(samples) : -1;
  };
  // Chains the hook instead of replacing it: whatever was registered earlier runs first, then this
  // area's setup. The lambda holds the earlier hook by value because it outlives this call.
  auto previous = std::move(app.hooks.mainFrameCreated);
  app.hooks.mainFrameCreated = [previous](CMainFrame& main) {
    if (previous) previous(main);
    onMainFrameCreated(main);
  };
}

// The kind is handed to the frame's constructor through the factory. As the factory makes nothing
// but a CScopeFrame, the static cast back is valid, and a null result stays null.
CScopeFrame* NewScopeFrame(int kind) {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return nullptr;
  CMDIChildWnd* c = main->CreateChildFrame([kind] { return new CScopeFrame(kind); }, kResImageFrame, true);
  return static_cast<CScopeFrame*>(c);
}

// Returns the new view, or null when nothing was opened. A SER video needs its frame first,
// because the view itself opens the file; a still image is decoded before a frame is made, so an
// unreadable one never flashes an empty window.
CScopeView* OpenFileInNewFrame(WStringView path) {
  const WString p(path);
  ImageFile f;
  std::string why;
  if (KindOfPath(p) == ImageFileKind::Ser) {
    CScopeFrame* frame = NewScopeFrame(CScopeView::kSer);
    if (frame && frame->View()->OpenSer(p)) return frame->View();
    // The frame was made before the file proved unreadable, so it is removed again before the
    // message appears.
    if (frame) frame->DestroyWindow();
    why = "not a SER video";
  } else if (OpenImageFile(p, f, &why)) {
    CScopeFrame* frame = NewScopeFrame(CScopeView::kImage);
    if (!frame) return nullptr;
    frame->View()->SetImage(std::move(f.dib), std::move(f.measureData), 0, 0, p, &f.info, 0, f.resolution);
    return frame->View();
  }
  AfxMessageBox(Format(u"%s: %s\n%s", i18n_string("ids_erropenfile"), p, Utf8ToW(why)), MB_ICONWARNING);
  return nullptr;
}

// Returns how many of the chosen files were opened. A file that fails shows its own message and
// the loop goes on with the next; an empty choice gives 0.
int OpenFilesFromDialog(QWidget* parent) {
  FileDialogRequest r;
  r.filter = ImageFileFilter(false, i18n_string("ids_imagefiles"), i18n_string("ids_allfiles"));
  r.multiple = true;
  r.title = i18n_string("ids_open");
  int opened = 0;
  for (const WString& p : FileDialogs().Open(parent, r))
    if (OpenFileInNewFrame(p)) ++opened;
  return opened;
}

// Checks everything before a window is made: two or four views, each non-null with an image, and
// all of one size. Any miss returns null without a message.
CCompareFrame* CompareViews(const std::vector<CScopeView*>& views) {
  if (views.size() != 2 && views.size() != 4) return nullptr;
  ThumbnailList entries;
  QSize size;
  for (CScopeView* v : views) {
    if (!v || !v->HasImage()) return nullptr;
    const BITMAPINFOHEADER* hd = DibHeader(v->Image());
    // The height in a DIB header is negative for top-down rows, so the sign is dropped: 1200 and
    // -1200 are the same size here.
    const QSize s(hd->biWidth, std::abs(hd->biHeight));
    // The first view sets the size that the others must match.
    if (entries.empty()) size = s;
    else if (s != size) return nullptr;
    auto e = std::make_shared<TThumbnail>();
    e->view = v;
    e->flags = 1;
    entries.push_back(std::move(e));
  }
  return CompareEntries(std::move(entries), size);
}

// Takes entries that may include the live video. Their number is checked here but not their sizes,
// so the caller must make sure that size holds for every entry.
CCompareFrame* CompareEntries(ThumbnailList entries, QSize size) {
  if (entries.size() != 2 && entries.size() != 4) return nullptr;
  // Has to be read before the entries are moved into the view below, which leaves this list
  // without its contents.
  const bool live = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e->Live(); });
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return nullptr;
  auto* frame = static_cast<CCompareFrame*>(main->CreateChildFrame([] { return new CCompareFrame; }, kResCompareFrame, false));
  if (!frame) return nullptr;
  frame->View()->SetEntries(std::move(entries), size.width(), size.height(), live);
  frame->View()->FitZoom(-4);
  frame->View()->viewport()->update();
  return frame;
}

// Returns the number of images opened, 0 for null data. Files are tried first, and the picture is
// used just when none of them opened, since one drag often carries both and would otherwise open
// twice. A picture dragged with only a web address has no local file, so the picture itself opens
// and the result is 1.
int OpenDroppedData(const QMimeData* data) {
  if (!data) return 0;
  int opened = 0;
  if (data->hasUrls()) {
    for (const QUrl& u : data->urls())
      if (u.isLocalFile() && OpenFileInNewFrame(QtToW(u.toLocalFile()))) ++opened;
    if (opened) return opened;
  }
  if (data->hasImage()) {
    const QImage img = qvariant_cast<QImage>(data->imageData());
    PackedDib d = QImageToDib(img);
    if (d && theApp() && theApp()->NewImageFrame(std::move(d), NewImageArgs{})) ++opened;
  }
  return opened;
}

// Arguments that start with a dash are taken as switches and skipped, so a file named -a.tif has
// to be given with a folder, as in ./-a.tif. The empty test must stay in front of the look at the
// first character. Everything else is tried as a path, and failures show their message without
// stopping the loop.
int OpenCommandLineFiles(const std::vector<WString>& args) {
  int opened = 0;
  for (const WString& a : args)
    if (!a.empty() && a[0] != u'-' && OpenFileInNewFrame(a)) ++opened;
  return opened;
}
