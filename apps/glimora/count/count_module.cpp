/*
 * Keeps, for each count window, the segmentation handle, settings, clean picture and records of
 * its count, and connects the image view's count commands to them. The state lives in
 * function-local static maps keyed by view address, whose entries are erased when the view is
 * destroyed. A new count runs on a worker, gets a window through openCounted and is then labelled.
 * A later change of settings goes through countAgain, which counts on the same handle and replaces
 * the stored data only on success. Labels are drawn from the clean picture, so a selection or unit
 * change can redraw them. RegisterCountArea must run before the commands and the menu exist.
 */
#include "count/count_module.h"

#include <QApplication>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "count/count_dialogs.h"
#include "count/count_ids.h"
#include "count/labels.h"
#include "count/manual_dialogs.h"
#include "count/segm_blocks.h"
#include "count/segm_dialogs.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace count {

using namespace cids;

namespace {

// The result pointer only observes the dialog: it turns null when the list is destroyed, so a null
// result means that no list is open.
struct Entry {
  ViewCount count;
  QPointer<CCountResultDlg> result;
};

// The counts by window; an entry goes with its view.
std::map<const CScopeView*, std::unique_ptr<Entry>>& counts() {
  static std::map<const CScopeView*, std::unique_ptr<Entry>> m;
  return m;
}

// A plain lookup that never creates an entry. A null return is how the rest of the code recognises
// a view that holds no count.
Entry* entryOf(const CScopeView& v) {
  auto it = counts().find(&v);
  return it == counts().end() ? nullptr : it->second.get();
}

// Each view's own manual-count classes; they go with the view.
std::map<const CScopeView*, ClassList>& classLists() {
  static std::map<const CScopeView*, ClassList> m;
  return m;
}

ClassList& classListOf(CScopeView& v) {
  auto [it, made] = classLists().try_emplace(&v);
  // Connected only when the list was just made, so a view gets a single connection however often
  // its classes are asked for. The address serves purely as a key and is not dereferenced while
  // the view is being destroyed. Without the erase, a later view at the same address would inherit
  // these classes.
  if (made) QObject::connect(&v, &QObject::destroyed, [key = &v] { classLists().erase(key); });
  return it->second;
}

// The colour-cube and histogram windows of a view (a new count each).
std::map<const CScopeView*, QPointer<CDialog>>& segmWindows() {
  static std::map<const CScopeView*, QPointer<CDialog>> m;
  return m;
}

QPointer<CCountManualDlg>& manualDialog() {
  static QPointer<CCountManualDlg> d;
  return d;
}

// True while the view has an open result list, the manual dialog, or a colour-cube or histogram
// window. The openers test it to keep a view to one of these at a time.
bool hasCountingWindow(const CScopeView& v) {
  const Entry* e = entryOf(v);
  if (e && e->result) return true;
  const CCountManualDlg* d = manualDialog().data();
  if (d && d->View() == &v) return true;
  auto it = segmWindows().find(&v);
  // A closed window leaves its map entry behind with a null pointer, so finding the key is not
  // enough and the pointer is tested too.
  return it != segmWindows().end() && it->second;
}

bool is24Bit(const CScopeView& v);

// A colour-cube or histogram window for a new count of the view, or on the view's own count of its mode
// (another mode only repaints).
template <typename Dialog, typename... Args>
void openSegmWindow(CScopeView& v, int mode, Args&&... args) {
  if (!is24Bit(v) || hasCountingWindow(v)) return;
  CScopeApp* app = theApp();
  if (!app) return;
  ViewCount* own = CountOf(v);
  if (own && own->mode != mode) {
    v.viewport()->update();
    return;
  }
  v.CloseToolDialogs();
  if (own && mode == kColorCube) SegmLibrary().Cube(own->handle.get(), CubeOperationBlock(3, 0), nullptr);
  // The last argument is null for a new count; otherwise it points at the count the dialog is to
  // work on, which the view's entry owns.
  auto* dlg = new Dialog(v, std::forward<Args>(args)..., *app, own);
  if (!dlg->Create(&v)) {
    delete dlg;
    return;
  }
  segmWindows()[&v] = dlg;
  QObject::connect(&v, &QObject::destroyed, [key = &v] { segmWindows().erase(key); });
  dlg->show();
}

// HasImage is tested first so that the header is read only when there is an image.
bool is24Bit(const CScopeView& v) { return v.HasImage() && DibHeader(v.Image())->biBitCount == 24; }

// A count command can start a new count, or reopen the view's own count of its mode.
bool available(const CScopeView& v, int mode) {
  if (!is24Bit(v)) return false;
  const Entry* e = entryOf(v);
  if (!e) return true;
  // A count window offers just the command of its own mode, and not while its result list is open.
  // For example, a window counted with kOtsuDark enables OTSU Dark and leaves Watershed and OTSU
  // Bright grey.
  return e->count.mode == mode && !e->result;
}

void relabel(CScopeView& v, Entry& e, const std::vector<int>& selected) {
  // Drawing starts from the unlabelled picture each time, so labels from an earlier call never
  // pile up. An empty selection labels every object. The factor combines the view's resolution
  // with the current length unit, so the same records give new numbers after a unit change.
  PackedDib labelled = DrawLabels(e.count.unlabelled.get(), e.count.records, e.count.settings, selected,
                                  UnitScale{v.resolution(), CurrentUnitRatio()}.Factor(), CurrentDecimals());
  // With no labelled picture the view keeps the one it shows.
  if (!labelled) return;
  v.ReplaceImage(std::move(labelled), {}, -1, 0);
}

// Returns the view's entry, making it on first use. The destroyed connection is made together with
// the entry, so there is one per entry.
Entry& adopt(CScopeView& v) {
  auto& slot = counts()[&v];
  if (!slot) {
    slot = std::make_unique<Entry>();
    QObject::connect(&v, &QObject::destroyed, [key = &v] { counts().erase(key); });
  }
  return *slot;
}

// Counting work on the progress dialog's worker, the window answering meanwhile; false when the user
// cancelled (the library's call cannot stop halfway: Cancel waits for it, and what it made is dropped).
bool countOnWorker(CScopeView& v, const std::function<void()>& work) {
  auto job = std::make_shared<ProcessContextBase>();
  // The worker borrows the work, and through it the callers' local variables, by reference. This
  // holds only because RunWithProgress does not return before the job has ended, even after
  // Cancel.
  job->SetWorker([&work](ProcessContextBase& j) {
    j.ReportProgress(0);
    work();
    j.ReportProgress(101);
  });
  return RunWithProgress(job, v.window());
}

// A count on the handle with the block, on the worker: whether it counted; nothing of it when cancelled.
bool recount(CScopeView& v, CountRun& run, const IpexSegmParams& params, bool& cancelled) {
  bool counted = false;
  cancelled = !countOnWorker(v, [&] { counted = Recount(run, params); });
  // The work may have finished although the user cancelled, so both flags are needed: a result
  // that arrives after Cancel counts as none.
  return counted && !cancelled;
}

bool openCounted(CScopeView& v, int mode, CountRun run, const IpexSegmParams& params, const OutlineSettings& o,
                 const CountSettings& s, COLORREF preview);

void relabel(CScopeView& v, Entry& e, const std::vector<int>& selected);

// The window's count again on its handle with these settings: labelled, its result list refilled. Cancelled or
// failed, the count keeps its settings, picture and records; false then.
bool countAgain(CScopeView& v, Entry& e, const IpexSegmParams& params, const OutlineSettings& o, const CountSettings& s,
                COLORREF preview) {
  // The handle is moved out of the entry for the run and must be moved back before any return.
  // That is why it is restored ahead of the success test: a failed or cancelled count still needs
  // its handle for the next attempt.
  CountRun run{std::move(e.count.handle), {}, {}};
  bool cancelled = false;
  const bool counted = recount(v, run, params, cancelled);
  e.count.handle = std::move(run.handle);
  if (!counted) return false;
  // Settings, picture and records change together and only after success, so they always describe
  // the same count. When the arguments refer to the entry's own fields, as from ReapplyCount,
  // these assignments leave the values as they were.
  e.count.params = params;
  e.count.outline = o;
  e.count.settings = s;
  e.count.preview = preview;
  e.count.unlabelled = std::move(run.image);
  e.count.records = std::move(run.records);
  relabel(v, e, {});
  // The list holds a bare pointer to the unlabelled picture, which has just been replaced, so it
  // must receive the new pointer along with the new records.
  if (e.result) e.result->SetResults(e.count.unlabelled.get(), e.count.records, e.count.outline.approximation);
  return true;
}

void newCount(CScopeView& v, int mode, const OutlineSettings& o, const CountSettings& s) {
  const IpexSegmParams params = MakeSegmParams(o, s, 0);
  const void* image = v.Image();
  // Declared outside the worker's lambda, which fills it by reference. Cancelling returns without
  // a message; a count without a handle or a window that could not be made brings up the warning
  // below.
  CountRun run;
  // Segmented and counted on the worker; a cancelled count leaves no window.
  if (!countOnWorker(v, [&] { run = CountImage(image, mode, params); })) return;
  // The handle is tested before the run is moved away, which the left-to-right order of &&
  // guarantees.
  const bool made = run.handle && openCounted(v, mode, std::move(run), params, o, s, 0);
  if (!made) AfxMessageBox(i18n_string("ids_actionfailed"), MB_OK | MB_ICONWARNING);
}

void editThresholdOptions(CScopeView& v, Entry& e) {
  CScopeApp* app = theApp();
  if (!app) return;
  CCountOptionsDlg dlg(v.resolution(), e.count.outline, e.count.settings, *app, v.window());
  if (dlg.DoModal() != IDOK) {
    v.Invalidate();
    return;
  }
  // The options dialog does not supply a preview colour, so the stored one goes into the new block
  // and back into the count.
  const IpexSegmParams params = MakeSegmParams(dlg.outline, dlg.settings, e.count.preview);
  if (countAgain(v, e, params, dlg.outline, dlg.settings, e.count.preview)) v.MarkImageEdited(true);
}

// The pop-up "C&ount" after "&Measure" in the image window's menu.
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  // Works on a copy and stops if the pop-up is already there, so calling this again does not add a
  // second one.
  MenuTemplate t = *existing;
  for (const MenuItem& p : t.popups)
    if (p.text == u"C&ount") return;
  std::vector<MenuItem> items = {{kCmdHistogramHsv, u"&HSV Histogram...", {}},
                                 {kCmdHistogramRgb, u"&RGB Histogram...", {}},
                                 {kCmdColorCube, u"&Color Cube...", {}},
                                 MenuItem::Separator(),
                                 {kCmdWatershed, u"&Watershed...", {}},
                                 {kCmdOtsuDark, u"OTSU &Dark...", {}},
                                 {kCmdOtsuBright, u"OTSU &Bright...", {}},
                                 MenuItem::Separator(),
                                 {kCmdResult, u"Count Resul&t...", {}},
                                 MenuItem::Separator(),
                                 {kCmdManual, u"&Manual...", {}}};
  auto at = t.popups.begin();
  while (at != t.popups.end() && at->text != u"&Measure") ++at;
  // Inserted right after Measure, or at the end if that pop-up is absent; the end iterator must
  // not be advanced.
  t.popups.insert(at == t.popups.end() ? at : at + 1, MenuItem::Popup(u"C&ount", std::move(items)));
  RegisterMenuTemplate(std::move(t));
}

