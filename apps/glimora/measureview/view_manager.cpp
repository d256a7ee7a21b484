/*
 * Connects the measurement objects to an image view or to the live video window. Input arrives in
 * image coordinates, is turned into client coordinates and goes through MeasureViewInput to the
 * tools, which change the layers held by CMeasureManager. Painting runs the other way: the draw
 * state is copied into the manager's view, the objects are recorded in a display list, and the
 * list is rendered to one transparent picture for the target. The current tool type is held both
 * by the view and by the tools, and OnInput brings the two together before and after each event.
 * RegisterMeasureArea installs the host, factories and hooks that all this depends on, so it has
 * to run before views are created.
 */
#include "measureview/view_manager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "image/dib.h"
#include "measure/msm.h"
#include "measure/meaobj.h"
#include "measureview/layer_dialogs.h"
#include "measureview/layer_pane.h"
#include "measureview/scalebar_dialogs.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/records.h"
#include "measure/scalebar.h"
#include "measure/services.h"
#include "measure/shape.h"
#include "measure/tools.h"
#include "platform/d2d.h"
#include "platform/gdi.h"
#include "safefile/safefile.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "widgets/filedlg.h"
#include "widgets/wnd.h"

namespace {

// Gives null for a null handle, for a handle without a CWnd and for a window of another class;
// SurfaceOf uses that null to go on to the plain window.
CScopeView* ViewOf(HWND h) {
  CWnd* w = h ? CWnd::FromHandle(h) : nullptr;
  return w ? dynamic_cast<CScopeView*>(w) : nullptr;
}

// The widget a window's objects are drawn on: an image view's viewport, or the window itself (the live video).
QWidget* SurfaceOf(HWND h) {
  // The image view is tested first, so its viewport is chosen even where the view itself would
  // pass the widget cast below.
  if (CScopeView* v = ViewOf(h)) return v->viewport();
  CWnd* w = h ? CWnd::FromHandle(h) : nullptr;
  return w ? dynamic_cast<QWidget*>(w) : nullptr;
}

// The view's keys arrive as Qt key codes; the tools take virtual keys.
UINT VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Tab: return VK_TAB;
    // Letters and digits have the same codes in both sets (A is 0x41 in each), so they pass
    // unchanged. The result 0 means that there is no matching key, and OnInput then sends nothing.
    default: return qtKey >= 0x20 && qtKey < 0x7F ? static_cast<UINT>(qtKey) : 0;
  }
}

// The objects drawn over a transparent picture the size of the target, which the view's display list then
// carries as one image; the objects draw from the image's origin in the target. Exclusive-or strokes have
// nothing to invert on a transparent picture: they are drawn as plain strokes.
QImage OverlayOf(ShapeDrawing& list, int width, int height, POINT origin = {0, 0}) {
  // A QImage with a zero side is null and cannot be painted on, so each side is at least one
  // pixel.
  QImage img(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  // QImage leaves its new pixels uninitialised; without the fill, leftover memory would show
  // between the objects.
  img.fill(Qt::transparent);
  // The caller's own list is changed here; both callers drop it after the picture is made.
  for (ShapeOp& op : list)
    if (op.rop != Rop::Copy) op.rop = Rop::Copy;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // With an origin of (30, 40), an object point at (10, 5) lands on pixel (40, 45).
  p.translate(origin.x, origin.y);
  RenderDisplayList(list, p);
  return img;
}

// One instance serves all windows, so the capture it remembers is shared by the whole program.
class QtMeasureHost final : public IMeasureHost {
 public:
  void Invalidate(HWND h) override {
    // update() only schedules a paint, and Qt merges several requests into one, so this may be
    // called often during a drag.
    if (QWidget* v = SurfaceOf(h)) v->update();
  }
  bool GetClientRect(HWND h, RECT& out) override {
    QWidget* v = SurfaceOf(h);
    // On failure the caller's rectangle is left untouched.
    if (!v) return false;
    out = RECT{0, 0, v->width(), v->height()};
    return true;
  }
  void SetCursor(int) override {}
  // The capture is only recorded for GetCapture. Qt by itself keeps sending mouse moves to the
  // widget in which a button was pressed until it is released.
  void SetCapture(HWND h) override { capture_ = h; }
  void ReleaseCapture() override { capture_ = nullptr; }
  HWND GetCapture() override { return capture_; }
  bool IsKeyDown(int vk) override {
    // Asks the window system for the state at this moment, not the state at the last event Qt
    // delivered. Keys other than these three are reported as up.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    if (vk == VK_SHIFT) return m & Qt::ShiftModifier;
    if (vk == VK_CONTROL) return m & Qt::ControlModifier;
    if (vk == VK_MENU) return m & Qt::AltModifier;
    return false;
  }
  bool EditText(HWND h, WString& text) override {
    // An installed text dialog takes precedence over the Qt input box. In the box, Cancel leaves
    // the text as it was.
    if (TextDialog()) return TextDialog()(h, text);
    bool ok = false;
    const QString t = QInputDialog::getMultiLineText(SurfaceOf(h), WToQt(Tr("ids_edittext")), QString(), WToQt(text), &ok);
    if (ok) text = QtToW(t);
    return ok;
  }
  bool PaintsOverlays(HWND) override { return true; }
  // Qt widgets are painted inside paint events, so the request becomes a repaint and the rectangle
  // itself is not used.
  void DrawFocusRectOnWindow(HWND h, const RECT&) override { Invalidate(h); }

 private:
  HWND capture_ = nullptr;
};

}  // namespace

