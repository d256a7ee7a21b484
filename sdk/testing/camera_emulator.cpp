/*
 * Emulates a USB camera in memory, for control requests as well as for the bulk frame stream.
 * Control unmasks and logs a request and Dispatch applies it to registers and memory blocks, while
 * BulkIn walks the current frame block by block and keeps its position between calls. An optional
 * observer is told of register writes and supplies each frame's geometry and bytes; without one,
 * frames hold a computed pattern. One non-recursive mutex guards the state: the entry points take
 * it, and helpers such as Dispatch, NextFrame and ChunkLength rely on it being held. An optional
 * thread makes frame content outside that lock.
 */
#include "testing/camera_emulator.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace brivo::testing {
namespace {

// How often a host that waits for a frame in the making asks again.
constexpr int64_t kMakingPollMicros = 500;

// Word 0 is the frame number itself, so the first four bytes tell which frame a buffer holds.
// Later words mix position and frame number, so that shifted data or data of another frame shows
// up in a comparison.
uint32_t PatternWord(uint32_t frame, uint64_t word) {
  if (word == 0) return frame;
  return static_cast<uint32_t>(word * 2654435761u) ^ (frame * 0x9E3779B9u) ^ 0x5BD1E995u;
}

}  // namespace

CameraEmulator::CameraEmulator(UsbIdentity identity, SensorFamily family) : id_(identity), family_(family) {
  // Code 0 means that there is no such request: it switches off the sensor routes in Dispatch and
  // the sensor rule in IsMasked until SetSensorRequests gives codes.
  if (family_ == SensorFamily::kSony) sensorRead_ = sensorWrite_ = 0;
  factory_.assign(0x20000, 0xFF);
  user_.assign(0x10000, 0xFF);
  gamma_.assign(0x10000, 0);
}

CameraEmulator::~CameraEmulator() {
  {
    // Set under the lock, so that MakeContent cannot test its condition, miss the flag and then
    // sleep through the notification. The lock is released before the join because the thread must
    // take it again to wake.
    std::lock_guard<std::mutex> l(lock_);
    stopMaking_ = true;
  }
  makingChanged_.notify_all();
  if (maker_.joinable()) maker_.join();
}

UsbIdentity CameraEmulator::Identity() const {
  std::lock_guard<std::mutex> l(lock_);
  return id_;
}
void CameraEmulator::SetIdentity(const UsbIdentity& id) {
  std::lock_guard<std::mutex> l(lock_);
  id_ = id;
}
void CameraEmulator::SetMaskKey(uint16_t key) {
  std::lock_guard<std::mutex> l(lock_);
  key_ = key;
}
void CameraEmulator::SetSensorRequests(uint8_t r, uint8_t w) {
  std::lock_guard<std::mutex> l(lock_);
  sensorRead_ = r;
  sensorWrite_ = w;
}
void CameraEmulator::SetEepromRequests(uint8_t r, uint8_t w) {
  std::lock_guard<std::mutex> l(lock_);
  eepromRead_ = r;
  eepromWrite_ = w;
}
void CameraEmulator::SetWriteStatus(uint8_t s) {
  std::lock_guard<std::mutex> l(lock_);
  writeStatus_ = s;
}
void CameraEmulator::ScriptWriteStatus(std::vector<uint8_t> s) {
  std::lock_guard<std::mutex> l(lock_);
  statusScript_.assign(s.begin(), s.end());
}
void CameraEmulator::SetDeviceStatus(uint8_t s) {
  std::lock_guard<std::mutex> l(lock_);
  deviceStatus_ = s;
}
void CameraEmulator::SetBoardVariant(uint8_t v) {
  std::lock_guard<std::mutex> l(lock_);
  boardVariant_ = v;
}
void CameraEmulator::SetTemperatureWord(uint8_t b0, uint8_t b1) {
  std::lock_guard<std::mutex> l(lock_);
  temp_[0] = b0;
  temp_[1] = b1;
}
void CameraEmulator::SetSt4State(uint8_t s) {
  std::lock_guard<std::mutex> l(lock_);
  st4_ = s;
}
void CameraEmulator::AnswerBusy(uint32_t count) {
  std::lock_guard<std::mutex> l(lock_);
  busy_ = count;
}
void CameraEmulator::SetEepromShortAnswer(uint32_t f, uint32_t u) {
  std::lock_guard<std::mutex> l(lock_);
  factoryShort_ = f;
  userShort_ = u;
}

