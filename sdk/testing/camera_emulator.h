// The camera as the device side sees the protocol: USB identity, the vendor
// requests, register files that record every write, the two EEPROM spaces,
// scripted answers, the bulk-IN frame stream and fault injection. It knows
// nothing of the library's classes; adapters put it on a bus (in process, or
// behind usbfs through umockdev).
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brivo::testing {

// Answers in libusb's terms, so that both adapters pass them on unchanged.
inline constexpr int kEmuNoDevice = -4;
inline constexpr int kEmuBusy = -6;
inline constexpr int kEmuStall = -9;

struct UsbIdentity {
  uint16_t vendorId = 0x0547;
  uint16_t productId = 0x6310;
  uint16_t bcdUsb = 0x0200;
  uint16_t bcdDevice = 0x0005;
  uint8_t bus = 1;
  uint8_t address = 2;
  uint8_t bulkInEndpoint = 0x82;  // 0x80 | endpoint number
  uint16_t maxPacket = 512;
};

// Which sensor route the firmware offers on the shared request codes.
enum class SensorFamily {
  kCmos,  // sensor registers by request 11 (write, masked) and 10 with 3 bytes (read)
  kSony,  // FPGA registers by 11; sensor over I2C (38/39) or SPI (FPGA 0x1000 + chip)
};

struct SetupPacket {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  std::array<uint8_t, 8> Bytes() const {
    return {requestType,
            request,
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(index >> 8),
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8)};
  }
};

struct LoggedRequest {
  SetupPacket setup;  // as it travelled
  bool masked = false;
  uint16_t value = 0;         // wValue after unmasking
  uint16_t index = 0;         // wIndex after unmasking
  std::vector<uint8_t> data;  // host-to-device payload, or the device's answer
  int result = 0;             // bytes, or a negative libusb code
};

// A register space that records every write and answers reads, scripted
// answers first.
class RegisterFile {
 public:
  void Write(uint16_t reg, uint16_t value) {
    if (!readOnly_.count(reg)) values_[reg] = value;
    writes_.emplace_back(reg, value);
  }
  uint16_t Read(uint16_t reg) {
    auto it = scripted_.find(reg);
    if (it != scripted_.end() && !it->second.empty()) {
      uint16_t v = it->second.front();
      it->second.pop_front();
      return v;
    }
    return Value(reg);
  }
  uint16_t Value(uint16_t reg) const {
    auto it = values_.find(reg);
    return it == values_.end() ? 0 : it->second;
  }
  void Set(uint16_t reg, uint16_t value) { values_[reg] = value; }
  // A register the chip answers but never takes a write to (its id, a
  // reading). A masked write travels to the address its key made of the
  // register, which may be this one.
  void SetReadOnly(uint16_t reg, uint16_t value) {
    values_[reg] = value;
    readOnly_.insert(reg);
  }
  // The next reads of reg answer these values in turn, then the register's value.
  void ScriptReads(uint16_t reg, std::vector<uint16_t> answers) {
    scripted_[reg].assign(answers.begin(), answers.end());
  }
  const std::vector<std::pair<uint16_t, uint16_t>>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 private:
  std::map<uint16_t, uint16_t> values_;
  std::set<uint16_t> readOnly_;
  std::map<uint16_t, std::deque<uint16_t>> scripted_;
  std::vector<std::pair<uint16_t, uint16_t>> writes_;
};

// How the firmware cuts a frame into blocks on the bulk endpoint: full blocks,
// then the remainder as one short block, or a zero-length packet when the
// remainder is 0.
struct FrameGeometry {
  uint32_t frameLength = 0;
  uint32_t blockLength = 0;
  bool zeroLengthPacket = true;
};

enum class BulkFault {
  kWrongLength,  // the block has lengthDelta more (or fewer) bytes; the frame ends there
  kStall,        // the endpoint halts until the host clears it; the next frame follows
  kSilence,      // nothing more is sent until Resume()
  kDisconnect,   // the device leaves the bus
};

struct ScheduledFault {
  uint32_t frame = 0;  // frame counter value
  uint32_t block = 0;  // block of that frame, before which the fault strikes
  BulkFault kind = BulkFault::kWrongLength;
  int32_t lengthDelta = 0;
};

