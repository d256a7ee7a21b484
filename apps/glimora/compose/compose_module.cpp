#include "compose/compose_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <climits>

#include "camera/camera_pane.h"
#include "capture/video_frame.h"
#include "compose/composite_widgets.h"
#include "compose/dye_list_dialog.h"
#include "compose/live_edf_view.h"
#include "compose/live_stitch_view.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "widgets/resource.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"

namespace compose {

namespace {

// The open composite: its window (still or live; never both), the copies of a still composite's source
// images (a source view may close while the composite is open, so the channels never point into a view),
// and the window showing its result.
struct Still {
  QPointer<CDialogColorComposite> window;
  QPointer<CDialogColorComposite> live;
  std::vector<PackedDib> images;
  QPointer<CScopeView> result;
  std::vector<QPointer<CScopeView>> members;  // the views marked as part of the composite
};
constexpr uint32_t kPartOfComposite = 1u << 1;
Still& still() {
  static Still s;
  return s;
}

void Publish(PackedDib composite, double resolution, int code) {
  Still& s = still();
  if (code != 0) {
    // Reset or closed: the result window keeps its image but leaves the composite.
    s.result = nullptr;
    if (code == 2) {
      if (s.window) s.window->deleteLater();
      if (s.live) s.live->deleteLater();
    }
    return;
  }
  if (!composite) return;
  if (s.result) {
    s.result->ReplaceImage(std::move(composite), u"", 0, 1);
    return;
  }
  CScopeApp* app = theApp();
  if (!app) return;
  NewImageArgs args;
  args.pathOrTitle = u"*Color Composite";
  args.scale = resolution;
  s.result = dynamic_cast<CScopeView*>(app->NewImageFrame(std::move(composite), std::move(args)));
}

bool AnyComposite() { return still().window || still().live; }

void ReadDyesInto(CDialogColorComposite& dlg) {
  if (std::optional<DyeFile> f = ReadDyes(DyeReader::kSelect)) dlg.dyes = std::move(f->dyes);
  if (std::optional<DyeFile> f = ReadDyes(DyeReader::kMap)) dlg.dyeMap = DyeMapOf(f->dyes);
}

std::vector<CScopeView*> Sources(const CThumbnailView& v) {
  std::vector<CScopeView*> views;
  for (CScopeView* s : v.StillViewsInSelectionOrder())
    if (s && IsCompositeSource(s->Image())) views.push_back(s);
  return views;
}

void OpenStill(CScopeApp& app, const std::vector<CScopeView*>& views) {
  Still& s = still();
  if (AnyComposite() || views.empty()) return;
  s.images.clear();
  std::vector<CompositeSource> sources;
  for (CScopeView* v : views) {
    PackedDib copy = PackedDib::CopyOf(v->Image());
    if (!copy) continue;
    sources.push_back({v->path.empty() ? v->title : v->path, copy.get(), v->resolution()});
    s.images.push_back(std::move(copy));
  }
  auto* dlg = new CDialogColorComposite(app, Publish, app.MainFrame());
  ReadDyesInto(*dlg);
  if (!dlg->LoadImages(sources) || !dlg->Create(app.MainFrame())) {
    delete dlg;
    s.images.clear();
    return;
  }
  s.window = dlg;
  for (CScopeView* v : views) {
    v->flags |= kPartOfComposite;
    s.members.emplace_back(v);
  }
  QObject::connect(dlg, &QObject::destroyed, [] {
    Still& st = still();
    st.images.clear();
    for (const QPointer<CScopeView>& v : st.members)
      if (CScopeView* view = v.data(); view != nullptr) view->flags &= ~kPartOfComposite;
    st.members.clear();
  });
  dlg->show();
}

// The camera's exposure, read and put back through the capture panel of the camera pane.
CompositeDialog::Host CameraExposure() {
  CompositeDialog::Host h;
  h.readExposure = [](int32_t& autoOn, int32_t& time, int32_t& gain) {
    CCameraPane* pane = TheCameraPane();
    ICapturePanel* panel = pane ? pane->CapturePanel() : nullptr;
    bool a = false;
    uint32_t t = 0;
    uint16_t g = 0;
    if (!panel || !panel->ReadCameraExposure(a, t, g)) return false;
    autoOn = a ? 1 : 0;
    time = static_cast<int32_t>(std::min<uint32_t>(t, INT32_MAX));
    gain = g;
    return true;
  };
  h.applyExposure = [](const CompositeChannel& c) {
    CCameraPane* pane = TheCameraPane();
    if (ICapturePanel* panel = pane ? pane->CapturePanel() : nullptr)
      panel->ApplyCameraExposure(c.autoExposure != 0, static_cast<uint32_t>(c.exposureTime),
                                 static_cast<uint16_t>(std::clamp(c.gain, 0, 65535)));
  };
  return h;
}

// Whether the live source's exposure can be read and set: the camera library's and the network library's
// cameras, and of the capture library's own the families that have an exposure property.
bool ExposureCapable(const DeviceEntry& e) {
  if (e.kind == kKindNative || e.kind == kKindNetwork) return true;
  return e.kind == kKindCamera && (e.family == CAPDECK_FAMILY_KFA || e.family == CAPDECK_FAMILY_KFC);
}

void OpenLive(CScopeApp& app, CVideoFrame& frame) {
  Still& s = still();
  if (AnyComposite() || !frame.Capture() || !frame.Controller().Live()) return;
  const LiveVideoState& geo = frame.Controller().Geometry();
  auto* dlg = new CDialogColorComposite(app, Publish, app.MainFrame(), true, CameraExposure());
  ReadDyesInto(*dlg);
  if (!dlg->StartLive(frame.Capture(), ExposureCapable(frame.Source()), geo.FrameWidth(), geo.FrameHeight()) ||
      !dlg->Create(app.MainFrame())) {
    delete dlg;
    return;
  }
  s.live = dlg;
  dlg->show();
}

// The image view's sources: every open still image of its size that can be a channel, itself included.
std::vector<CScopeView*> SameSizeViews(CScopeApp& app, CScopeView& self) {
  std::vector<CScopeView*> views;
  const void* own = self.Image();
  if (!IsCompositeSource(own)) return views;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(own);
  for (CMDIChildWnd* c : app.MainFrame()->Children()) {
    auto* v = dynamic_cast<CScopeView*>(c->GetActiveView());
    if (!v || v->kind != CScopeView::kImage || !IsCompositeSource(v->Image())) continue;
    const auto* o = static_cast<const BITMAPINFOHEADER*>(v->Image());
    if (o->biWidth == h->biWidth && o->biHeight == h->biHeight) views.push_back(v);
  }
  return views;
}

bool DyeFileExists() {
  const std::optional<WString> user = UserDyeFile();
  return (user && QFile::exists(WToQt(*user))) || QFile::exists(WToQt(InstalledDyeFile()));
}

// "Color &Composite..." and "&Edit Dye List..." at the end of the image window's "&Process" pop-up.
void AddMenu() {
  const MenuTemplate* existing = FindMenuTemplate(::ids::kResImageFrame);
  if (!existing) return;
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Process") continue;
    for (const MenuItem& i : p.children)
      if (i.id == ::ids::kCmdEditDyeList) return;
    p.children.push_back(MenuItem::Separator());
    p.children.push_back({vids::kCmdColorComposite, u"Color &Composite...", {}});
    p.children.push_back({::ids::kCmdEditDyeList, u"&Edit Dye List...", {}});
    RegisterMenuTemplate(std::move(t));
    return;
  }
}

}  // namespace

