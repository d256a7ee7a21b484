#include "testing/sensor_ccd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace brivo::testing {

namespace {

// A plan of the first revisions: dummy lead bytes, each field on its own blocks.
constexpr CcdFieldPlan FieldBlocks(uint32_t block, uint8_t fields, uint8_t first, uint32_t lead) {
  CcdFieldPlan p;
  p.blockBytes = block;
  p.fields = fields;
  p.firstField = first;
  p.fieldBlocks = true;
  p.leadBytes = lead;
  // The last block of the k-th field sent runs k bytes long; a progressive frame's by one.
  p.extraBytes[0] = fields == 1 ? 1 : 0;
  p.extraBytes[1] = 1;
  p.extraBytes[2] = 2;
  return p;
}
// A plan of the second revisions: whole rows, field after field.
constexpr CcdFieldPlan RowStream(uint32_t block, uint8_t fields, uint8_t first) {
  CcdFieldPlan p;
  p.blockBytes = block;
  p.fields = fields;
  p.firstField = first;
  return p;
}

// A mode sent as it is read (window: the part of the CCD a reduced mode reads).
constexpr CcdMode Mode(uint32_t w, uint32_t h, CcdFieldPlan plan, CcdWindow window = {}) {
  return {w, h, plan, 0, 0, 0, 0, window};
}
constexpr CcdMode Plain(uint32_t w, uint32_t h, uint32_t block) { return Mode(w, h, RowStream(block, 1, 0)); }
constexpr CcdMode None() { return {}; }
// The 816 x 680 binned image sits at column 816, row 90 of a 2448 x 875 frame.
constexpr CcdMode Boxed(uint32_t block) { return {816, 680, RowStream(block, 1, 0), 2448, 875, 816, 90, {}}; }

// The binned modes of Jv38 and Jv40 see the CCD through pixels 3 and 4 times
// the CCD's (640 x 480 of 1920 x 1440, 560 x 420 of 2240 x 1680): Jv38 sends
// every column and one row in 6 of the middle 1440, Jv40 the middle 2240
// columns and one row in 8 of the middle 1680.
constexpr CcdWindow kJv38Binned{0, 48, 1, 6}, kJv40Binned{176, 132, 1, 8};

// clang-format off
const CcdProfile kProfiles[] = {
    {"Jv08",   {Plain(640, 480, 20480), None()},       1, Mosaic::kMono, false, 0, 0},
    {"Jv08V2", {Plain(640, 480, 40960), None()},       1, Mosaic::kMono, false, 0, 0},
    {"Jv08V3", {Plain(640, 480, 40960), None()},       1, Mosaic::kMono, false, 0, 0},
    {"Jv08V4", {Plain(640, 480, 40960), None()},       1, Mosaic::kMono, false, 0, 0, true},
    {"Jv09",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kMono, false, 0, 0},
    {"Jv09V2", {Plain(1360, 1024, 87040), None()},     1, Mosaic::kMono, false, 0, 0},
    {"Jv10",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kGBRG, false, 0, 0},
    {"Jv10V2", {Plain(1360, 1024, 87040), None()},     1, Mosaic::kRGGB, false, 0, 0},
    {"Jv10V3", {Plain(1360, 1024, 87040), None()},     1, Mosaic::kRGGB, false, 0, 0, true},
    {"Jv11",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kMono, true, 0, 0},
    {"Jv12",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kMono, true, 0, 0},
    {"Jv13",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kGBRG, true, 0, 0},
    {"Jv14",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kRGGB, true, 0, 0},
    {"Jv15",   {Plain(2448, 2040, 78336), Boxed(78336)}, 2, Mosaic::kGBRG, true, 1, 5},
    {"Jv35",   {Plain(1024, 768, 65536), None()},      1, Mosaic::kBGGR, false, 0, 0},
    {"Jv36",   {Plain(1360, 1024, 87040), None()},     1, Mosaic::kRGGB, false, 0, 0},
    {"Jv36V2", {Plain(1360, 1024, 87040), None()},     1, Mosaic::kRGGB, false, 0, 0},
    {"Jv37",   {Plain(1600, 1200, 102400), None()},    1, Mosaic::kRGGB, false, 0, 0},
    {"Jv37V2", {Plain(1600, 1200, 102400), None()},    1, Mosaic::kGBRG, false, 0, 0},
    {"Jv41",   {Plain(2448, 2040, 78336), Boxed(78336)}, 2, Mosaic::kGBRG, false, 1, 5},
    {"Jv41V2", {Plain(2448, 2040, 78336), Boxed(78336)}, 2, Mosaic::kGBRG, false, 1, 5},
    {"Jv38",   {Mode(2048, 1536, FieldBlocks(131072, 2, 0, 83968)), Mode(2048, 240, FieldBlocks(131072, 1, 0, 0), kJv38Binned)}, 2,
     Mosaic::kGBRG, false, 1, 2},
    {"Jv39",   {Mode(2560, 1920, FieldBlocks(81920, 2, 0, 66560)),  Mode(2560, 960, FieldBlocks(81920, 1, 0, 0))},  2,
     Mosaic::kGBRG, false, 1, 4},
    {"Jv40",   {Mode(2592, 1944, FieldBlocks(82944, 3, 1, 57024)),  Mode(2240, 210, FieldBlocks(71680, 1, 0, 0), kJv40Binned)},  2,
     Mosaic::kBGGR, false, 1, 2},
    {"Jv38V2", {Mode(2048, 1536, RowStream(131072, 2, 1)),          Mode(2048, 240, RowStream(65536, 1, 0), kJv38Binned)},       2,
     Mosaic::kGBRG, false, 1, 2},
    {"Jv39V2", {Mode(2560, 1920, RowStream(81920, 2, 1)),           Mode(2560, 960, RowStream(81920, 1, 0))},       2,
     Mosaic::kGBRG, false, 1, 4},
    {"Jv40V2", {Mode(2592, 1944, RowStream(82944, 3, 2)),           Mode(2240, 210, RowStream(71680, 1, 0), kJv40Binned)},       2,
     Mosaic::kBGGR, false, 1, 2},
};
// clang-format on

// The control register the firmware counts software-triggered frames in (0: none).
uint16_t TriggerRegisterOf(const char* code) {
  const std::string c = code;
  if (c == "Jv08V3" || c == "Jv08V4") return 10;
  if (c == "Jv10V3") return 13;
  return 0;
}

// Blocks of n bytes (and extra bytes after them); the bytes themselves only when src is given.
void Cut(const uint8_t* src, size_t n, uint32_t block, uint8_t extra, bool emptyLast, CcdBlocks* out) {
  if (src) {
    out->bytes.insert(out->bytes.end(), src, src + n);
    out->bytes.insert(out->bytes.end(), extra, kCcdExtraByte);
  }
  const size_t total = n + extra;
  for (size_t at = 0; at + block <= total; at += block) out->lengths.push_back(block);
  const uint32_t rest = static_cast<uint32_t>(total % block);
  if (rest || emptyLast) out->lengths.push_back(rest);
}

// How a camera's FPGA takes the exposure: the timing registers its firmware
// reads it from, the line time of its CCD and the lines of a frame per mode.
enum class CcdExposureForm {
  kFramesAndShutter,    // whole frames in 98, the shutter line in 99 (bits 12 up)
  kFramesAndShutterV2,  // whole frames + 4096 in 99, the shutter line in 100
  kShutter,             // the shutter line alone in 99, or 100 on the second FPGA form
  kFrameLength,         // a frame of F lines (control 0 and 1), shutter line F - n in 100
  kFrameLengthClocks,   // the same, the line in clocks of 28.6364 MHz in control register 3
};
struct CcdExposureFacts {
  const char* code;
  CcdExposureForm form;
  double lineMicros[2];  // per mode, at the slow readout (timing register 48 = 1); the fast one takes half
  uint16_t frameLines[2];
  uint16_t gainBase;  // the front end's gain at gain code 0: 10^(6 / 20) x 100 / base per unit
};
// clang-format off
constexpr CcdExposureFacts kExposure[] = {
    {"Jv08",   CcdExposureForm::kFramesAndShutter,   {54.585, 0},      {499, 0},     671},
    {"Jv11",   CcdExposureForm::kFramesAndShutter,   {125.133, 0},     {1067, 0},    495},
    {"Jv13",   CcdExposureForm::kFramesAndShutter,   {125.133, 0},     {1067, 0},    495},
    {"Jv14",   CcdExposureForm::kFramesAndShutter,   {126.533, 0},     {1051, 0},    773},
    {"Jv35",   CcdExposureForm::kFramesAndShutter,   {159.451, 0},     {791, 0},     561},
    {"Jv09",   CcdExposureForm::kFramesAndShutter,   {125.133, 0},     {1067, 0},    495},
    {"Jv10",   CcdExposureForm::kFramesAndShutter,   {125.133, 0},     {1067, 0},    495},
    {"Jv12",   CcdExposureForm::kFramesAndShutter,   {126.533, 0},     {1051, 0},    773},
    {"Jv36",   CcdExposureForm::kFramesAndShutter,   {126.533, 0},     {1051, 0},    773},
    {"Jv37",   CcdExposureForm::kFramesAndShutter,   {134.204, 0},     {1227, 0},    561},
    {"Jv39",   CcdExposureForm::kFramesAndShutterV2, {202.313, 202.32}, {1048, 1022}, 495},
    {"Jv38",   CcdExposureForm::kFramesAndShutterV2, {155.097, 161.27}, {817, 251},   495},
    {"Jv15",   CcdExposureForm::kFramesAndShutterV2, {225.308, 225.308}, {2060, 1066}, 1050},
    {"Jv41",   CcdExposureForm::kFramesAndShutterV2, {225.308, 225.308}, {2060, 1066}, 1050},
    {"Jv40",   CcdExposureForm::kShutter,            {211.758, 253.663}, {733, 250},  495},
    {"Jv08V2", CcdExposureForm::kFrameLength,        {59.0158, 0},     {505, 0},     495},
    {"Jv08V3", CcdExposureForm::kFrameLength,        {59.0158, 0},     {505, 0},     495},
    {"Jv09V2", CcdExposureForm::kFrameLength,        {128.089, 0},     {1054, 0},    495},
    {"Jv10V2", CcdExposureForm::kFrameLength,        {128.089, 0},     {1054, 0},    495},
    {"Jv36V2", CcdExposureForm::kFrameLength,        {128.089, 0},     {1054, 0},    773},
    {"Jv37V2", CcdExposureForm::kFrameLength,        {136.749, 0},     {1228, 0},    561},
    {"Jv38V2", CcdExposureForm::kFrameLength,        {159.799, 160.637}, {818, 252},  495},
    {"Jv39V2", CcdExposureForm::kFrameLength,        {204.355, 204.355}, {1040, 1023}, 495},
    {"Jv40V2", CcdExposureForm::kFrameLength,        {214.552, 256.456}, {729, 219},  495},
    {"Jv41V2", CcdExposureForm::kFrameLength,        {227.682, 227.682}, {2060, 1066}, 1050},
    {"Jv08V4", CcdExposureForm::kFrameLengthClocks,  {0, 0},           {0, 0},       495},
    {"Jv10V3", CcdExposureForm::kFrameLengthClocks,  {0, 0},           {0, 0},       495},
};
// clang-format on

const CcdExposureFacts* FindExposureFacts(const char* code) {
  for (const CcdExposureFacts& f : kExposure)
    if (std::string(f.code) == code) return &f;
  return nullptr;
}

}  // namespace