// The length unit changed: labels in the new unit (method 2 shows only numbers) and the list refilled.
void onMeasureEvent(CScopeView& v, int event) {
  Entry* e = entryOf(v);
  if (event != 18 || !e) return;
  // Labels that show measurements need redrawing, and ReapplyCount also refreshes an open list
  // through countAgain. With method 2 the picture stays valid, so just the list is refilled and no
  // new count is run.
  if (e->count.settings.labelMethod != 2)
    ReapplyCount(v);
  else if (e->result)
    e->result->Refill();
}

}  // namespace

bool OpenCountWindow(CScopeView& v, int mode, SegmHandle handle, const IpexSegmParams& params, const OutlineSettings& o,
                     const CountSettings& s, COLORREF preview) {
  // The run owns the handle from here on, so an early return releases it.
  CountRun run{std::move(handle), {}, {}};
  bool cancelled = false;
  if (!recount(v, run, params, cancelled)) return false;
  return openCounted(v, mode, std::move(run), params, o, s, preview);
}

namespace {

bool openCounted(CScopeView& v, int mode, CountRun run, const IpexSegmParams& params, const OutlineSettings& o,
                 const CountSettings& s, COLORREF preview) {
  CScopeApp* app = theApp();
  NewImageArgs args;
  args.scale = v.resolution();
  // The window gets a copy of the picture while the run keeps the original, which becomes the
  // unlabelled source for later label drawing.
  auto* view = app ? dynamic_cast<CScopeView*>(app->NewImageFrame(PackedDib::CopyOf(run.image.get()), std::move(args))) : nullptr;
  if (!view) return false;
  UndoHistory::Instance().SetFirstText(view->m_hWnd, i18n_string("ids_objcount"));
  Entry& e = adopt(*view);
  // The values are matched to ViewCount by position, so their order must follow its field order.
  // The entry has to be filled before relabel, which reads picture, records and settings from it.
  e.count = ViewCount{std::move(run.handle), mode, params, o, s, preview, std::move(run.image), std::move(run.records)};
  relabel(*view, e, {});
  return true;
}

}  // namespace

