#include "batch/batch_module.h"

#include <QFileInfo>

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
  if (!main->Pane(ids::kPaneFolders) || !main->Pane(ids::kPaneFolders)->isVisible()) main->ShowPane(ids::kPaneFolders);
  const QString folder = QFileInfo(WToQt(files.front())).absolutePath();
  if (CFoldersPane* pane = TheFoldersPane()) pane->SelectPath(browse::PathBytes(QtToW(folder)) + "/");
  ShowBrowseFrame();
  if (app.autoFoldersPane) main->PostMessage(ids::kMsgShowPane, ids::kPaneFolders, 0);
}

}  // namespace

bool BrowserJobEnabled(const CBrowseView& v) {
  const size_t selected = v.SelectedItems().size();
  return selected >= 2 || (selected == 0 && v.Items().size() >= 2);
}

std::vector<const void*> ThumbnailImages(const CThumbnailView& v, double* lastResolution) {
  std::vector<const void*> candidates;
  std::vector<double> resolutions;
  const bool any = v.GetSelectedCount() > 0;
  for (const auto& e : v.Entries())
    if ((!any || e->Selected()) && isStill(e->view) && e->view->HasImage()) {
      candidates.push_back(e->view->Image());
      resolutions.push_back(e->view->resolution());
    }
  std::vector<const void*> chosen = ChooseImages(candidates);
  if (lastResolution) {
    *lastResolution = 0;
    if (!any && !chosen.empty())
      for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i] == chosen.back()) *lastResolution = resolutions[i];
  }
  return chosen;
}

void RegisterBatchArea(CScopeApp& app) {
  CMainFrame::Map()
      .On(ids::kMsgStitchDone, &onJobDone)
      .On(ids::kMsgBrowseStitchDone, &onJobDone)
      .On(ids::kMsgBrowseHdrDone, &onJobDone);

  RegisterBrowseCommand(bids::kCmdHdr, {&BrowserJobEnabled, [](CBrowseView& v) { HdrFiles(browserFiles(v)); }});
  RegisterBrowseCommand(bids::kCmdStitch, {[](const CBrowseView& v) { return TheStitchSheet() && BrowserJobEnabled(v); },
                                           [](CBrowseView& v) {
                                             std::vector<WString> files = browserFiles(v);
                                             if (files.size() < 2) return;
                                             if (auto s = TheStitchSheet()()) StitchFiles(std::move(files), *s);
                                           }});

  RegisterThumbnailCommand(ids::kCmdHdr, {[](const CThumbnailView& v) { return ThumbnailImages(v).size() >= 2; },
                                          [](CThumbnailView& v) {
                                            double resolution = 0;
                                            const auto images = ThumbnailImages(v, &resolution);
                                            HdrImages(images, resolution);
                                          }});
  RegisterThumbnailCommand(ids::kCmdStitch,
                           {[](const CThumbnailView& v) { return TheStitchSheet() && ThumbnailImages(v).size() >= 2; },
                            [](CThumbnailView& v) {
                              const auto images = ThumbnailImages(v);
                              if (images.empty()) return;
                              if (auto s = TheStitchSheet()()) StitchImages(images, *s);
                            }});
  RegisterThumbnailCommand(vids::kCmdBrowseFolder,
                           {[](const CThumbnailView& v) { return v.GetSelectedCount() == 1 && !v.SelectedFiles().empty(); },
                            [&app](CThumbnailView& v) { browseContainingFolder(app, v); }});
}

}  // namespace batch
