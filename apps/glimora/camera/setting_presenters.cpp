/*
 * Turns what the open camera reports into the values and texts a setting dialog shows, and turns
 * the user's input into writes. OnCameraChanged has to run first in each presenter: it keeps the
 * camera only when that camera offers the setting, and without one the input handlers write
 * nothing. Sampling, frame rate and bit rate write straight to the camera, while codec and binning
 * changes go to the live frame through LiveSettingPort. The presenters hold plain pointers and own
 * no camera, so they need another OnCameraChanged before the camera they hold goes away.
 */
#include "camera/setting_presenters.h"

#include <algorithm>
#include <set>

#include "camera/camera_types.h"
#include "shell/libraries.h"

namespace {

// The two values of 50 do not clash: one is an option of library cameras, the other a property
// passed to capdeck calls.
constexpr int kOptionMaxRate = 44, kOptionRate = 45, kOptionBandwidth = 46, kOptionMinRate = 50, kOptionBinning = 23,
              kKfbBitRate = 50;

// Splits the library cameras between SpeedSetting and PreciseFrameRateSetting, so that exactly one
// of the two accepts a given camera.
bool Precise(uint64_t flags) { return (flags & model_flag::kPreciseFrameRate) != 0; }

}  // namespace

int PylvexSettingCamera::GetSpeed(int& speed) {
  // The library fills an unsigned short, so the value goes through a local and the caller's int
  // changes only on success.
  unsigned short s = 0;
  const int r = cam_->get_Speed(&s);
  if (r >= 0) speed = s;
  return r;
}

int StrelnetSettings::Get(int code, int& value) {
  // A function absent from the loaded library gives -1, which callers testing for >= 0 treat like
  // a failed read.
  return lib_.Strelnet_get_Para && cam_ ? lib_.Strelnet_get_Para(cam_, code, &value) : -1;
}
int StrelnetSettings::Put(int code, int value) {
  return lib_.Strelnet_put_Para && cam_ ? lib_.Strelnet_put_Para(cam_, code, value) : -1;
}
const StrelnetParamRange* StrelnetSettings::Range(int code) const {
  // The bounds are tested before the code is used as an index. The returned pointer refers into
  // the device record and is good only as long as that record.
  if (code < 0 || code >= STRELNET_PARA_COUNT || dev_.range[code].disabled) return nullptr;
  return &dev_.range[code];
}
bool StrelnetSettings::Codecs(std::vector<uint32_t>& codes) {
  codes.clear();
  if (!lib_.Strelnet_get_Codec || !cam_) return false;
  uint32_t buffer[64] = {};
  const int n = lib_.Strelnet_get_Codec(cam_, buffer, 64);
  // A negative result gives an empty list, and one above 64 cannot read past the buffer. True
  // therefore means that the function exists, not that codes were found.
  codes.assign(buffer, buffer + std::clamp(n, 0, 64));
  return true;
}

// ---- sampling ----

void SamplingSetting::OnCameraChanged(ISettingCamera* camera, INetSettings* net) {
  cam_ = nullptr;
  net_ = nullptr;
  int v = 0;
  // The read doubles as the test for support. A library camera whose read fails leaves the setting
  // disabled; the network camera is tried only when no library camera was passed.
  if (camera && camera->GetMode(v) >= 0) cam_ = camera;
  else if (!camera && net && net->Range(STRELNET_PARA_BINSKIP) && net->Get(STRELNET_PARA_BINSKIP, v) >= 0) net_ = net;
  enabled = cam_ || net_;
  if (enabled) skip = v != 0;
}

void SamplingSetting::Choose(bool skipping) {
  if (!enabled) return;
  skip = skipping;
  // enabled means that one of the two pointers is set, so the else branch needs no check of its
  // own.
  if (cam_) cam_->PutMode(skipping ? 1 : 0);
  else net_->Put(STRELNET_PARA_BINSKIP, skipping ? 1 : 0);
}

// ---- frame-rate level ----

void SpeedSetting::OnCameraChanged(ISettingCamera* camera, uint64_t modelFlags) {
  cam_ = camera && !Precise(modelFlags) ? camera : nullptr;
  enabled = cam_ != nullptr;
  if (!cam_) return;
  const int most = cam_->MaxSpeed();
  // The maximum is set before Refresh, which clamps the position to it. A failed query keeps the
  // earlier maximum.
  if (most >= 0) maximum = most;
  Refresh();
}

void SpeedSetting::Refresh() {
  int v = 0;
  if (cam_ && cam_->GetSpeed(v) >= 0) position = std::clamp(v, 0, maximum);
}

void SpeedSetting::OnSlider(int p) {
  if (!cam_) return;
  position = p;
  cam_->PutSpeed(p);
}

// ---- precise frame rate ----