CcdBlocks MakeCcdBlocks(const CcdFieldPlan& plan, const uint8_t* image) {
  CcdBlocks out;
  const uint32_t fields = std::max<uint32_t>(plan.fields, 1);
  const size_t W = plan.rowBytes;
  if (plan.blockBytes == 0) return out;
  std::vector<uint8_t> field;
  std::vector<uint8_t> all;
  size_t allBytes = 0;
  for (uint32_t k = 0; k < fields; ++k) {
    const uint32_t f = (plan.firstField + k) % fields;
    const size_t fieldRows = plan.rows > f ? (plan.rows - f + fields - 1) / fields : 0;
    const size_t fieldBytes = plan.leadBytes + fieldRows * W;
    if (image) {
      field.assign(plan.leadBytes, kCcdDummyByte);
      for (uint32_t r = f; r < plan.rows; r += fields) field.insert(field.end(), image + r * W, image + (r + 1) * W);
    }
    if (plan.fieldBlocks) {
      Cut(image ? field.data() : nullptr, fieldBytes, plan.blockBytes, plan.extraBytes[k], false, &out);
    } else {
      if (image) all.insert(all.end(), field.begin(), field.end());
      allBytes += fieldBytes;
    }
  }
  // Whole rows: the frame's last block holds the remainder, a zero-length packet when there is none.
  if (!plan.fieldBlocks) Cut(image ? all.data() : nullptr, allBytes, plan.blockBytes, 0, true, &out);
  return out;
}