// Tells which requests carry value and index XORed with the session key. The length matters for
// request 10, whose code serves two different reads.
bool CameraEmulator::IsMasked(uint8_t request, uint16_t length) const {
  if (sensorWrite_ != 0 && request == sensorWrite_) return true;
  if (request == 11 || request == 13 || request == 38) return true;
  // The FPGA read: two bytes; the three-byte read of request 10 is the unmasked sensor read.
  return request == 10 && length == 2;
}

// Scripted statuses are used up one per answer, then the fixed status returns: a script of 1, 2
// with a fixed status of 8 answers 1, 2, 8, 8.
uint8_t CameraEmulator::NextStatus() {
  if (!statusScript_.empty()) {
    uint8_t s = statusScript_.front();
    statusScript_.pop_front();
    return s;
  }
  return writeStatus_;
}

void CameraEmulator::SetVersionTexts(std::string firmware, std::string hardware) {
  std::lock_guard<std::mutex> l(lock_);
  firmware_ = std::move(firmware);
  hardware_ = std::move(hardware);
}
void CameraEmulator::SetExtraRequestHandler(ExtraRequestHandler handler) {
  std::lock_guard<std::mutex> l(lock_);
  extra_ = std::move(handler);
}

int CameraEmulator::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                            uint16_t length) {
  std::lock_guard<std::mutex> l(lock_);
  if (!connected_) return kEmuNoDevice;
  // Busy answers, like those of an absent device, return before a log entry is made. They show up
  // in busyAnswered_ but not in Log.
  if (busy_ > 0) {
    --busy_;
    ++busyAnswered_;
    return kEmuBusy;
  }
  const bool in = (requestType & 0x80) != 0;
  LoggedRequest rec;
  rec.setup = {requestType, request, value, index, length};
  rec.value = value;
  rec.index = index;
  // Bit 7 is the direction and is left out of the test: 0x40 and 0xC0 both pass, while a standard
  // read, 0x80, leaves 0 and is stalled.
  if ((requestType & 0x7F) != 0x40) {
    rec.result = kEmuStall;  // only vendor requests to the device
    log_.push_back(std::move(rec));
    return kEmuStall;
  }
  // The FPGA read of the Sony firmware carries the session key itself as wValue.
  if (family_ == SensorFamily::kSony && in && request == 10 && length == 2) key_ = value;
  // The key must be taken over before this step, because the request that carries it is masked
  // too: its value decodes to key ^ key = 0, and its index to the real register. The log keeps the
  // raw numbers in setup and the decoded ones in value and index.
  if (IsMasked(request, length)) {
    rec.masked = true;
    rec.value = static_cast<uint16_t>(value ^ key_);
    rec.index = static_cast<uint16_t>(index ^ key_);
  }
  // Sent data is logged before the dispatch, an answer only after it and cut to the r bytes
  // produced.
  if (!in && length) rec.data.assign(data, data + length);
  int r = Dispatch(request, in, rec.value, rec.index, data, length);
  rec.result = r;
  if (in && r > 0) rec.data.assign(data, data + r);
  log_.push_back(std::move(rec));
  return r;
}

