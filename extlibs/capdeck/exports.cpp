// The capdeck_ and marker_ functions: each checks its handle and forwards to the engine, its source, the
// settings or the AVI writer.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "avi_writer.h"
#include "capdeck/capdeck.h"
#include "dialogs.h"
#include "engine.h"
#include "grab.h"
#include "libs.h"
#include "recorder.h"
#include "render.h"
#include "settings.h"
#include "source.h"

// Has no members because callers only pass its address around. The handle really holds an Engine
// address, which H casts in and E casts back.
struct CapdeckSource {};
// Holds one open time-lapse writer. Its address is the handle the caller gets, and deleting it
// destroys the writer too.
struct CapdeckAvi {
  std::unique_ptr<capdeck::AviWriter> writer;
};

namespace capdeck {

namespace {

std::mutex liveLock;  // guards live, avis
// Owns the engines. Adopt puts each one in, and capdeck_stop and capdeck_fini take them out before
// deleting them. An address that isn't in here isn't a valid handle.
std::set<Engine*> live;
std::set<CapdeckAvi*> avis;
std::atomic<bool> synthetic{false};
// A copy of the setting of the same name, so that MarkerCaptureAfter needn't fetch the whole
// settings. capdeck_init, capdeck_set_settings_file and marker_set_captureafter each have to
// refresh it.
std::atomic<int> captureAfter{0};
std::atomic<bool> factory{false};
std::atomic<unsigned> factoryRate{30};

// Turns a handle back into its engine by looking the address up in live. The pointer is compared
// and not followed, so null or a handle already stopped gives nullptr, which each caller turns
// into its own failure value. Takes liveLock, so it must not be called with that lock held.
Engine* E(HCAPDECK h) {
  auto* e = reinterpret_cast<Engine*>(h);
  std::lock_guard<std::mutex> lock(liveLock);
  return live.count(e) ? e : nullptr;
}
HCAPDECK H(Engine* e) { return reinterpret_cast<HCAPDECK>(e); }

// The flag set by capdeck_enable_synthetic wins. Without it the environment variable must be
// exactly "1", so "true" or "01" leaves the synthetic devices out.
bool SyntheticOn() {
  if (synthetic.load()) return true;
  const char* env = std::getenv("CAPDECK_SYNTHETIC");
  return env && std::strcmp(env, "1") == 0;
}

// Null becomes an empty string, since building a std::u16string from a null pointer is undefined.
std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Cuts the text to fit and ends it with a zero. With capacity 4, "abcdef" comes out as "abc" and
// the zero. A null buffer or a capacity below 1 writes nothing.
void CopyOut(const std::u16string& s, char16_t* out, int capacity) {
  if (!out || capacity <= 0) return;
  // One place is kept for the closing zero, so n is at most capacity - 1 and out[n] stays inside
  // the buffer.
  const size_t n = std::min(s.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(s.begin(), n, out);
  out[n] = 0;
}

// Puts x in the low 32 bits and y in the high 32. The step through uint32_t stops a negative x
// from spreading its sign bits over y: x = -1, y = 2 gives 0x00000002FFFFFFFF.
uint64_t Pack(int32_t x, int32_t y) {
  return static_cast<uint64_t>(static_cast<uint32_t>(x)) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

// The common end of capdeck_device and capdeck_file: wraps the source in an engine, gives it the
// saved marker settings and registers it. The source, id and name move into the engine.
HCAPDECK Adopt(CapdeckWindow frame, CapdeckWindow view, std::unique_ptr<Source> src, std::u16string id,
               std::u16string name) {
  // The factories' failure and an unknown device kind both arrive here as a null source, so the
  // callers needn't check for it themselves.
  if (!src) return nullptr;
  auto* e = new Engine(frame, view, std::move(src), std::move(id), std::move(name));
  const Settings s = GetSettings();
  // Done before the engine enters live, so no call can find it by its handle while it still has
  // default markers.
  e->EditOverlays([&](OverlayState& o) {
    o.geo = s.geo;
    o.txt = s.txt;
  });
  std::lock_guard<std::mutex> lock(liveLock);
  live.insert(e);
  return H(e);
}

int StartRecording(Engine& e, const std::u16string& path, unsigned timeLimit, unsigned frameLimit, int quality) {
  return e.StartRecording(path, timeLimit, frameLimit, quality);
}

}  // namespace

// Reads the cached copy, so no settings lock or file is involved.
bool MarkerCaptureAfter() { return captureAfter.load() != 0; }

}  // namespace capdeck

using namespace capdeck;

// ---- the library ----
int capdeck_init(CapdeckFrameFn frame, void* ctx) {
  // A call of the old callback in flight ends first: its context may go once this returns.
  std::lock_guard<std::mutex> call(FrameCallbackLock());
  // Taken after the frame callback lock, in the same order as in capdeck_fini. Reversing one of
  // the two could leave both calls waiting for each other.
  std::lock_guard<std::mutex> lock(GlobalsLock());
  TheGlobals().frame = frame;
  TheGlobals().frameCtx = ctx;
  captureAfter.store(GetSettings().captureAfter);
  return CAPDECK_OK;
}

// Ends all that is still open: takes over both sets, deletes their members and then clears the
// frame callback. Handles given out earlier fail their lookup from the swap on.
void capdeck_fini(void) {
  std::set<Engine*> engines;
  std::set<CapdeckAvi*> writers;
  {
    std::lock_guard<std::mutex> lock(liveLock);
    // The swap empties the set under the lock while the deletes run outside it. A frame thread
    // whose callback calls an exported function needs liveLock in E, so holding it while waiting
    // for that thread to end would deadlock.
    engines.swap(live);
    writers.swap(avis);
  }
  // The sources' threads end first (a frame thread may be in the callback), then the callback goes.
  for (Engine* e : engines) delete e;
  for (CapdeckAvi* a : writers) delete a;
  // Taken only after the engines are gone. Held during the deletes, it would block a frame thread
  // on its way into the callback while its engine waits for that thread.
  std::lock_guard<std::mutex> call(FrameCallbackLock());
  std::lock_guard<std::mutex> lock(GlobalsLock());
  TheGlobals().frame = nullptr;
  TheGlobals().frameCtx = nullptr;
}

void capdeck_set_poster(CapdeckPostFn post, void* ctx) {
  std::lock_guard<std::mutex> lock(GlobalsLock());
  TheGlobals().post = post;
  TheGlobals().postCtx = ctx;
}

void capdeck_register_messages(CapdeckWindow mainWindow, const unsigned* numbers, int count) {
  std::lock_guard<std::mutex> lock(GlobalsLock());
  TheGlobals().mainWindow = mainWindow;
  // A null table or a count of 0 keeps the earlier numbers, a short table replaces only the first
  // ones, and entries from CAPDECK_MSG_COUNT on are ignored.
  for (int i = 0; numbers && i < count && i < CAPDECK_MSG_COUNT; ++i) TheGlobals().messages[i] = numbers[i];
}

void capdeck_set_library_folder(const char* folder) { SetLibraryFolder(folder ? folder : ""); }
void capdeck_set_settings_file(const char* path) {
  SetSettingsFile(path ? path : "");
  // The new file may hold another value, so the cached copy is read again.
  captureAfter.store(GetSettings().captureAfter);
}
int capdeck_settings_saved(void) { return SettingsSaved() ? 1 : 0; }
void capdeck_enable_synthetic(int on) { synthetic.store(on != 0); }

int capdeck_device_list(CapdeckDeviceInfo* list, int capacity) {
  std::vector<CapdeckDeviceInfo> all;
  ListNativeDevices(all);
  ListNetDevices(all);
  ListUvcDevices(all);
  if (SyntheticOn()) ListSyntheticDevices(all);
  // The result is the number of entries that fit, not the number found: 5 devices with capacity 3
  // give 3. A negative capacity counts as 0, which keeps copy_n from getting a negative count.
  const int n = std::min(static_cast<int>(all.size()), std::max(capacity, 0));
  if (list) std::copy_n(all.begin(), n, list);
  return n;
}

// ---- sources ----
HCAPDECK capdeck_device(CapdeckWindow frame, CapdeckWindow view, const CapdeckDeviceEntry* entry) {
  // Only the id is required. A missing name becomes an empty one through Str.
  if (!entry || !entry->id) return nullptr;
  const std::u16string id = entry->id;
  const std::u16string name = Str(entry->name);
  std::unique_ptr<Source> src;
  // The kind picks the factory. An unlisted kind leaves src null, and Adopt then returns a null
  // handle.
  switch (entry->kind) {
    case CAPDECK_KIND_NATIVE: src = MakeNativeSource(id, entry->model); break;
    case CAPDECK_KIND_NETWORK:
    case CAPDECK_KIND_BROADCAST:
    case CAPDECK_KIND_URL: src = MakeNetSource(id, entry->kind); break;
    case CAPDECK_KIND_FILE: src = MakeFileSource(id); break;
    case CAPDECK_KIND_CAMERA:
      // Tests for a prefix: rfind with position 0 can match only at the start, so an id with
      // "synthetic:" further in goes to MakeUvcSource.
      if (id.rfind(u"synthetic:", 0) == 0) src = MakeSyntheticSource(id, CAPDECK_KIND_CAMERA, entry->family);
      else src = MakeUvcSource(id);
      break;
    default: break;
  }
  return Adopt(frame, view, std::move(src), id, name);
}

HCAPDECK capdeck_file(CapdeckWindow frame, CapdeckWindow view, const char16_t* path) {
  if (!path || !*path) return nullptr;
  // The path serves as both the engine's id and its name.
  return Adopt(frame, view, MakeFileSource(path), path, path);
}

int capdeck_start(HCAPDECK h, const CapdeckRoiList* saved) {
  Engine* e = E(h);
  return e ? e->Start(saved) : CAPDECK_E_INVALIDARG;
}

void capdeck_stop(HCAPDECK h) {
  Engine* e = E(h);
  if (!e) return;
  {
    std::lock_guard<std::mutex> lock(liveLock);
    // Removed from live before the delete, so a later call with this handle is refused. The delete
    // itself runs without the lock, for the reason given by the swap in capdeck_fini.
    live.erase(e);
  }
  delete e;
}

int capdeck_get_state(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->State() : CAPDECK_STATE_NONE;
}
int capdeck_put_state(HCAPDECK h, int state) {
  Engine* e = E(h);
  return e ? e->PutState(state) : CAPDECK_E_INVALIDARG;
}
int capdeck_fpreviewing(HCAPDECK h) {
  Engine* e = E(h);
  return e && e->Previewing() ? 1 : 0;
}
int capdeck_fsource(HCAPDECK h) {
  Engine* e = E(h);
  return e && e->source().IsCamera() ? 1 : 0;
}
int capdeck_fcapturing(HCAPDECK h) {
  Engine* e = E(h);
  return e && e->Capturing() ? 1 : 0;
}
// No broadcast can be started (capdeck_start_broadcast answers CAPDECK_E_NOTIMPL), so this is 0
// for every handle, valid or not.
int capdeck_fbroadcasting(HCAPDECK) { return 0; }
void* capdeck_get_interface(HCAPDECK h, const void* iid) {
  Engine* e = E(h);
  if (!e) return nullptr;
  // A null iid asks for the source's main interface, any other for the control it names.
  return iid ? e->source().Control(iid) : e->source().Interface();
}
int capdeck_get_kind(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->kind() : 0;
}
// The unnamed third argument is ignored. Only the event and its value reach the source.
int capdeck_notify(HCAPDECK h, int event, int, intptr_t value) {
  Engine* e = E(h);
  return e ? e->source().Notify(event, value) : CAPDECK_E_INVALIDARG;
}

// ---- sizes ----
int capdeck_video_size(HCAPDECK h, int* width, int* height) {
  Engine* e = E(h);
  Size s;
  // Returns 1 or 0 here, not a CAPDECK_ code. On 0 the caller's width and height keep what they
  // held.
  if (!e || !width || !height || !e->source().VideoSize(s)) return 0;
  *width = s.width;
  *height = s.height;
  return 1;
}
int capdeck_stillimage_size(HCAPDECK h, int* width, int* height) {
  Engine* e = E(h);
  Size s;
  if (!e || !width || !height || !e->source().StillSize(s)) return 0;
  *width = s.width;
  *height = s.height;
  return 1;
}
// Copies the capabilities into a block the caller owns and returns their count. An empty list or a
// failed allocation gives 0 and a null *list.
static int CapList(const std::vector<CapdeckCapability>& caps, CapdeckCapability** list) {
  if (!list) return 0;
  *list = nullptr;
  if (caps.empty()) return 0;
  // From calloc, because capdeck_free_capability releases it with std::free. Memory from new would
  // not match.
  auto* out = static_cast<CapdeckCapability*>(std::calloc(caps.size(), sizeof(CapdeckCapability)));
  if (!out) return 0;
  std::copy(caps.begin(), caps.end(), out);
  *list = out;
  return static_cast<int>(caps.size());
}
int capdeck_get_capability(HCAPDECK h, CapdeckCapability** list) {
  Engine* e = E(h);
  if (!e) {
    // Cleared for a dead handle too, so a caller that frees the list whatever the count passes
    // null, which std::free ignores.
    if (list) *list = nullptr;
    return 0;
  }
  return CapList(e->source().Capabilities(), list);
}
int capdeck_get_stillimage_capability(HCAPDECK h, CapdeckCapability** list) {
  Engine* e = E(h);
  if (!e) {
    if (list) *list = nullptr;
    return 0;
  }
  return CapList(e->source().StillCapabilities(), list);
}
void capdeck_free_capability(CapdeckCapability* list) { std::free(list); }
int capdeck_put_size(HCAPDECK h, int width, int height) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  if (width <= 0 || height <= 0) return CAPDECK_E_INVALIDARG;
  e->SetDisplaySize(width, height);
  return CAPDECK_OK;
}
int capdeck_put_esize(HCAPDECK h, int index, int still) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  const int r = e->source().PutSizeIndex(index, still != 0);
  // Reported only when the source took the index. Results from 0 up count as success, and a
  // negative one goes back to the caller without an event.
  if (r >= 0) e->OnEvent(CAPDECK_EVENT_SIZE, 0);
  return r;
}
int capdeck_put_roi(HCAPDECK h, int x, int y, int width, int height) {
  Engine* e = E(h);
  return e ? e->source().PutRoi(x, y, width, height) : CAPDECK_E_INVALIDARG;
}
int capdeck_get_roi(HCAPDECK h, int* x, int* y, int* width, int* height) {
  Engine* e = E(h);
  if (!e || !x || !y || !width || !height) return CAPDECK_E_INVALIDARG;
  return e->source().GetRoi(*x, *y, *width, *height);
}
int capdeck_get_flip(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->source().Flip() : 0;
}
int capdeck_get_chrome(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->source().Chrome() : 0;
}
int capdeck_put_codec(HCAPDECK h, int codec) {
  Engine* e = E(h);
  return e ? e->source().PutCodec(codec) : CAPDECK_E_INVALIDARG;
}
uint32_t capdeck_get_fourcc(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->source().FourCC() : 0;
}