const CcdProfile* FindCcdProfile(const char* modelCode) {
  if (!modelCode) return nullptr;
  for (const CcdProfile& p : kProfiles)
    if (std::string(p.code) == modelCode) return &p;
  return nullptr;
}

std::shared_ptr<FamilyDevice> MakeCcdFamilyDevice(const EmulatedProduct& p) {
  if (std::string(p.family) != "ccd") return nullptr;
  const CcdProfile* profile = FindCcdProfile(p.modelCode);
  return profile ? std::make_shared<CcdFamilyDevice>(p, *profile) : nullptr;
}

CcdFamilyDevice::CcdFamilyDevice(const EmulatedProduct& product, const CcdProfile& profile)
    : FamilyDevice(product), profile_(profile), triggerReg_(TriggerRegisterOf(profile.code)) {}

void CcdFamilyDevice::Attach(CameraEmulator& cam) {
  FamilyDevice::Attach(cam);
  cam.SetDeviceStatus(profile_.deviceStatus);
  std::weak_ptr<FamilyDevice> self = shared_from_this();
  cam.SetExtraRequestHandler(
      [self](uint8_t request, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length, int* result) {
        auto dev = std::static_pointer_cast<CcdFamilyDevice>(self.lock());
        return dev && dev->Handle(request, in, value, index, data, length, result);
      });
}