ViewMeasureManager::ViewMeasureManager(CScopeView& view, MeasureModifiedCallback modified)
    : ViewMeasureManager(view, *view.viewport(), std::move(modified)) {}

ViewMeasureManager::ViewMeasureManager(CWnd& window, QWidget& surface, MeasureModifiedCallback modified)
    : surface_(surface), manager_(window.m_hWnd, [modified](HWND) {
        if (modified) modified();
      }),
      input_(manager_) {
  // A new view is the active one: the panes show its manager.
  NotifyMeasureEvent(&manager_, 2, &manager_);
}

// The tools are reached through static calls and are not owned by this object, so a construction
// in progress on this manager has to end before the manager goes away.
ViewMeasureManager::~ViewMeasureManager() { CTool::CancelAll(&manager_); }

bool ViewMeasureManager::HasLayers() const { return !manager_.layers.empty(); }
bool ViewMeasureManager::HasCurrentLayer() const { return manager_.currentLayer != nullptr; }
void ViewMeasureManager::EnsureCurrentLayer() {
  // Three cases: no layers makes one, layers without a current one selects layer 0, and an
  // existing current layer is kept.
  if (manager_.layers.empty())
    manager_.NewLayer(nullptr);
  else if (!manager_.currentLayer)
    manager_.SetCurrentLayer(0);
}
bool ViewMeasureManager::HasObjects() const { return manager_.GetShapeCount() > 0; }
bool ViewMeasureManager::HasCurrentObject() const {
  // An object still being drawn in this window counts as current although it is not in the
  // selection.
  return !manager_.view.selection.empty() || CTool::ConstructionWindow() == manager_.ownerWindow;
}

void ViewMeasureManager::OnInput(UINT message, UINT flags, POINT imagePoint) {
  // The tools get the view's type before the event, so a tool chosen since the last event is
  // already in force for this one.
  CTool::CurrentMeaType() = CurrentMeaType();
  // The view that takes measurement input is the active one: its selection shows its handles.
  if (!manager_.view.selectionEnabled) manager_.EnableSelection();
  // Mouse moves come through here too; the comparison keeps them from notifying the panes again
  // when they already show this manager.
  if (CurrentPanesManager() != &manager_) NotifyMeasureEvent(&manager_, 2, &manager_);
  if (message == WM_KEYDOWN) {
    // For a key message imagePoint.x holds the Qt key code, not a coordinate. The tool is given
    // the last mouse position instead, which is (0, 0) until a mouse message has arrived.
    const UINT vk = VirtualKeyOf(imagePoint.x);
    if (vk) input_.KeyDown(vk, 1, flags, lastClient_);
  } else {
    RouteMouse(message, flags, imagePoint);
  }
  // A tool may leave itself (a right click, a cancelled user-defined object): the view's tool follows.
  if (CTool::CurrentMeaType() != CurrentMeaType()) SetCurrentMeaType(CTool::CurrentMeaType());
}