void ApplyCount(CScopeView& v, const IpexSegmParams& params, const OutlineSettings& o, const CountSettings& s,
                COLORREF preview) {
  Entry* e = entryOf(v);
  if (!e) return;
  // The window is marked as edited only when the new count was taken over; a cancelled or failed
  // one leaves the mark alone.
  if (countAgain(v, *e, params, o, s, preview)) v.MarkImageEdited(true);
}

// Passes the count's own stored values back in and, unlike ApplyCount, does not mark the window as
// edited.
void ReapplyCount(CScopeView& v) {
  Entry* e = entryOf(v);
  if (!e) return;
  const ViewCount& c = e->count;
  countAgain(v, *e, c.params, c.outline, c.settings, c.preview);
}

// The pointer leads into the view's entry and is valid until the view is destroyed, so callers
// must not keep it longer.
ViewCount* CountOf(const CScopeView& view) {
  Entry* e = entryOf(view);
  return e ? &e->count : nullptr;
}

void OnCountThreshold(CScopeView& v, int mode) {
  // A window that already holds a count never starts another from here: its own mode opens the
  // options, and a different mode does nothing.
  if (Entry* e = entryOf(v)) {
    if (e->count.mode == mode) editThresholdOptions(v, *e);
    return;
  }
  if (!is24Bit(v) || hasCountingWindow(v)) return;
  CScopeApp* app = theApp();
  if (!app) return;
  CCountOptionsDlg dlg(v.resolution(), *app, v.window());
  if (dlg.DoModal() != IDOK) return;
  newCount(v, mode, dlg.outline, dlg.settings);
}