bool CcdFamilyDevice::Handle(uint8_t request, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
                             int* result) {
  std::lock_guard<std::mutex> l(lock_);
  if (request == 13) {  // control register: wIndex the register, wValue the value, one status byte back
    if (!in || length < 1) return *result = kEmuStall, true;
    control_.emplace_back(index, value);
    controlValues_[index] = value;
    // 0xFFFF runs freely; any other count sends that many frames, 0 holds the readout.
    if (triggerReg_ && index == triggerReg_) triggerCredits_ = value == 0xFFFF ? std::nullopt : std::optional(value);
    uint8_t status = 8;
    if (!statusScript_.empty()) {
      status = statusScript_.front();
      statusScript_.erase(statusScript_.begin());
    }
    data[0] = status;
    return *result = 1, true;
  }
  if (request == 8) {
    if (in) return *result = kEmuStall, true;
    if (failTimingIn_ >= 0 && failTimingIn_-- == 0) return *result = kEmuStall, true;
    uint32_t reg = 0, v = 0;
    uint8_t form = 0;
    if (length == 5) {
      key_ = value;  // the layout's wValue is 0
      const uint16_t k = *key_;
      uint64_t word = 0;
      for (int i = 4; i >= 0; --i) word = (word << 8) | static_cast<uint8_t>(data[i] ^ (k >> (8 * (i & 1))));
      reg = static_cast<uint32_t>(word & 0xFFF);
      v = static_cast<uint32_t>(word >> 12);
      form = 2;
    } else if (length == 0) {
      // A bank select (127, 0 or 1) carries the value 0: its wValue is the key
      // itself. Each session (each open) brings a key of its own.
      const uint16_t plain = static_cast<uint16_t>(index ^ value);
      if (!key_ || (plain >> 8 == 127 && (plain & 0xFF) <= 1)) key_ = value;
      const uint16_t wv = value ^ *key_, wi = index ^ *key_;
      reg = wi >> 8;
      v = (static_cast<uint32_t>(wv) << 8) | (wi & 0xFF);
      form = 1;
    } else {
      return *result = kEmuStall, true;
    }
    // The firmware switches its readout with the clocking of the mode's table.
    if (reg == 144 && profile_.modeCount > 1) mode_ = v == profile_.binned144 ? 1 : 0;
    timing_.emplace_back(reg, v);
    forms_.push_back(form);
    timingValues_[reg] = v;
    return *result = length, true;
  }
  if (request == 40 && profile_.cooled) {
    if (!in || length < 2) return *result = kEmuStall, true;
    // The sensor's word: degrees in 1/8 in the top 11 bits, two's complement.
    const int32_t eighths = static_cast<int32_t>(std::lround(temperature_ * 0.8));
    const uint16_t word = static_cast<uint16_t>((eighths & 0x7FF) << 5);
    data[0] = static_cast<uint8_t>(word >> 8);
    data[1] = static_cast<uint8_t>(word);
    return *result = 2, true;
  }
  return false;
}