// ---- triggering and capture ----
int capdeck_put_trigger(HCAPDECK h, int mode, int state) {
  Engine* e = E(h);
  return e ? e->PutTrigger(mode, state) : CAPDECK_E_INVALIDARG;
}
int capdeck_put_capture(HCAPDECK h, int format) {
  Engine* e = E(h);
  return e ? e->PutCaptureFormat(format) : CAPDECK_E_INVALIDARG;
}
int capdeck_get_capture(HCAPDECK h) {
  Engine* e = E(h);
  // A dead handle can't be told from a live one here: both may answer CAPDECK_FORMAT_RGB24.
  return e ? e->CaptureFormat() : CAPDECK_FORMAT_RGB24;
}
int capdeck_can_grabber(HCAPDECK h, int format) {
  Engine* e = E(h);
  return e && e->CanGrab(format) ? 1 : 0;
}
int capdeck_grabber(HCAPDECK h, void* buffer, CapdeckGrabInfo* info, size_t size, int format, int still, int left,
                    int top, int rightMargin, int bottomMargin) {
  Engine* e = E(h);
  return e && e->Grab(buffer, info, size, format, still != 0, left, top, rightMargin, bottomMargin) ? 1 : 0;
}
int capdeck_grabber_stillimage(HCAPDECK h, int type) {
  Engine* e = E(h);
  // Types outside 0 to 3 are refused before the engine sees them, and its negative error codes are
  // folded into a plain 0.
  return e && type >= 0 && type <= 3 && e->RequestStill(type) >= 0 ? 1 : 0;
}
size_t capdeck_copy_preview(HCAPDECK h, void* buffer, size_t size) {
  Engine* e = E(h);
  return e ? e->CopyPreview(buffer, size) : 0;
}
int capdeck_reg_frame_pre(HCAPDECK h, int enable, CapdeckFramePreFn fn, void* ctx) {
  Engine* e = E(h);
  return e ? e->RegisterFrameHook(enable != 0, fn, ctx) : CAPDECK_E_INVALIDARG;
}
int capdeck_get_property(HCAPDECK h, char16_t frames[32], char16_t rate[32]) {
  Engine* e = E(h);
  // Emptied before the handle is checked, so after a failure both texts are empty strings and not
  // old contents. Either buffer may be null.
  if (frames) frames[0] = 0;
  if (rate) rate[0] = 0;
  uint64_t n = 0;
  double fps = 0;
  if (!e || !e->Rate(n, fps)) return CAPDECK_E_UNEXPECTED;
  CopyOut(QString::number(n).toStdU16String(), frames, 32);
  // Rounded to one decimal, with a point whatever the locale: 29.97 becomes "30.0".
  CopyOut(QString::number(fps, 'f', 1).toStdU16String(), rate, 32);
  return CAPDECK_OK;
}