// Answers one decoded request with the number of bytes or a kEmu code. The order sets the
// priority: the extra handler may take any request, then come the configurable sensor and EEPROM
// codes, which win over a fixed code of the same number in the switch. Handler and observer run
// with the lock held, so they must not call the emulator's locking methods.
int CameraEmulator::Dispatch(uint8_t req, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length) {
  // Register writes are answered with a status byte, so the host sends them as reads of at least
  // one byte. The callers write first and then ask for the status: a request without room for it
  // is stalled although the register has changed.
  auto status = [&]() -> int {
    if (!in || length < 1) return kEmuStall;
    data[0] = NextStatus();
    return 1;
  };
  if (extra_) {
    int result = 0;
    if (extra_(req, in, value, index, data, length, &result)) return result;
  }
  // Sensor route of the CMOS family (codes per model).
  if (sensorRead_ != 0 && req == sensorRead_ && in && length == 3) {
    uint16_t v = sensor_.Read(index);
    data[0] = static_cast<uint8_t>(v >> 8);
    data[1] = static_cast<uint8_t>(v);
    data[2] = 8;
    return 3;
  }
  if (sensorWrite_ != 0 && req == sensorWrite_) {
    sensor_.Write(index, value);
    if (observer_) observer_->OnSensorWrite(index, value);
    return status();
  }
  if (req == eepromWrite_ && !in) {
    // A write that would pass the end is refused whole, while the read below is cut to what is
    // left.
    if (static_cast<size_t>(value) + length > user_.size()) return kEmuStall;
    std::memcpy(user_.data() + value, data, length);
    return length;
  }
  if (req == eepromRead_ && in) {
    // With 64 KiB of memory, a read of 32 bytes at 0xFFF0 finds 16 left; a userShort_ of 4 cuts
    // the answer to 12. A shortage larger than the answer gives 0 instead of wrapping around.
    size_t avail = value < user_.size() ? user_.size() - value : 0;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, avail));
    n = n > userShort_ ? n - userShort_ : 0;
    if (n) std::memcpy(data, user_.data() + value, n);
    return static_cast<int>(n);
  }
  switch (req) {
    case 1:
      if (in) return kEmuStall;
      systemInits_.push_back(value);
      return 0;
    case 10: {  // FPGA read, big-endian
      if (!in || length != 2) return kEmuStall;
      uint16_t v = fpga_.Read(index);
      data[0] = static_cast<uint8_t>(v >> 8);
      data[1] = static_cast<uint8_t>(v);
      return 2;
    }
    case 11:
      fpga_.Write(index, value);
      if (observer_) observer_->OnFpgaWrite(index, value);
      if ((index & 0xFF00) == 0x1000) {  // SPI route: chip in the low byte, address:data in the value
        // Index 0x1002 with value 0x3456 writes 0x56 to sensor register 0x0234. The same write has
        // also been stored in the FPGA registers under index 0x1002.
        const uint16_t reg = static_cast<uint16_t>(((index & 0xFF) << 8) | (value >> 8));
        sensor_.Write(reg, value & 0xFF);
        if (observer_) observer_->OnSensorWrite(reg, value & 0xFF);
      }
      return status();
    case 13:
      fpga_.Write(index, value);
      if (observer_) observer_->OnFpgaWrite(index, value);
      return status();
    case 16:
      if (!in || length < 1) return kEmuStall;
      data[0] = deviceStatus_;
      return 1;
    case 23:
      if (!in) return 0;
      std::memset(data, 0, std::min<uint16_t>(length, 2));
      return std::min<int>(length, 2);
    case 32: {  // factory block: 32-bit address in wValue (low) and wIndex (high)
      if (!in) return kEmuStall;
      // Value 0x0010 with index 0x0001 addresses byte 0x10010. An address past the end yields an
      // empty answer, not a stall.
      uint32_t addr = static_cast<uint32_t>(value) | (static_cast<uint32_t>(index) << 16);
      size_t avail = addr < factory_.size() ? factory_.size() - addr : 0;
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, avail));
      n = n > factoryShort_ ? n - factoryShort_ : 0;
      if (n) std::memcpy(data, factory_.data() + addr, n);
      return static_cast<int>(n);
    }
    case 30:
    case 31: {  // version texts, without a terminator
      const std::string& text = req == 30 ? firmware_ : hardware_;
      if (!in || text.empty()) return kEmuStall;
      const auto n = static_cast<uint16_t>(std::min<size_t>({text.size(), length, 16}));
      std::memcpy(data, text.data(), n);
      return n;
    }
    case 37:
    case 48:
    case 53:
    case 54:
    case 254:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
      // These writes are accepted without any effect beyond their log entry.
      return in ? kEmuStall : 0;
    case 38:
      sensor_.Write(index, value);
      if (observer_) observer_->OnSensorWrite(index, value);
      return status();
    case 39:
      if (!in || length < 2) return kEmuStall;
      data[0] = static_cast<uint8_t>(sensor_.Read(index));
      data[1] = 8;
      return 2;
    case 40:
      if (!in || length < 2) return kEmuStall;
      data[0] = temp_[0];
      data[1] = temp_[1];
      return 2;
    case 42:
    case 51:
      return status();
    case 46:
      if (!in || length < 1) return kEmuStall;
      data[0] = boardVariant_;
      return 1;
    case 49:
      return in ? kEmuStall : length;
    case 50:
      if (!in) return kEmuStall;
      std::memset(data, 0, length);
      return length;
    case 52:
      if (!in || length < 1) return kEmuStall;
      data[0] = 0;
      return 1;
    case 129:
      if (!in || length < 1) return kEmuStall;
      data[0] = st4_;
      return 1;
    case 217: {  // gamma chunk of 1024 entries
      if (in || index < 0x2200 || length != 2048) return kEmuStall;
      // One index step stands for two entries: 0x2200 starts at entry 0 and 0x2400 at entry 1024.
      // The last index that fits the 65536 entries is 0xA000.
      size_t first = static_cast<size_t>(index - 0x2200) * 2;
      if (first + 1024 > gamma_.size()) return kEmuStall;
      for (size_t i = 0; i < 1024; ++i) gamma_[first + i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      return length;
    }
    case 218:  // ISP register pairs
      if (in || length % 4 != 0) return kEmuStall;
      // Each group of four bytes is register, then value, both low byte first: 10 20 34 12 in hex
      // writes 0x1234 to register 0x2010.
      for (uint16_t i = 0; i < length; i += 4)
        isp_.Write(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)),
                   static_cast<uint16_t>(data[i + 2] | (data[i + 3] << 8)));
      return length;
    case 235:
      if (!in) return kEmuStall;
      return 0;
    case 236:
      if (in) return kEmuStall;
      uartSent_.append(reinterpret_cast<const char*>(data), length);
      return length;
    default:
      return kEmuStall;
  }
}

