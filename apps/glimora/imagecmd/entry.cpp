/*
 * Runs the image operations that replace or recolour the view's image and ties them to their menu
 * commands. Each operation checks the slot, gets its parameters, calls the engine and records an
 * undo step only after success. Entry wraps an operation as a command: it begins the edit, runs
 * the operation, and refreshes the view and marks the image edited only when the result is 1. A
 * matching update handler enables the command under the same conditions on depth.
 */
#include "imagecmd/entry.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "imagecmd/adjust_dialogs.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/texts.h"
#include "imagecmd/imagecmd_module.h"
#include "imagecmd/small_dialogs.h"
#include "imageops/engine.h"
#include "imageops/quantize.h"
#include "shell/undo.h"
#include "view/scope_view.h"

namespace imagecmd {

using namespace icids;

namespace {

// Pushes the view's image as it is at the time of the call, so callers must record after the
// engine has changed it. Without a view nothing is recorded.
void Record(CScopeView* view, WStringView text) {
  if (view) UndoHistory::Instance().Push(view->m_hWnd, text, view->Image());
}

std::function<void()> Repaint(CScopeView* view) {
  // The callback holds the plain view pointer, so the view must outlive whatever keeps the
  // callback.
  return [view] {
    if (view) view->OnImageChanged(0);
  };
}

}  // namespace

WString QuarterTurnText(int angle) {
  return Format(u"%s: %d%s", i18n_string("ids_rotate"), angle, i18n_string("ids_anglesym1"));
}

int QuantizeColorsWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  CClrQuantDlg dlg(view ? view->window() : nullptr);
  dlg.Bits = DibHeader(*slot)->biBitCount;
  if (dlg.DoModal() != IDOK) return 0;
  const int bits = dlg.Bits;
  // A high-bit image is first converted to a 24-bit copy, which is reduced further only when
  // another depth was chosen. The slot keeps the original until both steps succeed, so a failure
  // frees just the copy.
  if (DibIsHighBitRgb(*slot)) {
    void* copy = DibConvert48To24(*slot);
    if (!copy) return 0;
    if (bits != 24 && DibColorQuantize(&copy, bits) != 1) {
      std::free(copy);
      return 0;
    }
    // The old image is freed only now, and the slot takes ownership of the copy.
    std::free(*slot);
    *slot = copy;
  } else if (DibColorQuantize(slot, bits) != 1) {
    return 0;
  }
  Record(view, FormatText("ids_pdcolorquantize", {Format(u"%d", bits)}));
  return 1;
}

int RotateImageWithUndo(void** slot, CScopeView* view, int angle) {
  if (!slot || !*slot) return 0;
  // Quarter turns skip the dialog and pass quality 3, a value the dialog path does not accept.
  if (angle == 90 || angle == 180 || angle == 270) {
    if (DibRotate(slot, static_cast<float>(angle), 3) != 1) return 0;
    Record(view, QuarterTurnText(angle));
    return 1;
  }
  CRotateDlg dlg(view ? view->window() : nullptr);
  dlg.Direction = 1;
  dlg.Quality = RotateQuality();
  if (dlg.DoModal() != IDOK || dlg.Quality < 0 || dlg.Quality > 1) return 0;
  // Direction multiplies the angle to give the turn its sign: direction 1 and angle 12.5 pass 12.5
  // to the engine. The undo text names the direction in words and shows the angle without that
  // factor.
  if (DibRotate(slot, static_cast<float>(dlg.Direction) * dlg.Angle, dlg.Quality) != 1) return 0;
  Record(view, Format(u"%s: %.2f%s", i18n_string(dlg.Direction == 1 ? "ids_pdrotatecw" : "ids_pdrotateccw"),
                      static_cast<double>(dlg.Angle), i18n_string("ids_anglesym1")));
  return 1;
}

int ResizeImageWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  const BITMAPINFOHEADER* h = DibHeader(*slot);
  CScaleDlg dlg(h->biWidth, h->biHeight, h->biBitCount, view ? view->window() : nullptr);
  dlg.Method = ScaleMethod();
  if (dlg.DoModal() != IDOK || dlg.Method < 0 || dlg.Method > 1) return 0;
  // The new size is copied from the dialog's model. The header pointer h belongs to the old image
  // and must not be used once DibResize has been given the slot.
  const int w = dlg.model.width, ht = dlg.model.height;
  // The dialog counts methods from 0 and the engine call takes them from 1, so 0 and 1 become 1
  // and 2.
  if (DibResize(slot, w, ht, dlg.Method + 1) != 1) return 0;
  Record(view, Format(u"%s: %d %s %d", i18n_string("ids_pdimagescale"), w, i18n_string("ids_mul"), ht));
  return 1;
}

int PseudoColorWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  // The dialog receives the slot itself and a repaint callback, so it can work on the image and
  // refresh the view while it is open.
  CPseudoColorDlg dlg(slot, Repaint(view), view ? view->window() : nullptr);
  if (dlg.DoModal() != IDOK) return 0;
  if (view) view->OnImageChanged(0);
  Record(view, i18n_string("ids_pdpseudocolor"));
  return 1;
}

int CropImageWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot || !view || !view->selection) return 0;
  const QRectF s = view->selection->normalized();
  // Edges from 10.2 to 20.6 become left 10 and right 21 - 1 = 20, since the right and bottom
  // pixels belong to the crop.
  RECT r{static_cast<LONG>(s.left() + 0.5), static_cast<LONG>(s.top() + 0.5), static_cast<LONG>(s.right() + 0.5) - 1,
         static_cast<LONG>(s.bottom() + 0.5) - 1};
  // A selection that rounds to no pixels ends here: edges 10.1 and 10.3 give left 10 and right 9.
  if (r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top) return 0;
  if (DibCrop(slot, r) != 1) return 0;
  // The selection was in the old image's coordinates, so it is dropped once the crop has
  // succeeded.
  view->selection.reset();
  Record(view, i18n_string("ids_pdcrop"));
  return 1;
}

namespace {

using ViewFn = std::function<void(CScopeView&)>;
using UpdateFn = std::function<void(CScopeView&, CCmdUI&)>;

void Add(UINT id, ViewFn run, UpdateFn update) {
  CScopeView::Map().Command(id, std::move(run)).Update(id, std::move(update));
}

// With refuseDeep set, a high-bit RGB image counts as not editable.
bool Editable(CScopeView& v, bool refuseDeep) { return v.CanEditImage() && !(refuseDeep && v.IsHighBitRgb()); }

// A command over an entry operation: the view's check, then after a change its refresh.
ViewFn Entry(bool refuseDeep, int changeFlags, std::function<int(void**, CScopeView*)> op) {
  // Captures by copy, because the returned function runs long after this call has ended. Change
  // flags of 0 skip the refresh here, for an operation that refreshes the view itself.
  return [=](CScopeView& v) {
    if (!BeginImageEdit(v, refuseDeep)) return;
    if (op(v.ImageSlot(), &v) != 1) return;
    if (changeFlags) v.OnImageChanged(changeFlags);
    v.MarkImageEdited(true);
  };
}

UpdateFn EnabledWhen(bool refuseDeep) {
  return [refuseDeep](CScopeView& v, CCmdUI& ui) { ui.Enable(Editable(v, refuseDeep)); };
}

}  // namespace

void RegisterEntryCommands() {
  // Colour reduction accepts high-bit images because it converts them itself; the other commands
  // here refuse them.
  Add(kCmdColorQuantize, Entry(false, 255, QuantizeColorsWithUndo), EnabledWhen(false));
  for (int angle : {90, 180, 270}) {
    const UINT id = angle == 90 ? kCmdRotate90 : angle == 180 ? kCmdRotate180 : kCmdRotate270;
    Add(id, Entry(true, 255, [angle](void** s, CScopeView* v) { return RotateImageWithUndo(s, v, angle); }), EnabledWhen(true));
  }
  // The 50 only has to differ from 90, 180 and 270 to reach the dialog; it is not used as an
  // angle.
  Add(kCmdRotateArbitrary, Entry(true, 255, [](void** s, CScopeView* v) { return RotateImageWithUndo(s, v, 50); }),
      EnabledWhen(true));
  Add(kCmdImageSize, Entry(true, 255, ResizeImageWithUndo), EnabledWhen(true));
  Add(kCmdCrop, Entry(true, 255, CropImageWithUndo),
      [](CScopeView& v, CCmdUI& ui) { ui.Enable(Editable(v, true) && v.selection && !v.selection->isEmpty()); });
  Add(kCmdPseudoColor, Entry(true, 0, PseudoColorWithUndo), [](CScopeView& v, CCmdUI& ui) {
    // Editable is tested first, so the header is read only for an image that can be edited. Pseudo
    // colour then needs at most 8 bits and an image without colour.
    ui.Enable(Editable(v, true) && DibHeader(v.Image())->biBitCount <= 8 && !DibIsColor(v.Image()));
  });
}

void RegisterEntryTemplates() { RegisterSmallDialogTemplates(); }

}  // namespace imagecmd