void ViewMeasureManager::RouteMouse(UINT message, UINT flags, POINT imagePoint) {
  const POINT client = manager_.view.ImageToClient(imagePoint);
  // Kept for every mouse message, also those the switch ignores, because the next key press uses
  // it.
  lastClient_ = client;
  switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message in place of a plain press;
    // handled the same way, two quick clicks still count as two presses.
    case WM_LBUTTONDBLCLK: input_.LButtonDown(flags, client); break;
    case WM_LBUTTONUP: input_.LButtonUp(flags, client); break;
    case WM_MOUSEMOVE: input_.MouseMove(flags, client); break;
    case WM_RBUTTONDOWN: input_.RButtonDown(flags, client); break;
    case WM_RBUTTONUP: input_.RButtonUp(flags, client); break;
    default: break;
  }
}

void ViewMeasureManager::DrawD2D(RenderTarget& rt, const MeasureDrawState& s) {
  // The zoom and origin must be in the manager's view before Paint records the objects.
  SetDrawState(s);
  CTool::CurrentMeaType() = CurrentMeaType();
  ShapeDrawing list;
  input_.Paint(list, true);
  // With nothing to draw, no picture the size of the surface is built.
  if (list.empty()) return;
  const int w = surface_.width(), h = surface_.height();
  const QImage overlay = OverlayOf(list, w, h, s.origin);
  const D2D1_RECT_F all{0, 0, static_cast<float>(w), static_cast<float>(h)};
  // Source and target are the same rectangle, so the picture is not scaled.
  rt.DrawBitmap(overlay, all, 1, false, all);
}

void ViewMeasureManager::DrawGdi(CDC& dc, const MeasureDrawState& s, bool output, int fontSize, int fontWeight) {
  SetDrawState(s);
  ShapeDrawing list;
  GdiDC gdi(list);
  // Here the manager draws directly, without input_, and the picture has the size of the image,
  // not of the surface, so no origin is passed to OverlayOf.
  manager_.Draw(gdi, output, fontSize, fontWeight);
  if (list.empty()) return;
  const RECT r = manager_.imageRect;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The image rectangle may be empty; then there is no area to draw on.
  if (w <= 0 || h <= 0) return;
  dc.StretchImage(OverlayOf(list, w, h), RECT{0, 0, w, h}, RECT{0, 0, w, h}, false);
}

bool ViewMeasureManager::NeedsRedraw() const { return manager_.redrawPending; }
void ViewMeasureManager::LayoutLabels(const MeasureDrawState& s) {
  SetDrawState(s);
  manager_.LayoutLabels(true);
  // Cleared last, because SetDrawState may have just set it; otherwise NeedsRedraw would still
  // answer true after the labels were laid out.
  manager_.redrawPending = false;
}

void ViewMeasureManager::SetDrawState(const MeasureDrawState& s) {
  MeasureViewState& v = manager_.view;
  // The parts are compared one by one, so going from 1/1 to 2/2 counts as a change although the
  // zoom is equal. An equal state does not clear a redraw that is already pending.
  if (v.numerator != s.zoomNumerator || v.denominator != s.zoomDenominator || v.originX != s.origin.x ||
      v.originY != s.origin.y)
    manager_.redrawPending = true;
  v.numerator = s.zoomNumerator;
  v.denominator = s.zoomDenominator;
  v.originX = s.origin.x;
  v.originY = s.origin.y;
}

void ViewMeasureManager::OffsetAll(POINT d) {
  manager_.OffsetAll(d.x, d.y);
  manager_.Invalidate();
}

