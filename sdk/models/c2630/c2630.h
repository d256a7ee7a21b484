// The 2630 family: CMOS sensors read out through the 2630 chip. The sensor
// goes through the CCmos writes; the chip has requests of its own (system
// init and finish, frame format, its register write, the bulk-stop query) and
// streams a frame in its own block plan, which OnGrabPacket follows. The
// family's open, window and resolution sequences live here; a model supplies
// its tables, timing and conversions (models_2630.h).
#pragma once
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

// What the family asks of the pipeline helper beyond the CMOS port.
class Port2630 {
 public:
  virtual ~Port2630() = default;
  virtual void ReapplyExpoAGain() = 0;
};

// The 2630 register table: 43 (register, value) pairs; 0xFFFF pauses.
inline constexpr uint32_t k2630TableEntries = 43;
struct Table2630 {
  uint16_t words[k2630TableEntries * 2];
};
// The family's table; register 0x275A carries reg275A.
constexpr Table2630 Make2630Table(uint16_t reg275A) {
  return {{0x2705, 0,       0x2706, 3,   0x2705,      0, 0x2780, 0,   0x2781, 48,  0x2782, 4, 0x2784, 0, 0x2785, 120,
           0x2786, 68,      0x2790, 176, 0x28CB,      1, 0x2600, 186, 0x2003, 191, 0x2758, 0, 0x275B, 0, 0x275C, 0,
           0x275D, 0,       0x275E, 0,   0x276C,      1, 0x276C, 0,   0x2700, 0,   0x2702, 1, 0x2740, 0, 0x27B4, 17,
           0x27B0, 253,     0x276A, 0,   0x2728,      1, 0x2729, 2,   0x2660, 1,   0x2660, 0, 0x276C, 1, 0x276C, 0,
           0x275A, reg275A, 0x2759, 0,   0x2604,      3, 0x2007, 1,   0x20F0, 3,   0x27EF, 0, 0x276C, 1, 0x276C, 0,
           0x376C, 1,       0x376C, 0,   kTablePause, 10}};
}

// The chip-identity check of a model's sensor.
struct Identity2630 {
  uint16_t reg;
  uint16_t mask;   // 0xFFFF: the whole value, 0xFF00: the high byte
  uint16_t value;  // after the mask
};

// How the family sequences differ between models.
struct Steps2630 {
  Identity2630 identity;
  bool pollInWindowWrite;
  bool originFromRight;          // window origin x = resolution width - right edge, else left
  uint16_t pauseAfterStopMs;     // after mode 4 in the window write
  uint16_t earlyPauseAfterStop;  // after mode 4 in SetResolution, early revision only
  uint16_t earlyClosePauseMs;    // after Close on an early revision (0: Close not replaced)
  uint16_t table275A;
  uint32_t frameRates[3];  // nominal, by resolution index
};

inline constexpr uint32_t kChipPollMs = 2000;
inline constexpr HRESULT kChipTimeout = static_cast<HRESULT>(0x8007001F);
inline constexpr uint32_t kBulkStopTries = 100;

class C2630 : public CCmos {
 public:
  C2630(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots, const Steps2630& steps);

  // ---- device operations of the family
  HRESULT bSystemInit(uint8_t mode) override;
  bool OnGrabPacket(GrabContext* ctx, uint32_t slot, void* extra) override;
  void bSysFini() override;
  void Close() override;
  // The failure of a step answers the caller and leaves the window pending.
  HRESULT WriteSensorRoi(const RoiRect& r) override;
  uint32_t GetMaxFrameRate(uint32_t resolution) override;

  // 1 when the chip says its bulk stream has stopped; 0 also when the request fails.
  uint8_t bIsBulkStop();
  HRESULT Set2630Format(uint16_t width, uint16_t height);
  HRESULT bWrite2630(uint16_t reg, uint16_t value);
  HRESULT Write2630Table();
  HRESULT InitSensorMode();

  // ---- camera operations
  HRESULT OpenCamera(uint8_t index);
  void StopCamera() {}
  void SetResolution(uint8_t index, bool still);
  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

  void Attach2630Port(Port2630* port) { port2630_ = port; }
  bool EarlyRevision() const { return revision <= 1; }
  // The result of the last window write (a failed one leaves the window pending).
  HRESULT LastWindowResult() const { return lastWindow_; }

 protected:
  uint8_t Resolution() const;
  uint16_t ResWidth(uint8_t index) const;
  uint16_t ResHeight(uint8_t index) const;
  // The model's part of the sequences.
  virtual HRESULT WriteSensorTables() = 0;
  virtual void WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) = 0;
  // Where the model's final writes run: after the timing in the sensor-mode
  // load (its result is the load's), after the gain re-apply of a window write
  // or of a resolution switch.
  enum class Stage { kInit, kWindow, kResolution };
  virtual HRESULT FinalWrites(Stage) { return S_OK; }
  void Write2630Word(uint16_t reg, uint16_t value16);
  // A bin/skip change at a reduced resolution: the defect list of the mode,
  // and the window (with the read mode) rewritten before the next frame.
  void SwitchSamplingMode(uint8_t skip);  // low byte to reg, high byte to reg + 1

 private:
  HRESULT PollIdentity();
  HRESULT WaitBulkStop();
  void ReapplyGainAndRestart(Stage stage);

  Steps2630 steps_;
  Table2630 table_;
  Port2630* port2630_ = nullptr;
  HRESULT lastWindow_ = S_OK;
};

}  // namespace brivo