CDialogColorComposite* StillCompositeWindow() { return still().window.data(); }
CDialogColorComposite* LiveCompositeWindow() { return still().live.data(); }
CScopeView* CompositeResultView() { return still().result.data(); }
void OpenStillComposite(CScopeApp& app, const std::vector<CScopeView*>& views) { OpenStill(app, views); }

void RegisterComposeArea(CScopeApp& app) {
  RegisterCompositeResources();
  RegisterDyeListResources();
  AddMenu();
  RegisterLiveEdf(app);
  RegisterLiveStitch(app);
  CScopeApp* a = &app;
  RegisterThumbnailCommand(vids::kCmdColorComposite,
                           {[](const CThumbnailView& v) { return !AnyComposite() && !Sources(v).empty(); },
                            [a](CThumbnailView& v) { OpenStill(*a, Sources(v)); }});
  // F8 anywhere takes the live composite's frame while its window is open.
  app.hooks.liveCompositeAdd = [] {
    CDialogColorComposite* live = still().live.data();
    if (!live) return false;
    live->OnAdd();
    return true;
  };
  static bool mapped = false;
  if (mapped) return;
  mapped = true;
  // A live composite lets go of the frames of a capture that closes, while its handle is still good.
  AddLiveCaptureClosingListener([](HCAPDECK h) {
    if (CDialogColorComposite* live = still().live.data(); live && live->camera() == h) live->OnCancel();
  });
  CVideoFrame::Map()
      .Command(vids::kCmdColorComposite, std::function<void(CVideoFrame&)>([](CVideoFrame& f) {
                 if (CScopeApp* current = theApp()) OpenLive(*current, f);
               }))
      .Update(vids::kCmdColorComposite, std::function<void(CVideoFrame&, CCmdUI&)>([](CVideoFrame& f, CCmdUI& ui) {
                ui.Enable(!AnyComposite() && f.Capture() && f.Controller().Live());
              }));
  CMainFrame::Map()
      .Command(::ids::kCmdEditDyeList, std::function<void(CMainFrame&)>([](CMainFrame& f) {
                 CDialogDyeList dlg(&f);
                 dlg.DoModal();
               }))
      .Update(::ids::kCmdEditDyeList, std::function<void(CMainFrame&, CCmdUI&)>([](CMainFrame&, CCmdUI& ui) {
                ui.Enable(!AnyComposite() && DyeFileExists());
              }));
  CScopeView::Map()
      .Command(vids::kCmdColorComposite,
               std::function<void(CScopeView&)>([](CScopeView& v) {
                 CScopeApp* current = theApp();
                 if (current && v.kind == CScopeView::kImage) OpenStill(*current, SameSizeViews(*current, v));
               }))
      .Update(vids::kCmdColorComposite, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
                ui.Enable(!AnyComposite() && v.kind == CScopeView::kImage && !(v.flags & kPartOfComposite) &&
                          IsCompositeSource(v.Image()));
              }));
}

}  // namespace compose