// ---- Frame stream ---------------------------------------------------------

void CameraEmulator::SetFrameGeometry(const FrameGeometry& g) {
  // Puts the stream back to the first byte of the current frame. The frame counter does not move,
  // so the frame keeps its number under the new geometry.
  std::lock_guard<std::mutex> l(lock_);
  geometry_ = g;
  block_ = 0;
  offsetInBlock_ = 0;
  blockDelta_ = 0;
  blockFaultChecked_ = false;
  endFrameAfterBlock_ = false;
  frameBegun_ = false;
  frameStarted_ = false;
  content_ = nullptr;
}
void CameraEmulator::SetSensorObserver(std::shared_ptr<SensorObserver> observer) {
  std::lock_guard<std::mutex> l(lock_);
  observer_ = std::move(observer);
}
void CameraEmulator::ScheduleFault(const ScheduledFault& f) {
  std::lock_guard<std::mutex> l(lock_);
  faults_.push_back(f);
}
void CameraEmulator::SetPacing(bool on, double linkBytesPerSecond, std::function<int64_t()> clockMicros) {
  std::lock_guard<std::mutex> l(lock_);
  pacing_ = on;
  // The rate is kept in bytes per microsecond: 400e6 bytes per second become 400, and a rate of
  // zero or less becomes 40.
  linkBytesPerMicro_ = linkBytesPerSecond > 0 ? linkBytesPerSecond / 1e6 : 40;
  clock_ = std::move(clockMicros);
  // Start times of the previous clock have no meaning on a new one.
  nextFrameUs_ = 0;
}
void CameraEmulator::SetContentThread(bool on) {
  std::lock_guard<std::mutex> l(lock_);
  contentThread_ = on;
  // The thread is started once at most. Switching the option off only stops BulkIn from using it;
  // it goes on waiting until the destructor ends it.
  if (on && !maker_.joinable()) maker_ = std::thread([this] { MakeContent(); });
}
// Makes one frame per request. BulkIn moves the state to kWanted, this thread to kBusy and kReady,
// and BulkIn back to kIdle when it takes the result.
void CameraEmulator::MakeContent() {
  std::unique_lock<std::mutex> l(lock_);
  for (;;) {
    makingChanged_.wait(l, [this] { return stopMaking_ || making_ == Making::kWanted; });
    if (stopMaking_) return;
    making_ = Making::kBusy;
    std::shared_ptr<SensorObserver> observer = observer_;
    const uint32_t frame = madeFrame_;
    // Making a frame may take long, so control requests and bulk reads must be able to run
    // meanwhile. The local shared_ptr keeps the observer alive even if SetSensorObserver replaces
    // it during the work.
    l.unlock();
    const std::vector<uint8_t>* content = observer ? observer->FrameContent(frame) : nullptr;
    const double micros = observer ? observer->FrameMicros() : 0;
    l.lock();
    // The content is a plain pointer from the observer, so its maker is kept with it. BulkIn also
    // compares madeBy_ to refuse a frame of a replaced observer.
    madeBy_ = std::move(observer);
    made_ = content;
    madeMicros_ = micros;
    making_ = Making::kReady;
  }
}
bool CameraEmulator::Pacing() const {
  std::lock_guard<std::mutex> l(lock_);
  return pacing_;
}
// BulkIn calls this with the lock held, so a clock given to SetPacing must not call back into the
// emulator's locking methods.
int64_t CameraEmulator::NowMicros() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void CameraEmulator::Resume() {
  std::lock_guard<std::mutex> l(lock_);
  silent_ = false;
}
uint32_t CameraEmulator::FrameCounter() const {
  std::lock_guard<std::mutex> l(lock_);
  return frame_;
}