void PreciseFrameRateSetting::OnCameraChanged(ISettingCamera* camera, uint64_t modelFlags) {
  cam_ = camera && Precise(modelFlags) ? camera : nullptr;
  enabled = cam_ != nullptr;
  Refresh();
}

void PreciseFrameRateSetting::Refresh() {
  if (!cam_) return;
  int lo = 0, hi = 0, v = 0;
  // Both ends must be readable before either is stored, so the range never mixes an old end with a
  // new one. Readings of 10 and 300 show as "[1.0, 30.0]".
  if (cam_->GetOption(kOptionMinRate, lo) >= 0 && cam_->GetOption(kOptionMaxRate, hi) >= 0) {
    minimum = lo;
    maximum = hi;
    rangeText = Format(u"[%.1f, %.1f]", lo / 10.0, hi / 10.0);
  }
  if (cam_->GetOption(kOptionRate, v) >= 0) {
    current = v;
    valueText = Format(u"%.1f", v / 10.0);
  }
  if (cam_->GetOption(kOptionBandwidth, v) >= 0) {
    bandwidth = v;
    bandwidthText = Format(u"%d%%", v);
  }
}

void PreciseFrameRateSetting::OnRateSlider(int position) {
  if (!cam_) return;
  current = position;
  valueText = Format(u"%.1f", position / 10.0);
  cam_->PutOption(kOptionRate, position);
}

void PreciseFrameRateSetting::OnBandwidthSlider(int position) {
  if (!cam_) return;
  cam_->PutOption(kOptionBandwidth, position);
  Refresh();
}

// ---- bit rate ----

WString BitRateText(int value, bool kfb) {
  if (value == 0) return u"0";
  // 1536 gives "1.5" for a network camera but "1536" for Kfb. Zero was handled above, so it never
  // shows as "0.0".
  return kfb ? Format(u"%d", value) : Format(u"%.1f", value / 1024.0);
}

void BitRateSetting::Show(int value) {
  current = value;
  currentText = BitRateText(value, kfb_ != nullptr);
}

void BitRateSetting::OnCameraChanged(INetSettings* net, HCAPDECK kfb) {
  net_ = nullptr;
  kfb_ = nullptr;
  dragging = false;
  minimum = maximum = def = current = 0;
  minimumText = maximumText = currentText = u"0";
  int lo = 0, hi = 0, d = 0;
  // A network camera without the bit-rate record ends up disabled; kfb is not tried in its place.
  if (net) {
    if (const StrelnetParamRange* r = net->Range(STRELNET_PARA_BITRATE)) {
      net_ = net;
      lo = r->min;
      hi = r->max;
      d = r->def;
    }
  } else if (kfb && capdeck_range_kfb(kfb, kKfbBitRate, &lo, &hi, &d) >= 0) {
    kfb_ = kfb;
  }
  enabled = net_ || kfb_;
  if (!enabled) return;
  minimum = lo;
  maximum = hi;
  def = d;
  minimumText = BitRateText(lo, kfb_ != nullptr);
  maximumText = BitRateText(hi, kfb_ != nullptr);
  // Starting from the default means that a failed read below shows the default.
  int v = d;
  if (net_) net_->Get(STRELNET_PARA_BITRATE, v);
  else capdeck_get_kfb(kfb_, kKfbBitRate, &v);
  Show(v);
}

void BitRateSetting::OnSlider(int position) {
  if (!enabled) return;
  Show(position);
  if (net_) {
    // Only network cameras send reports through OnNetworkParam, so only they need the drag flag.
    dragging = true;
    net_->Put(STRELNET_PARA_BITRATE, position);
  } else {
    capdeck_put_kfb(kfb_, kKfbBitRate, position);
  }
}

void BitRateSetting::OnDragEnded() {
  dragging = false;
  if (!net_) return;
  // Reports were ignored during the drag, so the camera is asked for the value it settled on.
  int v = def;
  net_->Get(STRELNET_PARA_BITRATE, v);
  Show(v);
}

void BitRateSetting::OnDefaults() {
  if (!enabled) return;
  Show(def);
  if (net_) net_->Put(STRELNET_PARA_BITRATE, def);
  else capdeck_put_kfb(kfb_, kKfbBitRate, def);
}

void BitRateSetting::OnNetworkParam(int value) {
  if (net_ && !dragging) Show(value);
}

// ---- codec ----

std::vector<uint32_t> DistinctFourCCs(const CapdeckCapability* list, int count) {
  // The set both sorts and removes duplicates; a null list or a count of zero or less gives an
  // empty result.
  std::set<uint32_t> codes;
  for (int i = 0; list && i < count; ++i) codes.insert(list[i].fourcc);
  return {codes.begin(), codes.end()};
}

