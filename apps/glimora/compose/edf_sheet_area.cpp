/*
 * Connects the composition tools to the application: it registers their templates, adds their
 * commands to the image window's menu and maps the commands and result messages to handlers. A
 * command collects the open still images with OpenStillViews and passes them to its tool. Finished
 * images come back as a message payload to the main window, where openResult opens them in a new
 * image frame.
 */
#include "compose/edf_sheet_area.h"

#include "compose/edf_sheet.h"
#include "compose/hdr_dialog.h"
#include "compose/live_view_common.h"
#include "compose/page_layout.h"
#include "compose/stack_dialog.h"
#include "compose/stitch_sheet.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace compose {

// The pointers are borrowed from the open windows and valid only while those stay open. Views
// without an image and views of other kinds are left out.
std::vector<CScopeView*> OpenStillViews(CScopeApp& app) {
  std::vector<CScopeView*> out;
  CMainFrame* main = app.MainFrame();
  if (!main) return out;
  for (CMDIChildWnd* c : main->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView()))
      if (v->HasImage() && (v->kind == CScopeView::kImage || v->kind == CScopeView::kStitch || v->kind == CScopeView::kEdf))
        out.push_back(v);
  return out;
}

namespace {

bool liveActive(CScopeApp& app) {
  CMainFrame* f = app.MainFrame();
  // The null test on liveFrame matters: with no child window active, a null active window would
  // otherwise equal a null liveFrame and count as live.
  return f && ((f->liveFrame && f->MDIGetActive() == f->liveFrame) || f->liveEdfView);
}

// A finished image sent to the main window (payload: the packed DIB, lParam: the focus flag).
LRESULT openResult(CMainFrame&, WPARAM, LPARAM focusFlag) {
  // The payload is taken before any test, so this function owns the image and frees it even when
  // no window is opened.
  std::unique_ptr<PackedDib> dib = TakePayload<PackedDib>();
  CScopeApp* app = theApp();
  if (!dib || !*dib || !app) return 0;
  NewImageArgs args;
  args.focusFlag = static_cast<uint8_t>(focusFlag);
  app->NewImageFrame(std::move(*dib), std::move(args));
  return 0;
}

// The composition commands at the head of the image window's "&Process" pop-up.
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(::ids::kResImageFrame);
  if (!existing) return;
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Process") continue;
    // The mosaic entry marks a menu that was already extended, so calling this again adds no
    // duplicates.
    for (const MenuItem& i : p.children)
      if (i.id == ::ids::kCmdMosaic) return;
    const std::vector<MenuItem> ours = {{::ids::kCmdEdf, u"ED&F...", {}},
                                        {::ids::kCmdStitch, u"S&titch...", {}},
                                        {::ids::kCmdHdr, u"&High Dynamic Range (HDR)...", {}},
                                        {::ids::kCmdImageStacking, u"Image &Stacking...", {}},
                                        {::ids::kCmdMosaic, u"M&osaic...", {}},
                                        MenuItem::Separator()};
    p.children.insert(p.children.begin(), ours.begin(), ours.end());
    RegisterMenuTemplate(std::move(t));
    // Must leave the loop here, because t, whose pop-ups it walks, has just been moved away.
    return;
  }
}

}  // namespace

void RegisterSheetCommands(CScopeApp& app) {
  RegisterEdfSheetResources();
  RegisterPageLayoutResources();
  RegisterStitchSheetResources();
  RegisterHdrResources();
  RegisterStackResources();
  addMenu();
  static bool mapped = false;
  // Templates and menu are registered on every call, but the message maps are shared by the class,
  // so their handlers are added once per process.
  if (mapped) return;
  mapped = true;
  (void)app;
  CMainFrame::Map()
      .On(::ids::kMsgEdfResult, std::function<LRESULT(CMainFrame&, WPARAM, LPARAM)>(openResult))
      .On(::ids::kMsgPageDib, std::function<LRESULT(CMainFrame&, WPARAM, LPARAM)>(openResult))
      .Command(::ids::kCmdImageStacking, std::function<void(CMainFrame&)>([](CMainFrame&) {
        if (CScopeApp* a = theApp()) RunImageStacking(*a);
      }));
  CScopeApp::Map().Command(::ids::kCmdStitch, std::function<void(CScopeApp&)>([](CScopeApp& a) {
    // Live stitching answers this command while the live video is active.
    if (LiveModeCommand(a, ::ids::kCmdStitch) || liveActive(a)) return;
    RunStitchSheet(a, OpenStillViews(a));
  }));
  CScopeApp::Map().Command(::ids::kCmdHdr, std::function<void(CScopeApp&)>([](CScopeApp& a) { RunHdr(a, OpenStillViews(a)); }));
  CScopeApp::Map().Command(::ids::kCmdMosaic, std::function<void(CScopeApp&)>([](CScopeApp& a) { RunPageLayout(a, OpenStillViews(a)); }));
  CScopeApp::Map().Command(::ids::kCmdEdf, std::function<void(CScopeApp&)>([](CScopeApp& a) {
    // Live focus stacking answers this command while the live video is active; that is not this sheet's.
    if (LiveModeCommand(a, ::ids::kCmdEdf) || liveActive(a)) return;
    std::vector<CScopeView*> views;
    // RunEdfSheet skips its own frame check for open images, so other bit depths are dropped here.
    // If fewer than two views remain, it returns without opening the wizard.
    for (CScopeView* v : OpenStillViews(a))
      if (DibHeader(v->Image())->biBitCount == 24) views.push_back(v);
    RunEdfSheet(a, EdfMode::kOpenImages, views);
  }));
}

}  // namespace compose