void OnCountResult(CScopeView& v) {
  Entry* e = entryOf(v);
  if (!e) return;
  if (CCountResultDlg* open = e->result.data()) {
    // Cleared before the window is destroyed, so code that runs during the closing already sees
    // the list as gone.
    e->result = nullptr;
    open->DestroyWindow();
    return;
  }
  auto* dlg = new CCountResultDlg(ResultTable(e->count.records, e->count.outline.approximation, v.resolution()),
                                  e->count.unlabelled.get(), &v);
  QPointer<CScopeView> view(&v);
  // The callback holds a guarded pointer, so a selection change reported after the view has gone
  // is ignored.
  dlg->onSelection = [view](const std::vector<int>& numbers) {
    if (view) ShowSelectedObjects(*view, numbers);
  };
  if (!dlg->Create(&v)) {
    delete dlg;
    return;
  }
  e->result = dlg;
  dlg->show();
  // Redraws the labels for every object, since nothing has been selected yet.
  ShowSelectedObjects(v, {});
}

CCountManualDlg* ManualCountDialog() { return manualDialog().data(); }

void OnCountManual(CScopeView& v) {
  if (!v.HasImage() || hasCountingWindow(v)) return;
  CScopeApp* app = theApp();
  if (!app) return;
  // A dialog on this view already led to a return above, so one found here belongs to another
  // view. It is detached from that view before it is destroyed.
  if (CCountManualDlg* other = manualDialog().data()) {
    other->DetachFromView();
    other->DestroyWindow();
  }
  v.CloseToolDialogs();
  // The class list belongs to the view and not to the dialog, so the classes are still there when
  // the dialog is closed and opened again. References into a std::map stay valid while other views
  // are added or removed.
  auto* dlg = new CCountManualDlg(v, classListOf(v), *app);
  if (!dlg->Create(&v)) {
    delete dlg;
    return;
  }
  manualDialog() = dlg;
  // The dialog follows the active view; the connection goes with the dialog.
  if (CMainFrame* frame = app->MainFrame())
    QObject::connect(frame->MdiArea(), &QMdiArea::subWindowActivated, dlg, [] {
      if (CScopeView* active = ActiveScopeView()) FollowActiveView(*active);
    });
  dlg->show();
  v.viewport()->update();
}