uint32_t CcdFamilyDevice::SampleBytesLocked() const {
  if (!profile_.twelveBit) return 1;
  auto it = controlValues_.find(12);
  return it != controlValues_.end() && it->second == 1 ? 2 : 1;
}

CcdFieldPlan CcdFamilyDevice::PlanLocked() const {
  const CcdMode& m = ModeLocked();
  CcdFieldPlan plan = m.plan;
  plan.rowBytes = (m.frameWidth ? m.frameWidth : m.width) * SampleBytesLocked();
  plan.rows = m.frameWidth ? m.frameHeight : m.height;
  return plan;
}

const CcdMode& CcdFamilyDevice::ModeLocked() const {
  return profile_.modes[std::min<uint8_t>(mode_, profile_.modeCount - 1)];
}

SensorReadout CcdFamilyDevice::Readout() const {
  std::lock_guard<std::mutex> l(lock_);
  const CcdMode& m = ModeLocked();
  SensorReadout r;
  r.arrayWidth = profile_.modes[0].width;
  r.arrayHeight = profile_.modes[0].height;
  // The bytes of one readout row are the samples the scene gives it.
  r.width = m.width;
  r.height = m.height;
  if (mode_ != 0) {
    r.stepX = m.window.stepX ? m.window.stepX : std::max<uint32_t>(1, r.arrayWidth / m.width);
    r.stepY = m.window.stepY ? m.window.stepY : std::max<uint32_t>(1, r.arrayHeight / m.height);
    r.left = m.window.left;
    r.top = m.window.top;
    r.binX = r.binY = true;
  }
  r.mosaic = profile_.mosaic;
  // Jv39's binned readout starts on the CCD's green-red row.
  if (mode_ != 0 && std::string(profile_.code).rfind("Jv39", 0) == 0) r.mosaic = Mosaic::kGRBG;
  r.bits = SampleBytesLocked() == 2 ? 12 : 8;
  ExposeLocked(&r);
  return r;
}

