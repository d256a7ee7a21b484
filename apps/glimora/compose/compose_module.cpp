#include "compose/compose_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include "compose/composite_widgets.h"
#include "compose/dye_list_dialog.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "widgets/resource.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"

namespace compose {

namespace {

// The open still composite: its window, the copies of its source images (a source view may close while the
// composite is open, so the channels never point into a view), and the window showing its result.
struct Still {
  QPointer<CDialogColorComposite> window;
  std::vector<PackedDib> images;
  QPointer<CScopeView> result;
  std::vector<QPointer<CScopeView>> members;  // the views marked as part of the composite
};
constexpr uint32_t kPartOfComposite = 1u << 1;
Still& still() {
  static Still s;
  return s;
}

void Publish(const CompositeModel& model, int code) {
  Still& s = still();
  if (code != 0) {
    // Reset or closed: the result window keeps its image but leaves the composite.
    s.result = nullptr;
    if (code == 2 && s.window) s.window->deleteLater();
    return;
  }
  if (!model.composite) return;
  PackedDib copy = PackedDib::CopyOf(model.composite.get());
  if (!copy) return;
  if (s.result) {
    s.result->ReplaceImage(std::move(copy), u"", 0, 1);
    return;
  }
  CScopeApp* app = theApp();
  if (!app) return;
  NewImageArgs args;
  args.pathOrTitle = u"*Color Composite";
  args.scale = model.resolution;
  s.result = dynamic_cast<CScopeView*>(app->NewImageFrame(std::move(copy), std::move(args)));
}

std::vector<CScopeView*> Sources(const CThumbnailView& v) {
  std::vector<CScopeView*> views;
  for (CScopeView* s : v.SelectedStillViews())
    if (s && IsCompositeSource(s->Image())) views.push_back(s);
  return views;
}

void OpenStill(CScopeApp& app, const std::vector<CScopeView*>& views) {
  Still& s = still();
  if (s.window || views.empty()) return;
  s.images.clear();
  std::vector<CompositeSource> sources;
  for (CScopeView* v : views) {
    PackedDib copy = PackedDib::CopyOf(v->Image());
    if (!copy) continue;
    sources.push_back({v->path.empty() ? v->title : v->path, copy.get(), v->resolution()});
    s.images.push_back(std::move(copy));
  }
  auto* dlg = new CDialogColorComposite(app, Publish, app.MainFrame());
  if (std::optional<DyeFile> f = ReadDyes(DyeReader::kSelect)) dlg->dyes = std::move(f->dyes);
  if (std::optional<DyeFile> f = ReadDyes(DyeReader::kMap)) dlg->dyeMap = DyeMapOf(f->dyes);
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

void RegisterComposeArea(CScopeApp& app) {
  RegisterCompositeResources();
  RegisterDyeListResources();
  AddMenu();
  CScopeApp* a = &app;
  RegisterThumbnailCommand(vids::kCmdColorComposite,
                           {[](const CThumbnailView& v) { return !still().window && !Sources(v).empty(); },
                            [a](CThumbnailView& v) { OpenStill(*a, Sources(v)); }});
  static bool mapped = false;
  if (mapped) return;
  mapped = true;
  CMainFrame::Map()
      .Command(::ids::kCmdEditDyeList, std::function<void(CMainFrame&)>([](CMainFrame& f) {
                 CDialogDyeList dlg(&f);
                 dlg.DoModal();
               }))
      .Update(::ids::kCmdEditDyeList, std::function<void(CMainFrame&, CCmdUI&)>([](CMainFrame&, CCmdUI& ui) {
                ui.Enable(!still().window && DyeFileExists());
              }));
  CScopeView::Map()
      .Command(vids::kCmdColorComposite,
               std::function<void(CScopeView&)>([](CScopeView& v) {
                 CScopeApp* current = theApp();
                 if (current && v.kind == CScopeView::kImage) OpenStill(*current, SameSizeViews(*current, v));
               }))
      .Update(vids::kCmdColorComposite, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
                ui.Enable(!still().window && v.kind == CScopeView::kImage && !(v.flags & kPartOfComposite) &&
                          IsCompositeSource(v.Image()));
              }));
}

}  // namespace compose