// ---- recording ----
int capdeck_start_capture_astro(HCAPDECK h, const char16_t* path, unsigned timeLimit, unsigned frameLimit) {
  Engine* e = E(h);
  if (!e || !path || !*path) return CAPDECK_E_INVALIDARG;
  // Passes -1 in place of a quality, just as capdeck_start_capture_micro does for file type 0.
  return StartRecording(*e, path, timeLimit, frameLimit, -1);
}
// Records with the saved options. With quick set the next path is taken without asking, otherwise
// the wizard edits a copy of the options and supplies the path. showRename is read on the way in
// and written on the way out, and may be null.
int capdeck_start_capture_micro(HCAPDECK h, int quick, int* showRename) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  Settings s = GetSettings();
  std::u16string path;
  int rename = showRename ? *showRename : 0;
  if (quick) {
    path = NextRecordPath(s.record);
  } else if (!RecordWizard(s.record, rename, path)) {
    // Leaves before PutSettings, so what was changed in a cancelled wizard is dropped with the
    // copy and *showRename stays as it was.
    return CAPDECK_E_CANCELLED;
  }
  if (path.empty()) return CAPDECK_E_FAIL;
  // Saved before the recording starts, so the chosen options are kept even if the start then
  // fails.
  PutSettings(s);
  if (showRename) *showRename = rename;
  const int quality = s.record.fileType == 0 ? -1 : s.record.quality;
  return StartRecording(*e, path, s.record.timeLimit, s.record.frameLimit, quality);
}
int capdeck_stop_capture(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->StopRecording(false) : CAPDECK_E_INVALIDARG;
}
uint32_t capdeck_get_capstarttime(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->RecordStart() : 0;
}
unsigned capdeck_get_timelimit(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->TimeLimit() : 0;
}
unsigned capdeck_get_framelimit(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->FrameLimit() : 0;
}
unsigned capdeck_get_framecount(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->FrameCount() : 0;
}
unsigned capdeck_filesize(HCAPDECK h) {
  Engine* e = E(h);
  return e ? e->FileSizeKiB() : 0;
}
int capdeck_filepath(HCAPDECK h, char16_t* path, int capacity) {
  Engine* e = E(h);
  if (!e || !path || capacity <= 0) return CAPDECK_E_INVALIDARG;
  const std::u16string p = e->RecordPath();
  // The text is copied before the result is decided. With no recording path the caller gets an
  // empty string along with CAPDECK_E_UNEXPECTED.
  CopyOut(p, path, capacity);
  return p.empty() ? CAPDECK_E_UNEXPECTED : CAPDECK_OK;
}
int capdeck_record_options(CapdeckWindow) {
  Settings s = GetSettings();
  // The dialog edits a copy, so a cancel leaves the stored settings alone. The two option dialogs
  // below work the same way.
  if (!RecordOptionsDialog(s.record)) return CAPDECK_E_CANCELLED;
  PutSettings(s);
  return CAPDECK_OK;
}
int capdeck_record_file_options(CapdeckWindow) {
  Settings s = GetSettings();
  if (!RecordFileOptionsDialog(s.record)) return CAPDECK_E_CANCELLED;
  PutSettings(s);
  return CAPDECK_OK;
}
int capdeck_record_dir_options(CapdeckWindow) {
  Settings s = GetSettings();
  if (!RecordDirOptionsDialog(s.record)) return CAPDECK_E_CANCELLED;
  PutSettings(s);
  return CAPDECK_OK;
}
int capdeck_record_dir(char16_t* folder, int capacity) {
  if (!folder || capacity <= 0) return CAPDECK_E_INVALIDARG;
  CopyOut(RecordFolder(), folder, capacity);
  return CAPDECK_OK;
}
int capdeck_start_broadcast(HCAPDECK h) { return E(h) ? CAPDECK_E_NOTIMPL : CAPDECK_E_INVALIDARG; }
// A live handle gets CAPDECK_E_UNEXPECTED because there is never a broadcast to stop.
int capdeck_stop_broadcast(HCAPDECK h) { return E(h) ? CAPDECK_E_UNEXPECTED : CAPDECK_E_INVALIDARG; }