// Exposure and gain as the FPGA took them; before the first writes the
// power-on 10 ms at unity gain.
void CcdFamilyDevice::ExposeLocked(SensorReadout* r) const {
  const CcdExposureFacts* f = FindExposureFacts(profile_.code);
  if (!f) return;
  auto timing = [this](uint32_t reg) -> std::optional<uint32_t> {
    const auto it = timingValues_.find(reg);
    if (it == timingValues_.end()) return std::nullopt;
    return it->second;
  };
  auto control = [this](uint16_t reg) -> std::optional<uint32_t> {
    const auto it = controlValues_.find(reg);
    if (it == controlValues_.end()) return std::nullopt;
    return it->second;
  };
  const unsigned mode = mode_ != 0 && f->frameLines[1] ? 1 : 0;
  const bool slow = timing(48).value_or(1) == 1;
  const double line = f->lineMicros[mode] * (slow ? 1.0 : 0.5);
  const double frameLines = f->frameLines[mode];
  std::optional<double> micros;
  switch (f->form) {
    case CcdExposureForm::kFramesAndShutter:
      if (const auto s = timing(99))
        micros = (timing(98).value_or(0) * frameLines + std::max(0.0, frameLines - (*s >> 12))) * line;
      break;
    case CcdExposureForm::kFramesAndShutterV2:
      if (const auto s = timing(100)) {
        const uint32_t frames = timing(99).value_or(4096);
        micros = ((frames >= 4096 ? frames - 4096 : 0) * frameLines + std::max(0.0, frameLines - (*s >> 12))) * line;
      }
      break;
    case CcdExposureForm::kShutter:
      if (const auto s = timing(profile_.deviceStatus == 1 ? 100 : 99))
        micros = std::max(0.0, frameLines - (*s >> 12)) * line;
      break;
    case CcdExposureForm::kFrameLength:
    case CcdExposureForm::kFrameLengthClocks: {
      const auto s = timing(100);
      const auto low = control(0);
      if (!s || !low) break;
      const double frame = *low | (control(1).value_or(0) << 16);
      const double shutterLine = *s >> 12;
      const double fast = f->form == CcdExposureForm::kFrameLengthClocks ? control(3).value_or(0) / 28.6364 : line;
      micros = std::max(0.0, frame - shutterLine) * fast;
      break;
    }
  }
  if (micros) r->exposureMicros = std::max(*micros, 1.0);
  // Gain code v: (20 log10(b / 100) - 6) / 0.0351 dB, b the front end's gain x 100 over its base.
  const bool second = f->form == CcdExposureForm::kFrameLength || f->form == CcdExposureForm::kFrameLengthClocks ||
                      profile_.deviceStatus == 1;
  if (const auto v = timing(second ? 5 : 1)) {
    const double b = 100 * std::pow(10.0, (*v * 0.0351 + 6) / 20);
    for (double& g : r->gain) g = b / f->gainBase;
  }
}

FrameGeometry CcdFamilyDevice::FrameStart(const FrameGeometry&) {
  std::lock_guard<std::mutex> l(lock_);
  if (triggerCredits_ && *triggerCredits_ == 0) {
    plan_.clear();
    return {0, 0, false};  // no frame owed: nothing on the endpoint
  }
  CcdFieldPlan plan = PlanLocked();
  const CcdBlocks lengths = MakeCcdBlocks(plan, nullptr);  // the bytes follow in FrameContent
  FrameGeometry g;
  g.blockLength = plan.blockBytes;
  plan_ = lengths.lengths;
  for (uint32_t n : plan_) g.frameLength += n;
  return g;
}

std::vector<uint32_t> CcdFamilyDevice::BlockPlan() {
  std::lock_guard<std::mutex> l(lock_);
  return plan_;
}