// A block plan takes precedence over the geometry. Otherwise a frame of 1000 bytes in blocks of
// 400 has three chunks, the last of 200. One of 800 bytes has two, or three with zeroLengthPacket,
// the last one empty. Zero means that there is nothing to stream.
uint32_t CameraEmulator::ChunkCount() const {
  if (!plan_.empty()) return static_cast<uint32_t>(plan_.size());
  if (geometry_.blockLength == 0) return 0;
  uint32_t full = geometry_.frameLength / geometry_.blockLength;
  bool tail = geometry_.frameLength % geometry_.blockLength != 0 || geometry_.zeroLengthPacket;
  return full + (tail ? 1 : 0);
}

uint64_t CameraEmulator::BlockOffset(uint32_t block) const {
  if (plan_.empty()) return static_cast<uint64_t>(block) * geometry_.blockLength;
  uint64_t at = 0;
  for (uint32_t i = 0; i < block && i < plan_.size(); ++i) at += plan_[i];
  return at;
}

// Without a plan this divides by the block length, so callers first make sure that ChunkCount is
// not zero. blockDelta_ belongs to the block being sent, and a negative sum is held at 0.
uint32_t CameraEmulator::ChunkLength(uint32_t block) const {
  uint32_t len = 0;
  if (!plan_.empty()) {
    len = block < plan_.size() ? plan_[block] : 0;
  } else {
    const uint32_t full = geometry_.frameLength / geometry_.blockLength;
    len = block < full ? geometry_.blockLength : geometry_.frameLength % geometry_.blockLength;
  }
  int64_t l = static_cast<int64_t>(len) + blockDelta_;
  return l < 0 ? 0 : static_cast<uint32_t>(l);
}

// Moves to the first byte of the next frame and drops what belonged to the old one. nextFrameUs_
// stays, because the next paced frame must still wait for the end of this one's span.
void CameraEmulator::NextFrame() {
  ++frame_;
  block_ = 0;
  offsetInBlock_ = 0;
  blockDelta_ = 0;
  blockFaultChecked_ = false;
  endFrameAfterBlock_ = false;
  frameBegun_ = false;
  frameStarted_ = false;
  content_ = nullptr;
}

