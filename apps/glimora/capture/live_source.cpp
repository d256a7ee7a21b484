/*
 * Passes the live frame's calls on to the capture library through one handle, and turns the
 * library's codes, out-parameters and C lists into bools, optionals and strings. Open creates the
 * object only for a handle that is not null, so the members use h_ without testing it, and the
 * destructor hands it back with a stop. The two helpers in the anonymous namespace take the
 * library function as a parameter, so that preview and still sizes share one body.
 */
#include "capture/live_source.h"

namespace {

// The best size of a capability list (freed here): of the largest area (a later entry strictly larger), or
// for stills wider or taller than the best so far; nullopt for an empty list.
std::optional<std::pair<int, int>> BestCapability(int (*list)(HCAPDECK, CapdeckCapability**), HCAPDECK h, bool byArea) {
  CapdeckCapability* caps = nullptr;
  const int n = list(h, &caps);
  int w = 0, ht = 0;
  for (int i = 0; i < n; ++i) {
    // The area is computed in 64 bits so that large sizes can't overflow int. The two rules can
    // choose differently: after 4000x3000, an entry of 3000x3200 replaces it for stills because it
    // is taller, but not by area (9,600,000 against 12,000,000). Equal entries keep the earlier
    // one under both rules.
    const bool better = byArea ? static_cast<int64_t>(caps[i].width) * caps[i].height > static_cast<int64_t>(w) * ht
                               : caps[i].width > w || caps[i].height > ht;
    if (better) {
      w = caps[i].width;
      ht = caps[i].height;
    }
  }
  // The free comes before the test for an empty list, so both ways out pass it; the chosen width
  // and height are already copied into locals.
  capdeck_free_capability(caps);
  // Without entries the loop never ran and both values are still 0; nullopt keeps a caller from
  // taking 0x0 as a size.
  if (n <= 0) return std::nullopt;
  return std::pair(w, ht);
}

// Here a zero result of the library call means failure, unlike GetRoi below, where only a negative
// one does.
std::optional<std::pair<int, int>> SizeOf(int (*read)(HCAPDECK, int*, int*), HCAPDECK h) {
  int w = 0, ht = 0;
  if (!read(h, &w, &ht)) return std::nullopt;
  return std::pair(w, ht);
}

}  // namespace

std::unique_ptr<LiveSource> LiveSource::Open(HWND frame, HWND view, const DeviceEntry& entry) {
  HCAPDECK h = nullptr;
  if (entry.kind == kKindFile) {
    h = capdeck_file(frame, view, entry.id.c_str());
  } else {
    const CapdeckDeviceEntry e = entry.ForCapture();
    h = capdeck_device(frame, view, &e);
  }
  // Tested before the object is built, so the destructor never passes a null handle to
  // capdeck_stop.
  if (!h) return nullptr;
  // The constructor is private, which std::make_unique can't reach, hence the plain new.
  return std::unique_ptr<LiveSource>(new LiveSource(h));
}

// The handle exists from Open on, so this stop also runs for a source that was never started.
LiveSource::~LiveSource() { capdeck_stop(h_); }

int LiveSource::Start(const std::vector<CapdeckRect>& regions) {
  // The list borrows the vector's storage and is itself a local, so it is valid only during this
  // call.
  const CapdeckRoiList list{static_cast<uint32_t>(regions.size()), regions.data()};
  return capdeck_start(h_, regions.empty() ? nullptr : &list);
}

int LiveSource::State() const { return capdeck_get_state(h_); }
int LiveSource::PutState(int state) { return capdeck_put_state(h_, state); }
bool LiveSource::Previewing() const { return capdeck_fpreviewing(h_) != 0; }
bool LiveSource::Capturing() const { return capdeck_fcapturing(h_) != 0; }
bool LiveSource::HasSource() const { return capdeck_fsource(h_) != 0; }
bool LiveSource::Broadcasting() const { return capdeck_fbroadcasting(h_) != 0; }
void* LiveSource::Interface() const { return capdeck_get_interface(h_, nullptr); }