// ---- time-lapse AVI ----
HCAPDECKAVI capdeck_avi_open(const char16_t* path, int width, int height, int quality, int frameRate) {
  if (!path || !*path) return nullptr;
  auto w = AviWriter::Open(ToUtf8(path), width, height, quality, frameRate);
  if (!w) return nullptr;
  // Made only once the file is open, so a handle stands for a working writer. It belongs to avis
  // until capdeck_avi_close or capdeck_fini takes it out.
  auto* a = new CapdeckAvi{std::move(w)};
  std::lock_guard<std::mutex> lock(liveLock);
  avis.insert(a);
  return a;
}
int capdeck_avi_write(HCAPDECKAVI avi, const void* rows) {
  if (!avi || !rows) return CAPDECK_E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(liveLock);
    // Looked up by address before it is followed, so a handle already closed is refused. The lock
    // is dropped before the write, which keeps a slow disk from holding up every other handle
    // lookup.
    if (!avis.count(avi)) return CAPDECK_E_INVALIDARG;
  }
  return avi->writer->Write(rows) ? CAPDECK_OK : CAPDECK_E_FAIL;
}
int capdeck_avi_close(HCAPDECKAVI avi) {
  if (!avi) return CAPDECK_E_INVALIDARG;
  {
    std::lock_guard<std::mutex> lock(liveLock);
    // The erase is check and claim in one step: if two calls close the same handle, only one gets
    // a 1 and goes on to the delete.
    if (!avis.erase(avi)) return CAPDECK_E_INVALIDARG;
  }
  // The result is kept because the delete follows whatever it is. After CAPDECK_E_FAIL the handle
  // is gone as well and must not be closed again.
  const bool ok = avi->writer->Close();
  delete avi;
  return ok ? CAPDECK_OK : CAPDECK_E_FAIL;
}