void CameraEmulator::Fill(uint64_t frameOffset, uint8_t* dst, size_t length) const {
  if (!content_) return FillFramePattern(frame_, frameOffset, dst, length);
  // With 100 bytes of content, 16 bytes asked at offset 90 get 10 real ones and 6 zeros.
  const size_t have = frameOffset < content_->size() ? content_->size() - frameOffset : 0;
  const size_t n = std::min(have, length);
  if (n) std::memcpy(dst, content_->data() + frameOffset, n);
  if (n < length) std::memset(dst + n, 0, length - n);  // a wrong-length block's extra bytes
}

// Each byte depends only on frame and offset, so a frame read in pieces of any size equals one
// filled at once. Single bytes lead up to a word boundary, whole words follow, then the rest: 9
// bytes from offset 6 are bytes 6 and 7, the word at 8, and bytes 12 to 14.
void CameraEmulator::FillFramePattern(uint32_t frame, uint64_t offset, uint8_t* dst, size_t length) {
  size_t i = 0;
  while (i < length && ((offset + i) & 3) != 0) {
    uint64_t p = offset + i;
    dst[i++] = static_cast<uint8_t>(PatternWord(frame, p >> 2) >> (8 * (p & 3)));
  }
  uint64_t w = (offset + i) >> 2;
  for (; i + 4 <= length; i += 4, ++w) {
    uint32_t v = PatternWord(frame, w);
    std::memcpy(dst + i, &v, 4);
  }
  for (; i < length; ++i) {
    uint64_t p = offset + i;
    dst[i] = static_cast<uint8_t>(PatternWord(frame, p >> 2) >> (8 * (p & 3)));
  }
}

std::vector<uint8_t> CameraEmulator::ExpectedFrame(uint32_t frame, uint32_t length) {
  std::vector<uint8_t> v(length);
  FillFramePattern(frame, 0, v.data(), length);
  return v;
}