std::optional<std::pair<int, int>> LiveSource::BestSize(bool still) const {
  // The last argument picks the rule: false for wider or taller, true for the largest area.
  return still ? BestCapability(capdeck_get_stillimage_capability, h_, false) : BestCapability(capdeck_get_capability, h_, true);
}
std::optional<std::pair<int, int>> LiveSource::VideoSize() const { return SizeOf(capdeck_video_size, h_); }
std::optional<std::pair<int, int>> LiveSource::StillSize() const { return SizeOf(capdeck_stillimage_size, h_); }
void LiveSource::PutSize(int width, int height) { capdeck_put_size(h_, width, height); }
// Zero and positive codes count as success; read the four values only after true.
bool LiveSource::GetRoi(int& x, int& y, int& w, int& h) const { return capdeck_get_roi(h_, &x, &y, &w, &h) >= 0; }
void LiveSource::PutRoi(int x, int y, int w, int h) { capdeck_put_roi(h_, x, y, w, h); }
int LiveSource::Flip() const { return capdeck_get_flip(h_); }
int LiveSource::PutCodec(int codec) { return capdeck_put_codec(h_, codec); }

bool LiveSource::CanGrab(int format) const { return capdeck_can_grabber(h_, format) != 0; }
size_t LiveSource::CopyPreview(void* buffer, size_t size) const { return capdeck_copy_preview(h_, buffer, size); }
bool LiveSource::RequestStill(int type) { return capdeck_grabber_stillimage(h_, type) != 0; }
int LiveSource::PutTrigger(int mode, int state) { return capdeck_put_trigger(h_, mode, state); }
int LiveSource::Notify(int code, int kind, intptr_t value) { return capdeck_notify(h_, code, kind, value); }
// The array sizes in the signature are not enforced by the compiler, as both parameters are plain
// pointers; the caller must provide 32 characters for each.
void LiveSource::Property(char16_t frames[32], char16_t rate[32]) const { capdeck_get_property(h_, frames, rate); }
void LiveSource::PutKfb(int property, int value) { capdeck_put_kfb(h_, property, value); }

std::optional<uint64_t> LiveSource::Duration() const {
  uint64_t duration = 0;
  // A length of zero is reported as none, so a duration that is returned can be used as a divisor.
  if (!capdeck_get_seek(h_, &duration) || !duration) return std::nullopt;
  return duration;
}
uint64_t LiveSource::Position() const { return capdeck_get_pos(h_); }
void LiveSource::PutPosition(uint64_t position) { capdeck_put_pos(h_, position); }

int LiveSource::StartRecording(const WString& path, unsigned timeLimit, unsigned frameLimit) {
  return capdeck_start_capture_astro(h_, path.c_str(), timeLimit, frameLimit);
}
int LiveSource::StartQuickRecording(bool quick, int& showRename) { return capdeck_start_capture_micro(h_, quick ? 1 : 0, &showRename); }
void LiveSource::StopRecording() { capdeck_stop_capture(h_); }
uint32_t LiveSource::RecordStart() const { return capdeck_get_capstarttime(h_); }
unsigned LiveSource::TimeLimit() const { return capdeck_get_timelimit(h_); }
unsigned LiveSource::FrameLimit() const { return capdeck_get_framelimit(h_); }
unsigned LiveSource::FrameCount() const { return capdeck_get_framecount(h_); }
unsigned LiveSource::FileSizeKiB() const { return capdeck_filesize(h_); }
WString LiveSource::RecordPath() const {
  // Filled with zeros, so the result is an empty string when the library writes nothing.
  char16_t path[1024] = {};
  capdeck_filepath(h_, path, 1024);
  return WString(path);
}

void LiveSource::SetScale(double previewLength, const WString& previewLabel, uint32_t stillLength, const WString& stillLabel,
                          const void* calibration) {
  // The labels go over as pointers into the caller's strings and stay valid only as long as those
  // do.
  capdeck_set_scale(h_, previewLength, previewLabel.c_str(), stillLength, stillLabel.c_str(), calibration);
}
void LiveSource::SetTick(double spacing) { capdeck_set_tick(h_, spacing); }
bool LiveSource::WatermarkCan() const { return capdeck_water_can(h_) != 0; }
uint64_t LiveSource::MoveWatermark(int dx, int dy) { return capdeck_water_move(h_, dx, dy); }
int LiveSource::RotateWatermark(int da) { return capdeck_water_rotate(h_, da); }
void LiveSource::WatermarkMoveDialog(HWND owner) { capdeck_water_movedlg(h_, owner); }
void LiveSource::WatermarkRotateDialog(HWND owner) { capdeck_water_rotatedlg(h_, owner); }
uint64_t LiveSource::MoveMarker(int dx, int dy) { return capdeck_markergeo_move(h_, dx, dy); }