void FollowActiveView(CScopeView& v) {
  CCountManualDlg* dlg = manualDialog().data();
  // Returns early when the dialog is already on this view, so activating the same window again
  // does not reattach it.
  if (!dlg || dlg->View() == &v) return;
  dlg->AttachToView(v, classListOf(v));
}

void ShowSelectedObjects(CScopeView& v, const std::vector<int>& numbers) {
  if (Entry* e = entryOf(v)) relabel(v, *e, numbers);
}

void RegisterCountArea() {
  static bool registered = false;
  RegisterCountResources();
  RegisterManualCountResources();
  RegisterSegmDialogResources();
  addMenu();
  // Resources and menu are registered on every call, but the hook and the command map only once; a
  // second hook would handle each unit change twice.
  if (registered) return;
  registered = true;
  CScopeView::AddMeasureEventHook(onMeasureEvent);
  auto& map = CScopeView::Map();
  const std::pair<UINT, int> thresholds[] = {{kCmdWatershed, kWatershed}, {kCmdOtsuDark, kOtsuDark}, {kCmdOtsuBright, kOtsuBright}};
  for (auto [id, mode] : thresholds) {
    // Copied to a plain variable because a C++17 lambda cannot capture a structured binding. Each
    // handler keeps its own mode by value after the loop has ended.
    const int m = mode;
    map.Command(id, std::function<void(CScopeView&)>([m](CScopeView& v) { OnCountThreshold(v, m); }))
        .Update(id, std::function<void(CScopeView&, CCmdUI&)>([m](CScopeView& v, CCmdUI& ui) { ui.Enable(available(v, m)); }));
  }
  map.Command(kCmdColorCube, std::function<void(CScopeView&)>([](CScopeView& v) { openSegmWindow<CCountColorCubeDlg>(v, kColorCube); }))
      .Update(kCmdColorCube, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
        // Stricter than the threshold commands: an open colour-cube, histogram or manual window on
        // the view also disables this one, matching the test in openSegmWindow.
        ui.Enable(available(v, kColorCube) && !hasCountingWindow(v));
      }));
  for (auto [id, rgb] : {std::pair{kCmdHistogramRgb, true}, std::pair{kCmdHistogramHsv, false}}) {
    const bool isRgb = rgb;
    const int mode = rgb ? kHistogramRgb : kHistogramHsv;
    map.Command(id, std::function<void(CScopeView&)>([isRgb, mode](CScopeView& v) { openSegmWindow<CCountHistogramDlg>(v, mode, isRgb); }))
        .Update(id, std::function<void(CScopeView&, CCmdUI&)>([mode](CScopeView& v, CCmdUI& ui) {
          ui.Enable(available(v, mode) && !hasCountingWindow(v));
        }));
  }
  map.Command(kCmdManual, std::function<void(CScopeView&)>([](CScopeView& v) { OnCountManual(v); }))
      .Update(kCmdManual, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
        ui.Enable(v.HasImage() && !(entryOf(v) && entryOf(v)->result));
      }));
  map.Command(kCmdResult, std::function<void(CScopeView&)>([](CScopeView& v) { OnCountResult(v); }))
      .Update(kCmdResult, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) {
        ui.Enable(v.HasImage() && entryOf(v) != nullptr);
        ui.SetCheck(hasCountingWindow(v) ? 1 : 0);
      }));
}

}  // namespace count