// ---- properties ----
static int GetProp(HCAPDECK h, int family, int property, int* value) {
  Engine* e = E(h);
  if (!e || !value) return CAPDECK_E_INVALIDARG;
  return e->source().GetProperty(family, property, *value);
}
static int PutProp(HCAPDECK h, int family, int property, int value) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  return e->source().PutProperty(family, property, value);
}
int capdeck_get_kfa(HCAPDECK h, int p, int* v) { return GetProp(h, CAPDECK_FAMILY_KFA, p, v); }
int capdeck_put_kfa(HCAPDECK h, int p, int v) { return PutProp(h, CAPDECK_FAMILY_KFA, p, v); }
int capdeck_get_kfb(HCAPDECK h, int p, int* v) { return GetProp(h, CAPDECK_FAMILY_KFB, p, v); }
int capdeck_put_kfb(HCAPDECK h, int p, int v) { return PutProp(h, CAPDECK_FAMILY_KFB, p, v); }
int capdeck_get_kfc(HCAPDECK h, int p, int* v) { return GetProp(h, CAPDECK_FAMILY_KFC, p, v); }
int capdeck_put_kfc(HCAPDECK h, int p, int v) { return PutProp(h, CAPDECK_FAMILY_KFC, p, v); }
int capdeck_range_kfb(HCAPDECK h, int p, int* lo, int* hi, int* def) {
  Engine* e = E(h);
  // All four results are handed on as references, so none of the pointers may be null.
  if (!e || !lo || !hi || !def) return CAPDECK_E_INVALIDARG;
  return e->source().PropertyRange(CAPDECK_FAMILY_KFB, p, *lo, *hi, *def);
}