const std::vector<uint8_t>* CcdFamilyDevice::FrameContent(uint32_t frame) {
  const std::vector<uint8_t>* scene = FamilyDevice::FrameContent(frame);
  std::lock_guard<std::mutex> l(lock_);
  if (triggerCredits_ && *triggerCredits_ > 0) --*triggerCredits_;
  const CcdMode& m = ModeLocked();
  const CcdFieldPlan plan = PlanLocked();
  const size_t rowBytes = static_cast<size_t>(m.width) * SampleBytesLocked();
  const size_t bytes = rowBytes * m.height;
  image_.resize(bytes);
  if (scene && scene->size() >= bytes)
    std::memcpy(image_.data(), scene->data(), bytes);
  else
    for (size_t i = 0; i < bytes; ++i)
      image_[i] = static_cast<uint8_t>((i / rowBytes) * 7 + (i % rowBytes) * 3 + frame);
  const uint8_t* rows = image_.data();
  if (m.frameWidth) {
    // The rest of the larger frame is dark.
    frameBytes_.assign(static_cast<size_t>(m.frameWidth) * m.frameHeight, 0);
    for (uint32_t r = 0; r < m.height; ++r)
      std::memcpy(frameBytes_.data() + static_cast<size_t>(r + m.top) * m.frameWidth + m.left,
                  image_.data() + static_cast<size_t>(r) * m.width, m.width);
    rows = frameBytes_.data();
  }
  blocks_ = MakeCcdBlocks(plan, rows);
  return &blocks_.bytes;
}

void CcdFamilyDevice::SetKey(uint16_t key) {
  std::lock_guard<std::mutex> l(lock_);
  key_ = key;
}
void CcdFamilyDevice::ScriptStatus(std::vector<uint8_t> statuses) {
  std::lock_guard<std::mutex> l(lock_);
  statusScript_ = std::move(statuses);
}
void CcdFamilyDevice::FailTimingWriteAfter(uint32_t n) {
  std::lock_guard<std::mutex> l(lock_);
  failTimingIn_ = n;
}
std::vector<uint8_t> CcdFamilyDevice::LastImage() const {
  std::lock_guard<std::mutex> l(lock_);
  return image_;
}
void CcdFamilyDevice::SetMode(uint8_t mode) {
  std::lock_guard<std::mutex> l(lock_);
  mode_ = mode;
}
void CcdFamilyDevice::SetCoolerTarget(int16_t tenths) {
  std::lock_guard<std::mutex> l(lock_);
  target_ = tenths;
}
void CcdFamilyDevice::AdvanceCooler(double seconds) {
  std::lock_guard<std::mutex> l(lock_);
  // A thermo-electric cooler pulls about half a degree a second, slowing near the target.
  const double step =
      std::min(std::abs(target_ - temperature_), 5.0 * seconds + 0.1 * std::abs(target_ - temperature_));
  temperature_ += target_ > temperature_ ? step : -step;
}
int16_t CcdFamilyDevice::Temperature() const {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<int16_t>(std::lround(temperature_));
}
std::vector<std::pair<uint16_t, uint16_t>> CcdFamilyDevice::ControlWrites() const {
  std::lock_guard<std::mutex> l(lock_);
  return control_;
}
std::vector<std::pair<uint32_t, uint32_t>> CcdFamilyDevice::TimingWrites() const {
  std::lock_guard<std::mutex> l(lock_);
  return timing_;
}
std::vector<uint8_t> CcdFamilyDevice::TimingForms() const {
  std::lock_guard<std::mutex> l(lock_);
  return forms_;
}
uint32_t CcdFamilyDevice::TimingRegister(uint32_t reg) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = timingValues_.find(reg);
  return it == timingValues_.end() ? 0 : it->second;
}
void CcdFamilyDevice::ClearWrites() {
  std::lock_guard<std::mutex> l(lock_);
  control_.clear();
  timing_.clear();
  forms_.clear();
}

}  // namespace brivo::testing