void ViewMeasureManager::SetImageRect(const RECT& r) { manager_.SetImageRect(r); }
void ViewMeasureManager::SetImage(const void* dib) {
  // The image rectangle first: old scale bars read their sizes against the image height.
  if (const BITMAPINFOHEADER* h = dib ? DibHeader(dib) : nullptr)
    manager_.SetImageRect(RECT{0, 0, h->biWidth, std::abs(h->biHeight)});
  manager_.SetImage(dib);
}
void ViewMeasureManager::SetResolution(double r) {
  if (r != manager_.resolution) manager_.SetResolution(r);
}
bool ViewMeasureManager::LoadData(const uint8_t* data, size_t size) { return manager_.LoadData(data, size); }
std::vector<uint8_t> ViewMeasureManager::Save() const { return manager_.SaveImage(); }
void ViewMeasureManager::CancelAll() { CTool::CancelAll(&manager_); }
void ViewMeasureManager::DeleteAllLayers() {
  // The order matters: the construction ends first, then the selection is emptied, because it
  // holds plain pointers to shapes that the layers own.
  CTool::CancelAll(&manager_);
  manager_.ClearSelection();
  manager_.layers.clear();
  manager_.Reset();
  manager_.Invalidate();
}
void ViewMeasureManager::OnMeasureEvent(int, const void*) { manager_.redrawPending = true; }

void ViewMeasureManager::DeleteSelection(bool cut) { input_.Command(cut ? kViewCmdCut : kViewCmdDelete); }
void ViewMeasureManager::CopyShapes() { input_.Command(kViewCmdCopy); }
bool ViewMeasureManager::Paste() {
  const size_t before = manager_.GetShapeCount();
  input_.Command(kViewCmdPaste);
  // Success is judged by the object count: a paste that adds nothing reports false.
  return static_cast<size_t>(manager_.GetShapeCount()) > before;
}
void ViewMeasureManager::NewLayer() { manager_.NewLayer(nullptr); }
void ViewMeasureManager::SelectAll() { input_.Command(kViewCmdSelectAll); }
void ViewMeasureManager::InsertScaleBar(POINT centre) {
  // The bar needs a layer to go into, and a new view may have none.
  EnsureCurrentLayer();
  AddScalebar(manager_, centre);
}

bool ViewMeasureManager::ExportMeasurements(QWidget* parent) {
  FileDialogRequest r;
  r.filter = u"Measurement File (*.msm)|*.msm|All Files (*.*)|*.*||";
  r.defaultExt = u"msm";
  r.overwritePrompt = true;
  const auto chosen = FileDialogs().Save(parent, r);
  // False covers a cancelled dialog as well as a failed save; the caller cannot tell them apart.
  if (!chosen) return false;
  const std::vector<uint8_t> image = manager_.SaveImage();
  if (image.empty()) return false;  // nothing is written when the image cannot be made
  return bool(safefile::WriteFile(WToUtf8(*chosen), image));
}

bool ViewMeasureManager::ImportMeasurements(QWidget* parent) {
  FileDialogRequest r;
  r.filter = u"Measurement Files (*.msm)|*.msm|All Files (*.*)|*.*||";
  const auto chosen = FileDialogs().Open(parent, r);
  if (chosen.empty()) return false;
  // Only the first chosen file is read.
  FILE* f = std::fopen(WToQt(chosen.front()).toLocal8Bit().constData(), "rb");
  if (!f) return false;
  const bool ok = manager_.LoadStream(f);
  std::fclose(f);
  return ok;
}

bool ViewMeasureManager::CanOrderSelection() const { return manager_.currentLayer && manager_.GetSelectedObject(); }
void ViewMeasureManager::OrderSelection(int how) {
  CLayer* l = manager_.currentLayer;
  // The selection is not checked here; CanOrderSelection is the test for that. An unknown order
  // code does nothing.
  if (!l) return;
  switch (how) {
    case 0: l->BringToTop(); break;
    case 1: l->SendToBottom(); break;
    case 2: l->MoveUp(); break;
    case 3: l->MoveDown(); break;
    default: break;
  }
}

bool ViewMeasureManager::CanRunLayerCommand(UINT id) const { return LayerViewCommandEnabled(&manager_, id); }
void ViewMeasureManager::RunLayerCommand(UINT id, QWidget* parent) { RunLayerViewCommand(&manager_, id, parent); }

// A view without layers offers its user-defined types too: choosing one makes layer 0, as drawing with any
// other tool does.
std::vector<IMeasureManager::TypeMenuItem> ViewMeasureManager::UserTypeMenu(bool checks) const {
  std::vector<TypeMenuItem> out;
  const bool any = !MeaobjTypeList().empty();
  // With at least one type, each item is enabled even if FillMeaobjMenu disabled it. With no types
  // its own state stands, so the "none" line stays disabled.
  for (const MeaobjMenuItem& i : FillMeaobjMenu(manager_.ownerWindow, checks)) out.push_back({i.text, i.enabled || any, i.checked});
  return out;
}