// A device-side model behind the sensor route: it sees every sensor write as
// the firmware passes it on, and says before each frame what that frame's
// stream looks like. Called with the emulator's lock held, so it must not call
// back into the emulator; FrameContent and FrameMicros may instead come from
// the emulator's content thread without that lock (SetContentThread), so
// what they need of the emulator's registers is read in FrameStart.
class SensorObserver {
 public:
  virtual ~SensorObserver() = default;
  virtual void OnSensorWrite(uint16_t reg, uint16_t value) = 0;
  // Before the first byte of each frame: the geometry of that frame.
  virtual FrameGeometry FrameStart(const FrameGeometry& current) = 0;
  // Right after FrameStart: a firmware with a block plan of its own lists the
  // frame's transfers (each a block length, 0 a zero-length transfer, sent in
  // order); none cuts the frame by its geometry.
  virtual std::vector<uint32_t> BlockPlan() { return {}; }
  // Then, once the frame has bytes to send: its bytes (frameLength of them),
  // valid until the next call; none sends the emulator's test pattern.
  virtual const std::vector<uint8_t>* FrameContent(uint32_t /*frame*/) { return nullptr; }
  // After FrameContent: the frame's readout time by the programmed timing,
  // for pacing (0: as fast as the link).
  virtual double FrameMicros() { return 0; }
  // An FPGA register write (request 11), after unmasking; the sensor writes
  // over the FPGA's I2C and SPI routes come to OnSensorWrite.
  virtual void OnFpgaWrite(uint16_t /*address*/, uint16_t /*value*/) {}
  // Whether the sensor stopped its readout (held in reset) since the last
  // FrameStart: the rest of the frame being sent then never comes.
  virtual bool ReadoutStopped() { return false; }
  // A host claimed the interface none held: a new session, whose masked
  // requests come with a key of its own. A key learnt in the last session
  // decodes some of the new writes to registers of the map, so it is dropped.
  virtual void OnHostSession() {}
};

struct BulkAnswer {
  enum Kind { kData, kNoData, kStall, kNoDevice, kOverflow } kind = kData;
  uint32_t length = 0;
  // kNoData: microseconds until this transfer's bytes are read out when
  // paced, or until it is worth asking again while the frame's content is
  // being made (0 when no data is coming).
  int64_t waitMicros = 0;
};

// A device-side handler of further requests (a flash memory, a JTAG target):
// it answers a request by returning true with *result set (bytes, or a
// negative libusb code) and leaves the others to the emulator. It runs under
// the emulator's lock and must not call back into it.
using ExtraRequestHandler = std::function<bool(uint8_t request, bool in, uint16_t value, uint16_t index, uint8_t* data,
                                               uint16_t length, int* result)>;

class CameraEmulator {
 public:
  explicit CameraEmulator(UsbIdentity identity = {}, SensorFamily family = SensorFamily::kCmos);
  ~CameraEmulator();
  CameraEmulator(const CameraEmulator&) = delete;
  CameraEmulator& operator=(const CameraEmulator&) = delete;

  UsbIdentity Identity() const;
  void SetIdentity(const UsbIdentity& id);
  SensorFamily Family() const { return family_; }