// ---- markers, watermark, scale bar ----
void marker_get_markergeo(MarkerGeo* out) {
  if (out) *out = GetSettings().geo;
}
// Changes the stored settings, which Adopt copies into each engine it makes. It edits no open
// engine; capdeck_put_markergeo does that for one handle.
void marker_set_markergeo(const MarkerGeo* in) {
  if (!in) return;
  Settings s = GetSettings();
  s.geo = *in;
  PutSettings(s);
}
void marker_get_markertxt(MarkerTxt* out) {
  if (out) *out = GetSettings().txt;
}
void marker_set_markertxt(const MarkerTxt* in) {
  if (!in) return;
  Settings s = GetSettings();
  // The whole settings are read and put back, so that the other fields survive a change of this
  // one.
  s.txt = *in;
  PutSettings(s);
}
int marker_get_captureafter(void) { return captureAfter.load(); }
void marker_set_captureafter(int on) {
  Settings s = GetSettings();
  // Stored as 0 or 1, so marker_get_captureafter gives back 1 after any nonzero argument.
  s.captureAfter = on ? 1 : 0;
  PutSettings(s);
  captureAfter.store(s.captureAfter);
}
void marker_grey(void* rows, int w, int h, int bpp) { GreyRows(static_cast<uint8_t*>(rows), w, h, bpp); }
void marker_negative(void* rows, int w, int h, int bpp) { NegativeRows(static_cast<uint8_t*>(rows), w, h, bpp); }
void marker_flip(void* rows, int w, int h, int bpp, int flip) { FlipRows(static_cast<uint8_t*>(rows), w, h, bpp, flip); }

