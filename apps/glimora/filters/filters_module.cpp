/*
 * Joins the filters to the image view through two tables, one of dialog commands and one of
 * one-shot commands. Registration turns their rows into menu items and message-map entries, and
 * RunFilterCommand finds the row of an arriving command. Both kinds then go the same way: the
 * image is checked, the undo history gets its base, the filter runs, and only a success pushes an
 * undo step and marks the image as edited.
 */
#include "filters/filters_module.h"

#include <functional>
#include <memory>

#include "filters/filter_args.h"
#include "filters/filter_dialogs.h"
#include "filters/filter_library.h"
#include "filters/filters_ids.h"
#include "i18n/i18n.h"
#include "shell/ids.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace filters {

using namespace fids;

namespace {

struct DialogCommand {
  UINT id;
  const char16_t* menu;
  std::function<std::unique_ptr<CFilterDlg>(QWidget*)> make;
  const char* undoKey;  // null: the undo text is the filter's name, "BM3D"
  bool pending;         // the two denoising dialogs start with a preview pending
};

// The row order is also the order in the menu.
const std::vector<DialogCommand>& dialogCommands() {
  static const std::vector<DialogCommand> c = {
      {kCmdNlm, u"&Non Local Means...", [](QWidget* p) { return std::make_unique<CNlmDlg>(p); }, "ids_den", true},
      {kCmdBm3d, u"BM&3D...", [](QWidget* p) { return std::make_unique<CBm3dDlg>(p); }, nullptr, true},
      {kCmdBilateral, u"&Bilateral Filter...", [](QWidget* p) { return std::make_unique<CBfDlg>(p); }, "ids_den", false},
      {kCmdClahe, u"Histogram E&qualization...", [](QWidget* p) { return std::make_unique<CCLAHEDlg>(p); },
       "ids_pdhistogram", false},
      {kCmdUnsharp, u"&UnSharp Mask...", [](QWidget* p) { return std::make_unique<CUnsharpmaskDlg>(p); }, "ids_sharpen",
       false},
      {kCmdLlc, u"Local Color Co&rrection...", [](QWidget* p) { return std::make_unique<CLLCDlg>(p); }, "ids_llc", false},
      {kCmdEdgePreserving, u"Edge Preserving &Smooth...",
       [](QWidget* p) { return std::make_unique<CEdgePreservingSmoothDlg>(p); }, "ids_smooth", false},
      {kCmdDetailEnhance, u"&Detail Enhance...", [](QWidget* p) { return std::make_unique<CDetailEnhanceDlg>(p); },
       "ids_detailenhance", false},
  };
  return c;
}

struct OneShot {
  UINT id;
  const char16_t* menu;
  // A member of the interface, so the call reaches a test's substitute as well as the real
  // library.
  int (IFilterLibrary::*call)(void*);
  const char* undoKey;
};

const std::vector<OneShot>& oneShots() {
  static const std::vector<OneShot> c = {
      {kCmdAwf, u"&Adaptive Wiener Filter", &IFilterLibrary::Awf, "ids_den"},
      {kCmdLaplacian, u"&Laplacian Sharpen", &IFilterLibrary::LaplacianSharpen, "ids_sharpen"},
      {kCmdAmsr, u"&AMSR", &IFilterLibrary::Amsr, "ids_amsr"},
      {kCmdDeinterlace, u"Deinterl&ace", &IFilterLibrary::Deinterlace, "ids_deinterlace"},
  };
  return c;
}

// The command's check of the view and its image: false when the command ends here.
bool admitted(CScopeView& view, unsigned command) {
  // Asked again although the menu item is greyed by the same test, since a WM_COMMAND sent
  // directly does not pass through the menu.
  if (!view.CanEditImage()) return false;
  switch (AdmitImage(command, view.Image())) {
    case Admit::kTake:
      break;
    case Admit::kNothing:
      // Ends without a word: a 48-bit image under non-local means, for example, whereas a coloured
      // palette image there gets the message below.
      return false;
    case Admit::kUnsupported:
      AfxMessageBox(i18n_string("ids_unsupportformat"), MB_OK | MB_ICONINFORMATION);
      return false;
  }
  // The undo history's first state holds the image from before the command.
  UndoHistory::Instance().FillBase(view.m_hWnd, view.Image());
  return true;
}

void runDialog(CScopeView& view, const DialogCommand& c) {
  if (!admitted(view, c.id)) return;
  std::unique_ptr<CFilterDlg> dlg = c.make(view.window());
  // Both are set before DoModal, because the constructor gets only the parent and the first
  // preview needs the view.
  dlg->refresh = &RefreshViewImage;
  dlg->view = &view;
  // Only for the denoising dialogs: the local colour correction compares the same field with its
  // slider's position to decide whether to recompute.
  if (c.pending) dlg->state = 1;
  // After IDOK the view already holds the filtered image, so the Push below records the state
  // after the filter.
  if (dlg->DoModal() != IDOK) return;
  UndoHistory::Instance().Push(view.m_hWnd, c.undoKey ? WStringView(i18n_string(c.undoKey)) : WStringView(u"BM3D"),
                               view.Image(), 0);
  view.MarkImageEdited(true);
}

void runOneShot(CScopeView& view, const OneShot& c) {
  if (!admitted(view, c.id)) return;
  const auto call = c.call;
  // On a copy under the progress dialog: a failure or Cancel leaves the image as it was.
  if (!ApplyFilterToView(view, [call](void* dib) { return (FilterLibrary().*call)(dib); })) return;
  UndoHistory::Instance().Push(view.m_hWnd, i18n_string(c.undoKey), view.Image(), 0);
  view.MarkImageEdited(true);
}

// The pop-up "&Process" after "&Image" in the image window's menu.
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  // Works on a copy, as the registered template is const; registering the copy at the end puts the
  // pop-up in place.
  MenuTemplate t = *existing;
  for (const MenuItem& p : t.popups)
    if (p.text == u"&Process") return;
  std::vector<MenuItem> items;
  for (const DialogCommand& c : dialogCommands()) items.push_back({c.id, WString(c.menu), {}});
  items.push_back(MenuItem::Separator());
  for (const OneShot& c : oneShots()) items.push_back({c.id, WString(c.menu), {}});
  // With "&Image" at index 1 the pop-up goes in at 2; without it the search stops at end(), which
  // must not be advanced, and the pop-up goes last.
  auto at = t.popups.begin();
  while (at != t.popups.end() && at->text != u"&Image") ++at;
  t.popups.insert(at == t.popups.end() ? at : at + 1, MenuItem::Popup(u"&Process", std::move(items)));
  RegisterMenuTemplate(std::move(t));
}

}  // namespace

void RunFilterCommand(CScopeView& view, unsigned command) {
  for (const DialogCommand& c : dialogCommands())
    if (c.id == command) return runDialog(view, c);
  for (const OneShot& c : oneShots())
    if (c.id == command) return runOneShot(view, c);
}

void RegisterFilterArea() {
  // Guards only the map entries below, which belong to the view class and are added once;
  // templates and menu are handled on each call.
  static bool registered = false;
  RegisterFilterDialogTemplates();
  addMenu();
  if (registered) return;
  registered = true;
  auto& map = CScopeView::Map();
  // Looks only at whether the view can be edited; an image kind the filter does not take shows up
  // when the command runs.
  auto enable = std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) { ui.Enable(v.CanEditImage()); });
  for (const DialogCommand& c : dialogCommands()) {
    const UINT id = c.id;
    map.Command(id, std::function<void(CScopeView&)>([id](CScopeView& v) { RunFilterCommand(v, id); })).Update(id, enable);
  }
  for (const OneShot& c : oneShots()) {
    const UINT id = c.id;
    map.Command(id, std::function<void(CScopeView&)>([id](CScopeView& v) { RunFilterCommand(v, id); })).Update(id, enable);
  }
}

}  // namespace filters