// Answers one read of at most capacity bytes. Blocks are joined until a short one ends the
// transfer or the buffer is full, and a block that does not fit goes on in the next call.
BulkAnswer CameraEmulator::BulkIn(uint8_t endpoint, uint8_t* dst, uint32_t capacity) {
  std::lock_guard<std::mutex> l(lock_);
  if (!connected_) return {BulkAnswer::kNoDevice, 0};
  if (endpoint != id_.bulkInEndpoint) return {BulkAnswer::kStall, 0};
  if (halted_) return {BulkAnswer::kStall, 0};
  const uint32_t mps = id_.maxPacket ? id_.maxPacket : 512;
  if (zlpOwed_) {
    zlpOwed_ = false;
    return {BulkAnswer::kData, 0};
  }
  // A sensor reset ends the frame in its readout; after it the sensor
  // starts a new one of whatever window it is programmed with then.
  if (observer_ && (frameBegun_ || frameStarted_) && observer_->ReadoutStopped()) NextFrame();
  uint32_t total = 0;
  for (;;) {
    const bool atFrameStart = block_ == 0 && offsetInBlock_ == 0 && !frameBegun_;
    if (observer_ && atFrameStart && !blockFaultChecked_ && !frameStarted_) {
      const FrameGeometry g = observer_->FrameStart(geometry_);
      if (g.frameLength != geometry_.frameLength || g.blockLength != geometry_.blockLength ||
          g.zeroLengthPacket != geometry_.zeroLengthPacket)
        geometry_ = g;
      plan_ = observer_->BlockPlan();
    }
    if (ChunkCount() == 0 || silent_)
      return total ? BulkAnswer{BulkAnswer::kData, total} : BulkAnswer{BulkAnswer::kNoData, 0};
    if (atFrameStart) {
      // A paced frame waits for its own start within the transfer that follows.
      if (pacing_ && total) return {BulkAnswer::kData, total};
      content_ = nullptr;
      double readout = 0;
      if (observer_ && contentThread_) {
        // The content thread makes it; until then the sensor is still reading out.
        if (making_ == Making::kReady && madeFrame_ == frame_ && madeBy_ == observer_) {
          content_ = made_;
          readout = madeMicros_;
          making_ = Making::kIdle;
          frameStarted_ = false;
        } else {
          // A finished frame that failed the check above is stale and is asked for anew. While a
          // request is waiting or in work it is left alone; if it proves stale, a later poll
          // replaces it.
          if (making_ == Making::kIdle || making_ == Making::kReady) {
            making_ = Making::kWanted;
            madeFrame_ = frame_;
            askedUs_ = NowMicros();
            makingChanged_.notify_all();
          }
          // Remembers that FrameStart has been asked for this frame, so that the polls until the
          // content is ready do not ask again.
          frameStarted_ = true;
          // A frame is made in a few milliseconds: a host that waits is
          // answered as soon as it is, not after its own time-out.
          return total ? BulkAnswer{BulkAnswer::kData, total} : BulkAnswer{BulkAnswer::kNoData, 0, kMakingPollMicros};
        }
      } else if (observer_) {
        content_ = observer_->FrameContent(frame_);
        readout = observer_->FrameMicros();
      }
      frameBegun_ = true;
      if (pacing_) {
        // The sensor's readout began when the host asked for the frame: the
        // time its bytes took to make is not the camera's.
        const int64_t asked = content_ && askedUs_ ? askedUs_ : NowMicros();
        askedUs_ = 0;
        // A host that asks early waits for the previous frame's span to end; one that asks late
        // starts a new frame at the time it asked.
        frameStartUs_ = std::max(asked, nextFrameUs_);
        // The slower of sensor and link sets the pace: 8,000,000 bytes at 400 bytes per
        // microsecond need 20,000 us, so a readout of 33,000 us decides.
        frameSpanUs_ = std::max(readout, geometry_.frameLength / linkBytesPerMicro_);
        nextFrameUs_ = frameStartUs_ + static_cast<int64_t>(frameSpanUs_);
      }
    }
    if (pacing_ && total == 0 && geometry_.frameLength) {
      // The bytes this transfer would carry are read out by then.
      const uint64_t at = BlockOffset(block_) + offsetInBlock_;
      // For a frame of 1,000,000 bytes spread over 10,000 us, a transfer ending at byte 250,000 is
      // due 2,500 us after the start. A transfer running past the frame is due at its end. An
      // early host is told how long is left.
      const uint64_t end = std::min<uint64_t>(at + capacity, geometry_.frameLength);
      const auto due = frameStartUs_ + static_cast<int64_t>(frameSpanUs_ * static_cast<double>(end) /
                                                            static_cast<double>(geometry_.frameLength));
      const int64_t now = NowMicros();
      if (now < due) return {BulkAnswer::kNoData, 0, due - now};
    }
    // Faults are looked up once per block, at its first byte, and a block that spans several reads
    // is not checked again.
    if (offsetInBlock_ == 0 && !blockFaultChecked_) {
      blockFaultChecked_ = true;
      for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->frame != frame_ || it->block != block_) continue;
        // Copied first, because erasing destroys the element and invalidates the iterator; the
        // loop is left after the first match.
        ScheduledFault f = *it;
        faults_.erase(it);
        switch (f.kind) {
          case BulkFault::kWrongLength:
            blockDelta_ = f.lengthDelta;
            // The rest of the frame is dropped after this block, and the following block belongs
            // to the next frame.
            endFrameAfterBlock_ = true;
            break;
          case BulkFault::kStall:
            halted_ = true;
            // The rest of the frame is lost: once the halt is cleared, the stream goes on with the
            // next frame.
            NextFrame();
            return {BulkAnswer::kStall, total};
          case BulkFault::kSilence:
            silent_ = true;
            // The block has not been sent yet. After Resume it is looked up again, so a second
            // fault set for the same block still takes effect.
            blockFaultChecked_ = false;
            return total ? BulkAnswer{BulkAnswer::kData, total} : BulkAnswer{BulkAnswer::kNoData, 0};
          case BulkFault::kDisconnect:
            connected_ = false;
            return {BulkAnswer::kNoDevice, total};
        }
        break;
      }
    }
    const uint32_t chunk = ChunkLength(block_);
    const uint32_t remaining = chunk - offsetInBlock_;
    const uint32_t space = capacity - total;
    const uint64_t frameOffset = BlockOffset(block_) + offsetInBlock_;
    if (remaining <= space) {
      Fill(frameOffset, dst + total, remaining);
      total += remaining;
      // A block shorter than the firmware's block length ends the transfer
      // (with a zero-length packet when it fills whole packets).
      const bool shortPacket = chunk == 0 || chunk % mps != 0 || chunk < geometry_.blockLength;
      ++block_;
      offsetInBlock_ = 0;
      blockDelta_ = 0;
      blockFaultChecked_ = false;
      if (endFrameAfterBlock_ || block_ >= ChunkCount()) NextFrame();
      // A short block of whole packets that filled this read exactly ends
      // with a zero-length packet, which the host's next read of the same
      // transfer (a split one) receives.
      if (shortPacket && total == capacity && chunk != 0 && chunk % mps == 0) zlpOwed_ = true;
      if (shortPacket || total == capacity) return {BulkAnswer::kData, total};
      continue;  // no short packet: the next block streams on into this transfer
    }
    // The block goes on beyond this transfer.
    Fill(frameOffset, dst + total, space);
    // The position advances even when the answer is an overflow. With packets of 512 bytes and
    // room for 1000, one packet fits and the second finds only 488 bytes.
    offsetInBlock_ += space;
    if (space % mps != 0) return {BulkAnswer::kOverflow, capacity};  // a packet did not fit
    return {BulkAnswer::kData, capacity};
  }
}