// Changes the markers of this engine only. The stored settings, and so the engines opened later,
// keep theirs.
int capdeck_put_markergeo(HCAPDECK h, const MarkerGeo* geo) {
  Engine* e = E(h);
  if (!e || !geo) return CAPDECK_E_INVALIDARG;
  e->EditOverlays([&](OverlayState& o) { o.geo = *geo; });
  return CAPDECK_OK;
}
int capdeck_put_markertxt(HCAPDECK h, const MarkerTxt* txt) {
  Engine* e = E(h);
  if (!e || !txt) return CAPDECK_E_INVALIDARG;
  e->EditOverlays([&](OverlayState& o) { o.txt = *txt; });
  return CAPDECK_OK;
}
// Shifts the marker and returns the offsets now in force, packed by Pack. A dead handle gives 0,
// the same as a marker at offset 0, 0.
uint64_t capdeck_markergeo_move(HCAPDECK h, int dx, int dy) {
  Engine* e = E(h);
  if (!e) return 0;
  MarkerGeo g{};
  e->EditOverlays([&](OverlayState& o) {
    // Each offset stops at -50 or 50: from 45, a dx of 10 gives 50, and a following dx of -10
    // gives 40.
    o.geo.xOffset = std::clamp(o.geo.xOffset + dx, -50, 50);
    o.geo.yOffset = std::clamp(o.geo.yOffset + dy, -50, 50);
    g = o.geo;
  });
  return Pack(g.xOffset, g.yOffset);
}
// Replaces the watermark with a copy of a packed bitmap, so the caller may free its own
// afterwards. A null dib puts a default Watermark in place of the old one.
int capdeck_set_water(HCAPDECK h, const void* dib) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  Watermark wm;
  if (dib) {
    const auto* hd = static_cast<const CapdeckBitmapHeader*>(dib);
    // Takes uncompressed 24 or 32 bit bitmaps of up to 8192 pixels a side. The height must be
    // positive, which in a DIB means bottom row first, as in a Frame. A refusal here leaves the
    // present watermark in place.
    if (hd->biSize < 40 || hd->biWidth <= 0 || hd->biHeight <= 0 || hd->biWidth > 8192 || hd->biHeight > 8192 ||
        (hd->biBitCount != 24 && hd->biBitCount != 32) || hd->biCompression != 0)
      return CAPDECK_E_INVALIDARG;
    // The rows are found by the header's own size, so the longer header versions work too.
    const auto* rows = static_cast<const uint8_t*>(dib) + hd->biSize;
    const uint32_t stride = StrideOf(hd->biWidth, hd->biBitCount);
    wm.image.Allocate(hd->biWidth, hd->biHeight, 24);
    for (int y = 0; y < hd->biHeight; ++y) {
      const uint8_t* s = rows + static_cast<size_t>(stride) * y;
      uint8_t* d = wm.image.Row(y);
      // Takes blue, green and red of each pixel and drops the fourth byte of a 32 bit one. Row y
      // goes to row y, as both sides count from the bottom.
      for (int x = 0; x < hd->biWidth; ++x) std::memcpy(d + 3 * x, s + (hd->biBitCount / 8) * x, 3);
    }
    wm.x = wm.y = 16;
  }
  // Moves the image in instead of copying it, so wm is spent after this one edit.
  e->EditOverlays([&](OverlayState& o) { o.water = std::move(wm); });
  return CAPDECK_OK;
}
int capdeck_water_can(HCAPDECK h) {
  Engine* e = E(h);
  return e && !e->Overlays().water.empty() ? 1 : 0;
}
uint64_t capdeck_water_move(HCAPDECK h, int dx, int dy) {
  Engine* e = E(h);
  if (!e) return 0;
  int x = 0, y = 0;
  e->EditOverlays([&](OverlayState& o) {
    // Unlike the marker's offsets, the position has no limits here.
    o.water.x += dx;
    o.water.y += dy;
    x = o.water.x;
    y = o.water.y;
  });
  return Pack(x, y);
}
int capdeck_water_rotate(HCAPDECK h, int da) {
  Engine* e = E(h);
  if (!e) return 0;
  int a = 0;
  e->EditOverlays([&](OverlayState& o) {
    // Wraps at a full turn of 360000 but keeps the sign: 350000 turned by 20000 gives 10000, while
    // 10000 turned by -20000 gives -10000. The stored angle can therefore be negative.
    o.water.angle = (o.water.angle + da) % 360000;
    a = o.water.angle;
  });
  return a;
}
int capdeck_water_movedlg(HCAPDECK h, CapdeckWindow) {
  Engine* e = E(h);
  if (!e || !capdeck_water_can(h)) return CAPDECK_E_UNEXPECTED;
  const Watermark wm = e->Overlays().water;
  int x = wm.x, y = wm.y;
  if (!WatermarkMoveDialog(x, y)) return CAPDECK_E_CANCELLED;
  // Applies the difference, not the dialog's position: from 16 to 40 adds 24. A move made through
  // the API while the dialog was open is kept that way.
  capdeck_water_move(h, x - wm.x, y - wm.y);
  return CAPDECK_OK;
}
int capdeck_water_rotatedlg(HCAPDECK h, CapdeckWindow) {
  Engine* e = E(h);
  if (!e || !capdeck_water_can(h)) return CAPDECK_E_UNEXPECTED;
  const int before = e->Overlays().water.angle;
  int a = before;
  if (!WatermarkRotateDialog(a)) return CAPDECK_E_CANCELLED;
  // Again only the difference, which also sends the new angle through the wrap in
  // capdeck_water_rotate.
  capdeck_water_rotate(h, a - before);
  return CAPDECK_OK;
}
int capdeck_set_scale(HCAPDECK h, double previewLength, const char16_t* previewLabel, uint32_t stillLength,
                      const char16_t* stillLabel, const void* calibration) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  e->EditOverlays([&](OverlayState& o) {
    o.scale.previewLength = previewLength;
    o.scale.previewLabel = Str(previewLabel);
    o.scale.stillLength = stillLength;
    o.scale.stillLabel = Str(stillLabel);
    // Only whether a calibration was given is kept. The data behind the pointer is neither read
    // nor stored.
    o.scale.calibrated = calibration != nullptr;
  });
  return CAPDECK_OK;
}
int capdeck_set_tick(HCAPDECK h, double tick) {
  Engine* e = E(h);
  if (!e) return CAPDECK_E_INVALIDARG;
  e->EditOverlays([&](OverlayState& o) { o.scale.tick = tick; });
  return CAPDECK_OK;
}

