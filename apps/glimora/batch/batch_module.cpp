/*
 * Connects the file browser and the thumbnail view to the HDR, stitching, focus-stacking and
 * colour-composite jobs. RegisterBatchArea pairs each command with a test that enables it and an
 * action that runs it. Browser actions mostly hand over file names, while thumbnail actions hand
 * over images or views already open, filtered by ThumbnailViews. The browser's composite is the
 * exception: it first turns its files into open views. The two browser job-done messages return to
 * the main frame and meet in one handler, which takes the job from the payload and finishes it.
 */
#include "batch/batch_module.h"

#include <QFileInfo>

#include <algorithm>

#include "compose/composite.h"
#include "compose/compose_module.h"
#include "compose/edf_sheet.h"
#include "compose/stitch_sheet.h"

#include "browser/browse_view.h"
#include "browser/folders_pane.h"
#include "browser/items.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "i18n/i18n.h"
#include "widgets/msgbox.h"
#include "widgets/mdi.h"
#include "widgets/propsheet.h"

namespace batch {

namespace {

bool isStill(const CScopeView* v) {
  return v && (v->kind == CScopeView::kImage || v->kind == CScopeView::kStitch || v->kind == CScopeView::kEdf);
}

std::vector<WString> browserFiles(const CBrowseView& v) {
  std::vector<WString> out;
  for (const std::string& f : v.JobFiles()) out.push_back(browse::DisplayText(f));
  return out;
}

// Serves both done messages, since the payload carries the job itself and the message parameters
// are not needed. When there is no payload to take, the message is simply swallowed.
LRESULT onJobDone(CMainFrame&, WPARAM, LPARAM) {
  if (auto job = TakePayload<JobPtr>()) FinishJob(*job);
  return 0;
}

// The first selected still, file-backed entry with a path: its folder in the folders pane and the browser.
void browseContainingFolder(CScopeApp& app, const CThumbnailView& v) {
  const auto files = v.SelectedFiles();
  if (files.empty()) return;
  CMainFrame* main = app.MainFrame();
  if (!main) return;
  // The pane is brought up before TheFoldersPane() is asked for it, so the selection below has a
  // visible pane to land in.
  if (!main->Pane(ids::kPaneFolders) || !main->Pane(ids::kPaneFolders)->isVisible()) main->ShowPane(ids::kPaneFolders);
  const QString folder = QFileInfo(WToQt(files.front())).absolutePath();
  if (CFoldersPane* pane = TheFoldersPane()) pane->SelectPath(browse::PathBytes(QtToW(folder)) + "/");
  ShowBrowseFrame();
  // Posted rather than sent, so the main frame handles it after this command has returned.
  if (app.autoFoldersPane) main->PostMessage(ids::kMsgShowPane, ids::kPaneFolders, 0);
}

// An item that can be a channel: its thumbnails done, an 8-bit grey image or 24 to 48 bits.
bool compositeItem(const browse::BrowseItem& i) {
  // An 8-bit image needs the grey flag, so one without it is refused. The other depths are three
  // channels of 8, 10, 12, 14 or 16 bits; 32 bits is not among them.
  const int bits = i.thumbs.imageBitCount;
  return i.Done() && ((bits == 8 && (i.thumbs.imageFlags & browse::kImageGrey8)) || bits == 24 || bits == 30 ||
                      bits == 36 || bits == 42 || bits == 48);
}

// The open image view of a file (case-insensitive), brought to the front.
CScopeView* openViewOf(const WString& file) {
  // Has a side effect: the match's frame is activated even though the caller may just want the
  // pointer. The first match wins, and null means the caller has to open the file itself.
  for (CWnd* w : OpenImageViews()) {
    auto* v = dynamic_cast<CScopeView*>(w);
    if (v && EqualsNoCase(v->path, file)) {
      if (CMDIChildWnd* f = v->ParentFrame()) f->MDIActivate();
      return v;
    }
  }
  return nullptr;
}

}  // namespace

// Needs a selection, no still composite window open, and the same width and height in every item
// as in the first. The sizes come from the thumbnail records, so BrowserComposite compares the
// loaded images again.
bool BrowserCompositeEnabled(const CBrowseView& v) {
  const auto items = v.SelectedItems();
  if (items.empty() || compose::StillCompositeWindow()) return false;
  const auto& first = items.front()->thumbs;
  return std::all_of(items.begin(), items.end(), [&](const browse::ItemPtr& i) {
    return compositeItem(*i) && i->thumbs.imageWidth == first.imageWidth && i->thumbs.imageHeight == first.imageHeight;
  });
}

void BrowserComposite(CScopeApp& app, const CBrowseView& v) {
  if (!BrowserCompositeEnabled(v)) return;
  // Each selected file in a window of its own (an open one is used again), noted with its selection order.
  std::vector<std::pair<int32_t, CScopeView*>> noted;
  for (const browse::ItemPtr& i : v.SelectedItems()) {
    const WString file = browse::DisplayText(i->File());
    // Leaving here or at the failures below abandons the whole composite, but windows opened for
    // earlier items stay open.
    if (file.empty()) return;
    CScopeView* view = openViewOf(file);
    if (!view) {
      if (!QFileInfo::exists(WToQt(file))) {
        AfxMessageBox(Format(u"%s\n%s", i18n_string("ids_filenofound"), file), MB_OK | MB_ICONINFORMATION);
        return;
      }
      view = OpenFileInNewFrame(file);
      if (!view) return;
    }
    noted.emplace_back(i->selectionOrder, view);
  }
  // Only the order number is compared, as pointers have no useful order; items with equal numbers
  // keep the sequence of SelectedItems(). Orders 3, 1, 2 put the second item first and the first
  // item last.
  std::stable_sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CScopeView*> views;
  for (const auto& [order, view] : noted) {
    const void* img = view->Image();
    if (!compose::IsCompositeSource(img)) continue;
    // The first accepted view sets the size, and a view that differs is skipped without ending the
    // job. Loaded as 1600 x 1200, 1600 x 1200 and 800 x 600, the first two go on.
    if (!views.empty() && (DibHeader(img)->biWidth != DibHeader(views.front()->Image())->biWidth ||
                           DibHeader(img)->biHeight != DibHeader(views.front()->Image())->biHeight))
      continue;
    views.push_back(view);
  }
  if (!views.empty()) compose::OpenStillComposite(app, views);
}

// With nothing selected the whole list counts, so two listed items are enough. Exactly one
// selected item disables the command, however long the list is.
bool BrowserJobEnabled(const CBrowseView& v) {
  const size_t selected = v.SelectedItems().size();
  return selected >= 2 || (selected == 0 && v.Items().size() >= 2);
}

// Takes the selected entries, or every entry when none is selected, and keeps stills that have an
// image. ChooseImages works on bare image pointers, so its choice is mapped back to views by
// pointer; the result follows the entry order, not the order ChooseImages returned.
std::vector<CScopeView*> ThumbnailViews(const CThumbnailView& v) {
  std::vector<CScopeView*> candidates;
  const bool any = v.GetSelectedCount() > 0;
  for (const auto& e : v.Entries())
    if ((!any || e->Selected()) && isStill(e->view) && e->view->HasImage()) candidates.push_back(e->view);
  std::vector<const void*> images;
  for (CScopeView* c : candidates) images.push_back(c->Image());
  const std::vector<const void*> chosen = ChooseImages(images);
  std::vector<CScopeView*> out;
  for (CScopeView* c : candidates)
    if (std::find(chosen.begin(), chosen.end(), c->Image()) != chosen.end()) out.push_back(c);
  return out;
}

// The pointers are borrowed from the open views and must not be used after those views drop their
// images. The resolution is the last view's only when nothing is selected; with a selection it is
// set to 0.
std::vector<const void*> ThumbnailImages(const CThumbnailView& v, double* lastResolution) {
  const std::vector<CScopeView*> views = ThumbnailViews(v);
  std::vector<const void*> out;
  for (CScopeView* c : views) out.push_back(c->Image());
  if (lastResolution) *lastResolution = v.GetSelectedCount() == 0 && !views.empty() ? views.back()->resolution() : 0;
  return out;
}

bool BrowserEdfEnabled(const CBrowseView& v) {
  const auto selected = v.SelectedItems();
  const auto& involved = selected.empty() ? v.Items() : selected;
  if (involved.size() < 2 || selected.size() == 1) return false;
  // A single item of another depth disables the command, unlike the thumbnail version, which asks
  // for just two 24-bit images among the rest.
  return std::all_of(involved.begin(), involved.end(), [](const browse::ItemPtr& i) { return i->thumbs.imageBitCount == 24; });
}

// Several actions capture app by reference, so it has to outlive the registered commands.
void RegisterBatchArea(CScopeApp& app) {
  CMainFrame::Map().On(ids::kMsgBrowseStitchDone, &onJobDone).On(ids::kMsgBrowseHdrDone, &onJobDone);

  RegisterBrowseCommand(bids::kCmdHdr, {&BrowserJobEnabled, [](CBrowseView& v) { HdrFiles(browserFiles(v)); }});
  // The file job with the options of the stitching wizard's two option pages.
  RegisterBrowseCommand(bids::kCmdStitch, {&BrowserJobEnabled, [&app](CBrowseView& v) {
                                             std::vector<WString> files = browserFiles(v);
                                             // Counted again because the enabling test counts list
                                             // items, while the job runs on what JobFiles()
                                             // yields.
                                             if (files.size() < 2) return;
                                             compose::CStitchPropertySheet sheet(app, std::nullopt, app.MainFrame());
                                             // Any result other than Finish drops the file list
                                             // and starts nothing.
                                             if (sheet.DoModal() != ID_WIZFINISH) return;
                                             StitchFiles(std::move(files), sheet.options);
                                           }});
  RegisterBrowseCommand(bids::kCmdEdf, {&BrowserEdfEnabled, [&app](CBrowseView& v) {
                                          compose::RunEdfSheetOnFiles(app, browserFiles(v));
                                        }});
  RegisterBrowseCommand(bids::kCmdColorComposite,
                        {&BrowserCompositeEnabled, [&app](CBrowseView& v) { BrowserComposite(app, v); }});

  RegisterThumbnailCommand(ids::kCmdHdr, {[](const CThumbnailView& v) { return ThumbnailImages(v).size() >= 2; },
                                          [](CThumbnailView& v) {
                                            double resolution = 0;
                                            const auto images = ThumbnailImages(v, &resolution);
                                            HdrImages(images, resolution);
                                          }});
  RegisterThumbnailCommand(ids::kCmdStitch, {[](const CThumbnailView& v) { return ThumbnailViews(v).size() >= 2; },
                                             [&app](CThumbnailView& v) { compose::RunStitchSheetOnImages(app, ThumbnailViews(v)); }});
  RegisterThumbnailCommand(ids::kCmdEdf, {[](const CThumbnailView& v) {
                                            const auto images = ThumbnailImages(v);
                                            // Other depths do not count towards the two but do not
                                            // block the command either; the action passes on the
                                            // full set from ThumbnailViews.
                                            return std::count_if(images.begin(), images.end(), [](const void* d) {
                                                     return DibHeader(d)->biBitCount == 24;
                                                   }) >= 2;
                                          },
                                          [&app](CThumbnailView& v) {
                                            compose::RunEdfSheet(app, compose::EdfMode::kThumbnails, ThumbnailViews(v));
                                          }});
  RegisterThumbnailCommand(vids::kCmdBrowseFolder,
                           {[](const CThumbnailView& v) { return v.GetSelectedCount() == 1 && !v.SelectedFiles().empty(); },
                            [&app](CThumbnailView& v) { browseContainingFolder(app, v); }});
}

}  // namespace batch
