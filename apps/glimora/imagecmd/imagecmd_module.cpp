/*
 * Connects the image commands to the program: their menu entries, handlers, enabled states and
 * dialog templates. An edit carried out here runs in a bracket: BeginImageEdit, the operation on
 * the view's image slot, then EndImageEdit once it has succeeded. A refusal, cancel or failure
 * returns before the last step, so no undo step is pushed here. RunEntry and RunFilterSheet share
 * only the opening step and finish in their own way. Profile, divide and histogram stay outside
 * the bracket and ask only for an image.
 */
#include "imagecmd/imagecmd_module.h"

#include <functional>
#include <vector>

#include "i18n/i18n.h"
#include "imagecmd/adjust_dialogs.h"
#include "imagecmd/adjust_model.h"
#include "imagecmd/curve_dialog.h"
#include "imagecmd/divide_dialog.h"
#include "imagecmd/entry.h"
#include "imagecmd/filter_sheet.h"
#include "imagecmd/histogram_dialog.h"
#include "imagecmd/profile_dialog.h"
#include "imagecmd/range_dialogs.h"
#include "imagecmd/imagecmd_ids.h"
#include "imageops/tone.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace imagecmd {

using namespace icids;

// The undo history gets the image while it is still untouched, so this has to run before the
// operation. On false nothing has been handed over and the caller must leave the image alone.
bool BeginImageEdit(CScopeView& view, bool refuseDeep) {
  if (!view.CanEditImage()) return false;
  if (refuseDeep && view.IsHighBitRgb()) return false;
  UndoHistory::Instance().FillBase(view.m_hWnd, view.Image());
  return true;
}

// Call it only after the operation has changed the image, since Push is given the image as it is
// now. The view and its profile are told afterwards.
void EndImageEdit(CScopeView& view, WStringView undoText, int changeFlags) {
  UndoHistory::Instance().Push(view.m_hWnd, undoText, view.Image());
  view.OnImageChanged(changeFlags);
  view.MarkImageEdited(true);
  UpdateProfileFor(view);
}