// ---- playback ----
int capdeck_get_seek(HCAPDECK h, uint64_t* duration) {
  Engine* e = E(h);
  uint64_t ms = 0;
  if (duration) *duration = 0;
  // A length of 0 counts as no seeking at all, so 1 comes with a nonzero duration.
  if (!e || !e->source().Duration(ms) || ms == 0) return 0;
  // The source counts milliseconds and the caller 100 ns units: 2500 ms becomes 25000000.
  // capdeck_get_pos and capdeck_put_pos use the same factor.
  if (duration) *duration = ms * 10000;
  return 1;
}
uint64_t capdeck_get_pos(HCAPDECK h) {
  Engine* e = E(h);
  uint64_t ms = 0;
  return e && e->source().Position(ms) ? ms * 10000 : 0;
}
int capdeck_put_pos(HCAPDECK h, uint64_t position) {
  Engine* e = E(h);
  // The division drops any part of a millisecond: 25009999 seeks to 2500 ms.
  return e ? e->source().Seek(position / 10000) : CAPDECK_E_INVALIDARG;
}

// ---- the library's dialogs ----
int capdeck_dialog(HCAPDECK h, int index) {
  Engine* e = E(h);
  // The dialogs exist for cameras only, with index 0 or 1. capdeck_fdialog applies the same test
  // before it gives their text.
  if (!e || e->kind() != CAPDECK_KIND_CAMERA || index < 0 || index > 1) return CAPDECK_E_UNEXPECTED;
  return SourceDialog(*e, index) ? CAPDECK_OK : CAPDECK_E_CANCELLED;
}
int capdeck_fdialog(HCAPDECK h, int index, char16_t* text, int capacity) {
  Engine* e = E(h);
  if (!e || e->kind() != CAPDECK_KIND_CAMERA || index < 0 || index > 1) return 0;
  CopyOut(SourceDialogText(*e, index), text, capacity);
  return 1;
}
int capdeck_diagnose(HCAPDECK h, CapdeckWindow) {
  // The handle isn't required here: a dead one reaches the dialog as a null engine, and the result
  // is CAPDECK_OK either way.
  DiagnoseDialog(E(h));
  return CAPDECK_OK;
}

// ---- grey calibration ----
int capdeck_put_greycalibration(HCAPDECK h, const CapdeckRect* rect, CapdeckWindow window, unsigned message) {
  Engine* e = E(h);
  return e ? e->PutGreyCalibration(rect, window, message) : CAPDECK_E_INVALIDARG;
}
// Needs no handle, since it measures the pixels passed in. A null rect gives 0, as MeanGrey takes
// the rectangle by reference.
double capdeck_greycalibration(const void* pixels, int bits, int width, int height, const CapdeckRect* rect,
                               const void* colourTable) {
  if (!rect) return 0;
  return MeanGrey(static_cast<const uint8_t*>(pixels), bits, width, height, *rect,
                  static_cast<const uint8_t*>(colourTable));
}

// ---- factory mode ----
void capdeck_factorymode(int on) { factory.store(on != 0); }
// A rate of 0 is stored as 1, so capdeck_get_framerate never returns 0.
void capdeck_set_framerate(unsigned rate) { factoryRate.store(rate ? rate : 1); }
unsigned capdeck_get_framerate(void) { return factoryRate.load(); }