bool ViewMeasureManager::ChooseUserType(int index) {
  // A negative index forgets the chosen type. It returns false and makes no layer.
  if (index < 0) {
    MeaobjTool().Clear();
    return false;
  }
  // Choosing comes before the layer is made, so a refused index does not leave an empty layer
  // behind.
  if (!MeaobjTool().Choose(static_cast<size_t>(index))) return false;
  EnsureCurrentLayer();
  return true;
}

std::vector<QPointF> ViewMeasureManager::ProfilePath() const {
  const MeasureViewState& v = manager_.view;
  if (v.selection.empty()) return {};
  // An index outside the selection falls back to the first object: with two selected, -1 or 5
  // gives 0.
  const int i = v.currentSelected >= 0 && v.currentSelected < static_cast<int>(v.selection.size()) ? v.currentSelected : 0;
  const Shape* s = v.selection[static_cast<size_t>(i)];
  std::vector<QPointF> out;
  const int kind = s->GetObjectKind();
  if (const auto* p = dynamic_cast<const Poly*>(s)) {
    // Polylines and polygons only; the closed kinds end with the segment back to the first point.
    if (kind != 6 && kind != 16 && kind != 17 && kind != 19 && kind != 26) return {};
    for (POINT q : p->points) out.emplace_back(q.x, q.y);
    // The points (10,10), (20,10), (20,15) become four, ending at (10,10) again. Two points are
    // not closed, as the way back would only retrace the same segment.
    if ((kind == 6 || kind == 26) && out.size() > 2) out.push_back(out.front());
  } else if (dynamic_cast<const Rect*>(s) && kind == 2) {
    out = {QPointF(s->pt1.x, s->pt1.y), QPointF(s->pt2.x, s->pt2.y)};
  }
  return out;
}

void RegisterMeasureArea(CScopeApp* app) {
  // Without an application only the layer pane is left out; everything below is still installed.
  if (app) {
    auto previous = app->hooks.mainFrameCreated;
    // The earlier hook is captured by value and runs first, so registrations add up. The edition
    // is read when the frame is created, so app must still exist then.
    app->hooks.mainFrameCreated = [previous, app](CMainFrame& frame) {
      if (previous) previous(frame);
      if (!app->astronomy) CreateLayerPane(frame);
    };
  }
  // SetMeasureHost receives a pointer, so the host must outlive this function.
  static QtMeasureHost host;
  SetMeasureHost(&host);
  SetMeasureEventCallback([](int event, HWND view, const void* info) {
    MeasureEventCallback(event, view ? CWnd::FromHandle(view) : nullptr, info);
  });
  SetMeasureManagerFactory([](CScopeView& view, MeasureModifiedCallback modified) -> std::unique_ptr<IMeasureManager> {
    return std::make_unique<ViewMeasureManager>(view, std::move(modified));
  });
  SetLiveMeasureManagerFactory([](CWnd& window, QWidget& surface, MeasureModifiedCallback modified) -> std::unique_ptr<IMeasureManager> {
    return std::make_unique<ViewMeasureManager>(window, surface, std::move(modified));
  });
  SetHeadOnlyMeasureData([](double resolution) {
    // A manager without window or callback, used only to write measurement data that holds a
    // resolution and no layers.
    CMeasureManager temporary(nullptr, nullptr);
    temporary.resolution = resolution;
    return temporary.SaveImage();
  });
  InstallScalebarDialogs();
  // A type change reported by the tools is passed on to the view's current type.
  MeaTypeChangedHook() = [](int type) { SetCurrentMeaType(type); };
  // The tools' names in the Measure menu and on the measurement tool bar; the types without a display name
  // take the words the measurement objects use for them.
  SetMeaTypeNameProvider([](int type) -> WString {
    WString name = GetMeatypeName(type);
    if (!name.empty()) return name;
    switch (type) {
      case 9: return Tr("ids_text");
      case 26: return Tr("ids_arrow");
      case 39: return Tr("ids_parallelany");
      default: return {};
    }
  });
}