int CameraEmulator::ClearHalt(uint8_t) {
  std::lock_guard<std::mutex> l(lock_);
  if (!connected_) return kEmuNoDevice;
  halted_ = false;
  ++clearHalts_;
  return 0;
}

// Clears a halt and counts the reset; registers, interface claim and stream position stay as they
// are.
void CameraEmulator::ResetDevice() {
  std::lock_guard<std::mutex> l(lock_);
  ++resets_;
  halted_ = false;
}

int CameraEmulator::ClaimInterface(const void* owner) {
  std::lock_guard<std::mutex> l(lock_);
  if (!connected_) return kEmuNoDevice;
  // The present owner may claim again. The observer hears of a new session only when the interface
  // was free before.
  if (claimOwner_ && claimOwner_ != owner) return kEmuBusy;
  if (!claimOwner_ && observer_) observer_->OnHostSession();
  claimOwner_ = owner;
  return 0;
}
void CameraEmulator::ReleaseInterface(const void* owner) {
  std::lock_guard<std::mutex> l(lock_);
  // A release by anyone but the owner has no effect.
  if (claimOwner_ == owner) claimOwner_ = nullptr;
}
bool CameraEmulator::ClaimedByOther(const void* owner) const {
  std::lock_guard<std::mutex> l(lock_);
  return claimOwner_ && claimOwner_ != owner;
}

bool CameraEmulator::Connected() const {
  std::lock_guard<std::mutex> l(lock_);
  return connected_;
}
void CameraEmulator::Disconnect() {
  std::lock_guard<std::mutex> l(lock_);
  connected_ = false;
}
// The device comes back with its registers, memory, claim and stream position as they were at the
// disconnect.
void CameraEmulator::Reconnect() {
  std::lock_guard<std::mutex> l(lock_);
  connected_ = true;
}

// Returns a copy taken under the lock, so a test can read it while other threads go on sending
// requests.
std::vector<LoggedRequest> CameraEmulator::Log() const {
  std::lock_guard<std::mutex> l(lock_);
  return log_;
}
void CameraEmulator::ClearLog() {
  std::lock_guard<std::mutex> l(lock_);
  log_.clear();
}
uint32_t CameraEmulator::BusyAnswered() const {
  std::lock_guard<std::mutex> l(lock_);
  return busyAnswered_;
}
uint32_t CameraEmulator::ClearHaltCount() const {
  std::lock_guard<std::mutex> l(lock_);
  return clearHalts_;
}
uint32_t CameraEmulator::ResetCount() const {
  std::lock_guard<std::mutex> l(lock_);
  return resets_;
}
std::vector<uint16_t> CameraEmulator::SystemInitModes() const {
  std::lock_guard<std::mutex> l(lock_);
  return systemInits_;
}
std::string CameraEmulator::UartSent() const {
  std::lock_guard<std::mutex> l(lock_);
  return uartSent_;
}

}  // namespace brivo::testing