WString FourCCText(uint32_t code) {
  if (code == 0) return u"RGB";
  WString s;
  // 0x47504A4D gives "MJPG": 0x4D is M, then 0x4A, 0x50 and 0x47.
  for (int i = 0; i < 4; ++i) s += static_cast<char16_t>((code >> (8 * i)) & 0xFF);
  return s;
}

void CodecSetting::OnCameraChanged(INetSettings* net, HCAPDECK kfc) {
  net_ = nullptr;
  kfc_ = nullptr;
  entries.clear();
  codes_.clear();
  selection = -1;
  if (net) {
    const StrelnetParamRange* r = net->Range(STRELNET_PARA_CODEC);
    if (r && net->Codecs(codes_)) {
      net_ = net;
      for (uint32_t c : codes_) {
        // The network library's codes are four ANSI characters; a NUL ends one early.
        WString s;
        for (int i = 0; i < 4 && ((c >> (8 * i)) & 0xFF); ++i) s += static_cast<char16_t>((c >> (8 * i)) & 0xFF);
        entries.push_back(s);
      }
      // The parameter's value is itself the index into entries, and the default stands when the
      // read fails.
      int v = r->def;
      net->Get(STRELNET_PARA_CODEC, v);
      selection = v;
    }
  } else if (kfc) {
    kfc_ = kfc;
    CapdeckCapability* list = nullptr;
    const int n = capdeck_get_capability(kfc, &list);
    // The codes are copied out before the library's list is freed.
    codes_ = DistinctFourCCs(list, n);
    if (list) capdeck_free_capability(list);
    for (uint32_t c : codes_) entries.push_back(FourCCText(c));
    SelectCurrentKfc();
  }
  enabled = net_ || kfc_;
}

void CodecSetting::SelectCurrentKfc() {
  const auto at = std::find(codes_.begin(), codes_.end(), capdeck_get_fourcc(kfc_));
  selection = at == codes_.end() ? -1 : static_cast<int>(at - codes_.begin());
}

void CodecSetting::OnSelect(int index) {
  if (!enabled || index < 0 || index >= static_cast<int>(codes_.size())) return;
  if (net_) {
    selection = index;
    if (live && live->setCodec) live->setCodec(index);
    return;
  }
  // Kfc cameras are sent the FourCC code itself, where network cameras above are sent the index.
  // The selection is then read back from the library, so it shows the code in force even if the
  // change was not taken.
  if (live && live->setCodec) live->setCodec(static_cast<int>(codes_[static_cast<size_t>(index)]));
  SelectCurrentKfc();
}

void CodecSetting::OnDefaults() {
  if (!enabled) return;
  // Kfc has no default record, so the lowest code serves; with an empty list OnSelect rejects
  // index 0.
  if (kfc_) return OnSelect(0);
  const StrelnetParamRange* r = net_->Range(STRELNET_PARA_CODEC);
  if (!r || selection == r->def) return;
  selection = r->def;
  if (live && live->setCodec) live->setCodec(r->def);
}

// ---- digital binning ----

void BinningSetting::OnCameraChanged(ISettingCamera* camera) {
  int v = 1;
  cam_ = camera && camera->GetOption(kOptionBinning, v) >= 0 ? camera : nullptr;
  enabled = numberEnabled = cam_ != nullptr;
  if (!cam_) return;
  average = (v & 0x80) != 0;
  // 0x83 means averaging with factor 3, which is entry 2.
  const int factor = v & 0x0F;
  number = factor >= 1 && factor <= 8 ? factor - 1 : 0;
}

void BinningSetting::Refresh() {
  if (!cam_) return;
  int v = 1;
  cam_->GetOption(kOptionBinning, v);
  average = (v & 0x80) != 0;
  int factor = v & 0x0F;
  // 0x8C holds factor 12, which counts as 1, so entry 0 is shown and Value sends plain 1 without
  // the averaging bit.
  if (factor == 0 || factor > 8) factor = 1;
  number = factor - 1;
  if (live && live->setBinning) live->setBinning(Value(factor, average), true);
}

void BinningSetting::OnListChanged(bool averaging, int numberEntry) {
  // The method is remembered even when no number is selected, though nothing is sent then.
  average = averaging;
  if (!cam_ || numberEntry < 0) return;
  number = numberEntry;
  if (live && live->setBinning) live->setBinning(Value(numberEntry + 1, averaging), false);
}

void BinningSetting::OnLockChanged(uint32_t changedBits, uint32_t lockMask, int triggerState) {
  // Bits 0x80 and 0x02 are in this mask but not in the lock mask below: a change in them causes a
  // new evaluation without locking the list by themselves.
  if (!cam_ || !(changedBits & 0xE97)) return;
  numberEnabled = triggerState == 0 && !(lockMask & 0xE15);
}
