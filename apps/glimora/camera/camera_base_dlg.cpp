/*
 * Connects a dialog to the pane's open-camera state and keeps hand-placed controls in place when
 * the width changes. The constructor takes pointers into that state, so the pane must outlive the
 * dialog. Anchors are added first, InitPanel remembers their rectangles, and Relayout computes
 * from those, so rounding never adds up.
 */
#include "camera/camera_base_dlg.h"

#include <QLayout>

#include "camera/camera_pane.h"

RECT AnchoredRect(uint32_t anchor, const RECT& r, int fromWidth, int toWidth) {
  const int d = toWidth - fromWidth;
  const int w = r.right - r.left;
  RECT out = r;
  // The first matching kind wins. Going from 200 to 260 wide, a stretched right edge at 190 moves
  // to 250.
  if (anchor & kAnchorStretch) {
    out.right = r.right + d;
  } else if (anchor & (kAnchorRight | kAnchorMoveRight)) {
    out.left = r.left + d;
    out.right = out.left + w;
  } else if (anchor & kAnchorCentre) {
    out.left = r.left + d / 2;
    out.right = out.left + w;
  } else if (anchor & kAnchorLeftHalf) {
    // Its margins to the dialog's edge and to the middle kept.
    const int margin = r.left, gap = fromWidth / 2 - r.right;
    // From 200 to 260 wide, a control at 10 to 95 has a gap of 5 to the middle and now ends at 130
    // - 5 = 125.
    out.left = margin;
    out.right = toWidth / 2 - gap;
  } else if (anchor & kAnchorRightHalf) {
    const int gap = r.left - fromWidth / 2, margin = fromWidth - r.right;
    out.left = toWidth / 2 + gap;
    out.right = toWidth - margin;
  }
  // A dialog narrower than the margins gives an empty rectangle, never a negative width.
  if (out.right < out.left) out.right = out.left;
  return out;
}

CCameraBaseDlg::CCameraBaseDlg(int templateId, CCameraPane& p)
    : CDialog(templateId, nullptr),
      kind(&p.State().kind),
      capture(&p.State().capture),
      camera(&p.State().camera),
      lockMask(p.LockMask()),
      colour(&p.State().colour),
      netDevice(&p.State().netDevice),
      model(&p.State().model),
      familyFlags(&p.State().familyFlags),
      pane(p) {}

CCameraBaseDlg::~CCameraBaseDlg() = default;

BOOL CCameraBaseDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CCameraBaseDlg::InitPanel() {
  Prepare();  // builds and translates under the template key
  rememberedWidth_ = width();
  for (Anchored& a : anchors_)
    if (QWidget* c = Control(a.id)) {
      const QRect g = c->geometry();
      // Adds the width because QRect::right() is one less than the edge.
      a.remembered = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
  OnCameraChanged();
}

void CCameraBaseDlg::Anchor(int controlId, uint32_t anchor) { anchors_.push_back({controlId, anchor, {}}); }

void CCameraBaseDlg::Relayout() {
  // Controls in a layout follow it; the anchors place only those laid out by hand.
  if (layout() || rememberedWidth_ <= 0) return;
  for (const Anchored& a : anchors_)
    if (QWidget* c = Control(a.id)) {
      const RECT r = AnchoredRect(a.anchor, a.remembered, rememberedWidth_, width());
      c->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}