namespace {

using ViewFn = std::function<void(CScopeView&)>;
using UpdateFn = std::function<void(CScopeView&, CCmdUI&)>;

std::function<void()> Repaint(CScopeView& view) {
  // Holds the view by reference, so the callback must not outlive it; here it goes to dialogs that
  // are local to the calling function.
  return [&view] { view.OnImageChanged(0); };
}

// ---- commands without a dialog ----

void OneShot(CScopeView& view, bool refuseDeep, const std::function<int(void**)>& op, WString text, int flags = 0) {
  if (!BeginImageEdit(view, refuseDeep)) return;
  // Operations report success with 1; on another result there is no undo step, no notice to the
  // view and no edited mark.
  if (op(view.ImageSlot()) != 1) return;
  EndImageEdit(view, text, flags);
}

void AutoStretch(CScopeView& view, bool contrast) {
  const ClipSettings s = ClipSettings::Load();
  // The settings are in ten-thousandths, and the high one counts down from the top: 50 and 50
  // become 0.005 and 0.995.
  const double low = (contrast ? s.lowContrast : s.lowLevel) / 10000.0;
  const double high = 1.0 - (contrast ? s.highContrast : s.highLevel) / 10000.0;
  OneShot(
      view, true,
      [&](void** slot) { return contrast ? DibAutoContrast(*slot, low, high) : DibAutoLevel(*slot, low, high); },
      i18n_string(contrast ? "ids_pdautocontrast" : "ids_pdautolevel"));
}

// ---- the adjustment dialogs ----

template <typename Dlg>
void Adjust(CScopeView& view) {
  if (!BeginImageEdit(view, true)) return;
  Dlg dlg(view.ImageSlot(), Repaint(view), view.window());
  // OK without a change counts like a cancel here: no undo step and no edited mark.
  if (dlg.DoModal() != IDOK || !dlg.Changed()) return;
  EndImageEdit(view, dlg.model().UndoText(), 0);
}

// A channel other than 2 or 3 falls back to red.
const char* ChannelKey(int channel) { return channel == 2 ? "ids_green" : channel == 3 ? "ids_blue" : "ids_red"; }

void ColorChannel(CScopeView& view, bool extract) {
  // Extracting refuses high-bit RGB images, filtering does not; the EnabledWhen arguments of the
  // two commands say the same and must stay in step.
  if (!BeginImageEdit(view, extract)) return;
  CColorDlg dlg(view.window());
  if (dlg.DoModal() != IDOK) return;
  const int channel = dlg.Channel;
  // Extracting gets the slot and so can put another image in it; filtering gets the image pointer
  // itself.
  const int done = extract ? DibExtractColor(view.ImageSlot(), channel) : DibFilterColor(*view.ImageSlot(), channel);
  if (done != 1) return;
  EndImageEdit(view, Format(u"%s: %s", i18n_string(extract ? "ids_pdextractcolor" : "ids_pdfiltercolor"),
                            i18n_string(ChannelKey(channel))), extract ? 255 : 0);
}

// The filter sheet from the page last shown; the view is marked edited when OK applied or steps remain.
void RunFilterSheet(CScopeView& view) {
  if (!BeginImageEdit(view, true)) return;
  CFilterSheet sheet(view.ImageSlot(), Repaint(view), &view, view.window());
  const INT_PTR result = sheet.Run();
  if (result == IDOK || sheet.AppliedSteps() > 0) view.MarkImageEdited(true);
}

// An entry operation that records its own undo step; the view follows when it changed the image.
void RunEntry(CScopeView& view, int (*op)(void**, CScopeView*), int changeFlags) {
  if (!BeginImageEdit(view, true)) return;
  if (op(view.ImageSlot(), &view) != 1) return;
  // Flags of 0 mean no notice at all here, as for range and curve, whereas EndImageEdit passes its
  // 0 on to the view.
  if (changeFlags) view.OnImageChanged(changeFlags);
  view.MarkImageEdited(true);
  UpdateProfileFor(view);
}

// ---- the menu ----

struct Entry {
  UINT id;
  const char16_t* text;
};

MenuItem Item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

// The image window's menu: geometry in "&Image", colour and tone in "&Adjust" after it, the analyses at its
// end.
void AddMenus() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  // Changes go into a copy, which is registered as a whole at the end; an early return leaves the
  // existing menu as it was.
  MenuTemplate t = *existing;
  // An "&Adjust" popup shows that the entries are already in, which makes repeated calls harmless.
  for (const MenuItem& p : t.popups)
    if (p.text == u"&Adjust") return;
  auto image = t.popups.begin();
  while (image != t.popups.end() && image->text != u"&Image") ++image;
  if (image == t.popups.end()) return;
  std::vector<MenuItem> geometry = {
      MenuItem::Popup(u"&Rotate", {Item(kCmdRotate90, u"&90(CW)"), Item(kCmdRotate180, u"&180(CW)"),
                                   Item(kCmdRotate270, u"&270(CW)"), Item(kCmdRotateArbitrary, u"&Arbitary...")}),
      Item(kCmdCrop, u"&Crop"), Item(kCmdImageSize, u"&Image Size..."), Item(kCmdDivide, u"&Divide..."),
      MenuItem::Separator()};
  // After the two flips and their separator.
  auto& items = image->children;
  // Looks for the first item with id 0. With two flips and a separator it stops at 2 and the
  // entries go in at 3; if there is no such item, std::min brings the position back to the end of
  // the list.
  size_t at = 0;
  while (at < items.size() && items[at].id != 0) ++at;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, items.size())), geometry.begin(), geometry.end());
  MenuItem adjust = MenuItem::Popup(
      u"&Adjust",
      {Item(kCmdGrayScale, u"&Gray Scale"), Item(kCmdInvert, u"&Invert"), MenuItem::Separator(),
       Item(kCmdAutoLevel, u"Auto &Level"), Item(kCmdAutoContrast, u"Auto Contras&t"),
       Item(ids::kCmdAutoCorrection, u"&Auto Correction..."), MenuItem::Separator(),
       Item(kCmdBrightnessContrast, u"Brightness/Contr&ast..."), Item(kCmdColor, u"C&olor..."),
       Item(kCmdHms, u"&HMS..."), Item(kCmdGamma, u"&Gamma..."), Item(kCmdCurve, u"C&urve..."),
       Item(kCmdRange, u"&Range..."), Item(kCmdBinary, u"&Binary..."), MenuItem::Separator(),
       Item(kCmdFilterColor, u"&Filter Color..."), Item(kCmdExtractColor, u"&Extract Color..."),
       Item(kCmdPseudoColor, u"&Pseudo Color..."), Item(kCmdColorQuantize, u"Color &Quantize..."),
       MenuItem::Separator(), Item(kCmdFilter, u"F&ilter..."), MenuItem::Separator(),
       Item(kCmdHistogram, u"&Histogram..."), Item(kCmdProfile, u"Profi&le...")});
  // This insert can invalidate image and items, so the geometry entries had to go in before it.
  t.popups.insert(image + 1, std::move(adjust));
  RegisterMenuTemplate(std::move(t));
}

// ---- the view's map ----

bool Editable(CScopeView& v, bool refuseDeep) { return v.CanEditImage() && !(refuseDeep && v.IsHighBitRgb()); }

void Add(UINT id, ViewFn run, UpdateFn update) {
  // Goes into the map of the class, so one registration serves the views together; handler and
  // enabled state share the id.
  CScopeView::Map().Command(id, std::move(run)).Update(id, std::move(update));
}