  // Control endpoint: bytes answered (data holds length bytes either way), or
  // a negative libusb code. Every request the device sees is logged.
  int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);

  // Bulk IN: the stream's next bytes for a transfer of capacity bytes, with
  // USB packet rules: a short or zero-length packet ends a transfer.
  BulkAnswer BulkIn(uint8_t endpoint, uint8_t* dst, uint32_t capacity);
  // Bytes of the current block still to be sent (tests of split transfers).
  int ClearHalt(uint8_t endpoint);
  void ResetDevice();

  // Test-only: the mask word the host's object uses, learnt through its hook.
  void SetMaskKey(uint16_t key);

  // Request codes a model family may change.
  void SetSensorRequests(uint8_t readRequest, uint8_t writeRequest);
  void SetEepromRequests(uint8_t readRequest, uint8_t writeRequest);

  // Scripted answers.
  void SetWriteStatus(uint8_t status);              // status byte of every write (8 = ok)
  void ScriptWriteStatus(std::vector<uint8_t> s);   // the next writes' statuses, then the default
  void SetDeviceStatus(uint8_t status);             // request 16
  void SetBoardVariant(uint8_t v);                  // request 46
  void SetTemperatureWord(uint8_t b0, uint8_t b1);  // request 40
  void SetSt4State(uint8_t s);                      // request 129
  void AnswerBusy(uint32_t count);                  // the next count control requests answer busy
  // The texts of requests 30 (firmware version) and 31 (hardware version), at
  // most 16 bytes each; empty (the default) stalls the request.
  void SetVersionTexts(std::string firmware, std::string hardware);
  // Answers of request 32 and of the user EEPROM read are cut short by this many bytes.
  void SetEepromShortAnswer(uint32_t factoryShortBy, uint32_t userShortBy);

  // Installs the handler that sees every vendor request first (none: clear).
  void SetExtraRequestHandler(ExtraRequestHandler handler);

  RegisterFile& Fpga() { return fpga_; }
  RegisterFile& Sensor() { return sensor_; }
  RegisterFile& Isp() { return isp_; }
  std::vector<uint16_t>& Gamma() { return gamma_; }
  // The factory block space (request 32) and the user EEPROM (0xEE/0xEF).
  std::vector<uint8_t>& FactoryEeprom() { return factory_; }
  std::vector<uint8_t>& UserEeprom() { return user_; }

  // Frame stream.
  void SetFrameGeometry(const FrameGeometry& g);
  // The frames follow what the observer derives from the sensor writes.
  void SetSensorObserver(std::shared_ptr<SensorObserver> observer);
  void ScheduleFault(const ScheduledFault& f);
  // Pacing: a frame takes its readout time or what the link needs for its
  // bytes, whichever is longer; its bytes become ready in that time, and the
  // next frame starts no earlier. Off by default; clock in microseconds
  // (steady clock when none).
  void SetPacing(bool on, double linkBytesPerSecond, std::function<int64_t()> clockMicros = {});
  bool Pacing() const;
  // A frame's content made on a thread of its own, as a sensor reads out
  // beside the USB controller: bulk reads answer no data until it is ready,
  // and control requests are answered meanwhile. Off by default (a read at
  // frame start then makes the content itself).
  void SetContentThread(bool on);
  void Resume();  // ends a silence
  uint32_t FrameCounter() const;
  // Content of frame n: a test pattern whose first word is the frame counter.
  static void FillFramePattern(uint32_t frame, uint64_t offset, uint8_t* dst, size_t length);
  static std::vector<uint8_t> ExpectedFrame(uint32_t frame, uint32_t length);

  // Interface 0, as the kernel keeps it: one file (owner) at a time holds
  // it; a claim by another answers busy, a repeated claim by the holder
  // succeeds. 0, kEmuBusy or kEmuNoDevice.
  int ClaimInterface(const void* owner);
  // Gives the interface up when owner holds it (a close releases it too).
  void ReleaseInterface(const void* owner);
  // Whether someone other than owner holds the interface.
  bool ClaimedByOther(const void* owner) const;

  // Presence.
  bool Connected() const;
  void Disconnect();
  void Reconnect();

  std::vector<LoggedRequest> Log() const;
  void ClearLog();
  uint32_t BusyAnswered() const;
  uint32_t ClearHaltCount() const;
  uint32_t ResetCount() const;
  std::vector<uint16_t> SystemInitModes() const;
  std::string UartSent() const;

 private:
  bool IsMasked(uint8_t request, uint16_t length) const;
  int Dispatch(uint8_t request, bool in, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);
  uint8_t NextStatus();
  uint32_t ChunkLength(uint32_t block) const;
  uint32_t ChunkCount() const;
  uint64_t BlockOffset(uint32_t block) const;
  void NextFrame();
  void Fill(uint64_t frameOffset, uint8_t* dst, size_t length) const;
  int64_t NowMicros() const;
  void MakeContent();

  mutable std::mutex lock_;  // guards everything below; adapters call from their own threads
  UsbIdentity id_;
  SensorFamily family_;
  uint16_t key_ = 0;
  uint8_t sensorRead_ = 10, sensorWrite_ = 11;
  uint8_t eepromRead_ = 0xEF, eepromWrite_ = 0xEE;
  uint8_t writeStatus_ = 8;
  std::deque<uint8_t> statusScript_;
  uint8_t deviceStatus_ = 60;
  uint8_t boardVariant_ = 0;
  uint8_t temp_[2] = {0x19, 0x00};
  uint8_t st4_ = 0;
  uint32_t busy_ = 0, busyAnswered_ = 0;
  uint32_t factoryShort_ = 0, userShort_ = 0;
  RegisterFile fpga_, sensor_, isp_;
  std::vector<uint16_t> gamma_;
  std::vector<uint8_t> factory_, user_;
  std::vector<LoggedRequest> log_;
  std::vector<uint16_t> systemInits_;
  std::string uartSent_;
  std::string firmware_, hardware_;
  ExtraRequestHandler extra_;
  uint32_t clearHalts_ = 0, resets_ = 0;
  bool connected_ = true;
  const void* claimOwner_ = nullptr;

  FrameGeometry geometry_;
  std::vector<uint32_t> plan_;  // the observer's block plan of the current frame
  std::shared_ptr<SensorObserver> observer_;
  std::vector<ScheduledFault> faults_;
  uint32_t frame_ = 0;
  uint32_t block_ = 0;
  uint32_t offsetInBlock_ = 0;
  int32_t blockDelta_ = 0;  // length change of the current block by a fault
  bool blockFaultChecked_ = false;
  bool endFrameAfterBlock_ = false;
  bool halted_ = false;
  bool zlpOwed_ = false;  // the zero-length end of a short block the last read filled exactly
  bool silent_ = false;
  bool frameBegun_ = false;                        // the current frame's geometry and bytes are fixed
  const std::vector<uint8_t>* content_ = nullptr;  // the observer's bytes of the current frame
  bool pacing_ = false;
  double linkBytesPerMicro_ = 40;
  std::function<int64_t()> clock_;
  int64_t frameStartUs_ = 0, nextFrameUs_ = 0;
  double frameSpanUs_ = 0;

  // The content thread: the frame it was asked for and what it made.
  enum class Making { kIdle, kWanted, kBusy, kReady };
  bool contentThread_ = false;
  bool frameStarted_ = false;  // FrameStart told this frame's geometry; its content is on the way
  Making making_ = Making::kIdle;
  uint32_t madeFrame_ = 0;
  int64_t askedUs_ = 0;  // when the host first asked for the frame in the making (0: none)
  std::shared_ptr<SensorObserver> madeBy_;  // keeps the made bytes alive
  const std::vector<uint8_t>* made_ = nullptr;
  double madeMicros_ = 0;
  bool stopMaking_ = false;
  std::condition_variable makingChanged_;
  std::thread maker_;
};

}  // namespace brivo::testing