UpdateFn EnabledWhen(bool refuseDeep) {
  // The flag is copied into the closure, which outlives this call. Editable repeats the tests of
  // BeginImageEdit without touching the undo history, so a command should get the same flag here
  // as in its handler.
  return [refuseDeep](CScopeView& v, CCmdUI& ui) { ui.Enable(Editable(v, refuseDeep)); };
}

void RegisterCommands() {
  Add(kCmdGrayScale,
      [](CScopeView& v) { OneShot(v, true, [](void** s) { return DibToGrey(s); }, i18n_string("ids_pdgray"), 255); },
      [](CScopeView& v, CCmdUI& ui) { ui.Enable(Editable(v, true) && DibIsColor(v.Image())); });
  // Inverting takes high-bit RGB images as well, hence false in both places.
  Add(kCmdInvert, [](CScopeView& v) { OneShot(v, false, [](void** s) { return DibInvert(*s); }, i18n_string("ids_pdinvert")); },
      EnabledWhen(false));
  Add(kCmdAutoLevel, [](CScopeView& v) { AutoStretch(v, false); }, EnabledWhen(true));
  Add(kCmdAutoContrast, [](CScopeView& v) { AutoStretch(v, true); }, EnabledWhen(true));
  Add(kCmdBrightnessContrast, [](CScopeView& v) { Adjust<CAdjustBCDlg>(v); }, EnabledWhen(true));
  Add(kCmdColor, [](CScopeView& v) { Adjust<CAdjustColorDlg>(v); }, EnabledWhen(true));
  Add(kCmdGamma, [](CScopeView& v) { Adjust<CAdjustGammaDlg>(v); }, EnabledWhen(true));
  Add(kCmdHms, [](CScopeView& v) { Adjust<CAdjustHmsDlg>(v); }, EnabledWhen(true));
  Add(kCmdFilterColor, [](CScopeView& v) { ColorChannel(v, false); }, EnabledWhen(false));
  Add(kCmdExtractColor, [](CScopeView& v) { ColorChannel(v, true); }, EnabledWhen(true));
  Add(kCmdFilter, RunFilterSheet, EnabledWhen(true));
  // Showing the profile is no edit, so an image is enough; the check mark follows whether the
  // profile window is visible.
  Add(kCmdProfile, [](CScopeView& v) { ShowProfileFor(v); }, [](CScopeView& v, CCmdUI& ui) {
    ui.Enable(v.HasImage());
    ui.SetCheck(ProfileDialog() && ProfileDialog()->isVisible() ? 1 : 0);
  });
  Add(kCmdDivide, [](CScopeView& v) { if (v.HasImage()) DivideImage(v); }, [](CScopeView& v, CCmdUI& ui) { ui.Enable(v.HasImage()); });
  // Range, curve and binary record their own undo step, so they go through RunEntry; OneShot or
  // Adjust would push a second one.
  Add(kCmdRange, [](CScopeView& v) { RunEntry(v, AdjustRangeWithUndo, 0); }, EnabledWhen(true));
  Add(kCmdCurve, [](CScopeView& v) { RunEntry(v, AdjustCurveWithUndo, 0); }, EnabledWhen(true));
  Add(kCmdBinary, [](CScopeView& v) { RunEntry(v, BinarizeImageWithUndo, 255); }, EnabledWhen(true));
  // Reads the image in place and opens no edit, so it works for images that cannot be edited too.
  Add(kCmdHistogram, [](CScopeView& v) { if (v.HasImage()) ShowHistogramDialog(v.Image(), v.window()); },
      [](CScopeView& v, CCmdUI& ui) { ui.Enable(v.HasImage()); });
  RegisterEntryCommands();
  // Sits on the main frame's map rather than the view's, so it needs no image and is enabled at
  // all times.
  CMainFrame::Map().Command(ids::kCmdAutoCorrection, std::function<void(CMainFrame&)>([](CMainFrame& f) {
                              CAutoClippingDlg dlg(&f);
                              dlg.DoModal();
                            }));
  CMainFrame::Map().Update(ids::kCmdAutoCorrection,
                           std::function<void(CMainFrame&, CCmdUI&)>([](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); }));
}

}  // namespace

void RegisterImageCommands(CScopeApp&) {
  static bool registered = false;
  // Runs on every call, before the guard, because it finds out for itself whether the menu is
  // done; the templates and commands below are registered once.
  AddMenus();
  if (registered) return;
  registered = true;
  RegisterAdjustDialogTemplates();
  RegisterEntryTemplates();
  RegisterHistogramTemplate();
  RegisterFilterSheetTemplates();
  RegisterRangeTemplates();
  RegisterDivideTemplate();
  RegisterCurveTemplate();
  RegisterProfileTemplates();
  RegisterCommands();
}

}  // namespace imagecmd
