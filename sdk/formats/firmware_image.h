// Firmware update images and the flash update sequence. An image is a 16-byte
// MD5 digest of the scrambled body, then the body: a 1024-byte text header and
// the payload area. Everything here is checked against the image's own size
// before anything reaches the flash; the sequence runs over FlashPort, the
// camera's programming-bridge requests, and sleeps through the library clock.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/md5.h"
#include "brivo/pylvex.h"

namespace brivo {

// ---- image ----
inline constexpr size_t kImageDigestSize = 16;
inline constexpr size_t kImageHeaderSize = 1024;
inline constexpr size_t kImageMinSize = kImageDigestSize + kImageHeaderSize + 1;  // longer than 1040

// The producer's scrambling is an exclusive or with a key of the position, so
// the same call scrambles and unscrambles. Positions count from the body start.
void UnscrambleImageBody(std::span<uint8_t> body);

// Decimal offset and length; true only when both texts are numbers to their end
// (an empty text is 0) that fit 32 bits.
bool ParseNumberPair(std::string_view offsetText, std::string_view lengthText, uint32_t* offset, uint32_t* length);

struct FirmwareImage {
  std::vector<std::string> models;  // the MODEL names
  uint32_t firmwareOffset = 0;      // relative to body offset 1024
  uint32_t firmwareLength = 0;      // 0: no firmware payload
  uint32_t fpgaOffset = 0;
  uint32_t fpgaLength = 0;    // 0: no FPGA payload
  bool jtag = false;          // FPGA payload programmed over JTAG (MPFSPI 1)
  int recognised = 0;         // MODEL lines and valid FIRMWARE / FPGA lines
  std::vector<uint8_t> body;  // unscrambled

  std::span<const uint8_t> Firmware() const;
  std::span<const uint8_t> Fpga() const;
};

// Parses the header text against a body of bodyLength bytes into image (the
// fields above, not body). Stops at the first malformed line; E_INVALIDARG for
// fewer than two lines or fewer than two recognised lines.
HRESULT ParseFirmwareHeader(std::string_view text, uint64_t bodyLength, FirmwareImage& image);
// Checks a whole image file (size, MD5), unscrambles and parses it.
HRESULT LoadFirmwareImage(std::span<const uint8_t> file, FirmwareImage& image);
// The same from a file; E_INVALIDARG when it cannot be read.
HRESULT ReadFirmwareImageFile(const char* path, FirmwareImage& image);
// The camera's model name is one of the MODEL names, or one followed by
// "(USB2.0)" or "(USB3.0)".
bool ImageFitsModel(const FirmwareImage& image, std::string_view modelName);

// ---- flash plan ----
inline constexpr uint32_t kFlashPageSize = 4096;
inline constexpr uint32_t kFlashSectorSize = 65536;
// Sector indices are one byte and page indices (address / 256) 16 bits.
inline constexpr uint32_t kFlashMaxLength = 256 * kFlashSectorSize;
inline constexpr int kFlashBusyPolls = 2000;  // 1 ms apart

struct FlashPlan {
  uint8_t target = 0;   // 0 camera firmware flash, 1 FPGA flash
  uint32_t length = 0;  // payload bytes, compared on verify
  // Erases in order: sector 0 alone, then every sector covering the payload
  // (so sector 0 twice).
  std::vector<uint8_t> erases;
  std::vector<uint8_t> pages;  // the payload padded with 0xFF to whole pages

  uint32_t PageCount() const { return static_cast<uint32_t>(pages.size() / kFlashPageSize); }
  static uint16_t PageIndex(uint32_t page) { return static_cast<uint16_t>(page * (kFlashPageSize / 256)); }
};
// E_INVALIDARG for a payload beyond kFlashMaxLength.
HRESULT MakeFlashPlan(std::span<const uint8_t> payload, uint8_t target, FlashPlan& plan);

// ---- the update over the camera's requests ----
class FlashPort {
 public:
  virtual ~FlashPort() = default;
  virtual HRESULT SelectProgTarget(uint8_t target) = 0;                     // request 53
  virtual HRESULT FlashEraseSector(uint8_t sector) = 0;                     // request 51
  virtual HRESULT FlashWritePage(const uint8_t* page, uint16_t index) = 0;  // request 49, 4096 bytes
  virtual HRESULT FlashBusy() = 0;                                          // request 52: E_PENDING busy, S_OK idle
  virtual int FlashReadPage(uint8_t* page, uint16_t index) = 0;             // request 50: bytes read, < 0 failed
  virtual HRESULT ReloadFpga() = 0;                                         // 30 ms, then request 254
  virtual HRESULT DeviceReset() = 0;                                        // request 48
  virtual HRESULT PutLedState(uint16_t led, uint16_t state, uint16_t period) = 0;
  virtual HRESULT ProgramFpga(int action, std::span<const uint8_t> image, PylvexProgressCallback callback,
                              void* ctx) = 0;
};

// Percent for the caller: an accumulator per phase, reported as
// min(integer part, 100).
class UpdateProgress {
 public:
  UpdateProgress(PylvexProgressCallback callback, void* ctx) : callback_(callback), ctx_(ctx) {}
  // Restarts at 0 with the step of a payload of length bytes (99 / (2.1 L)).
  void Start(uint32_t length);
  void Add(double units);  // adds units * step and reports
  void Report(int percent);
  double Step() const { return step_; }

 private:
  PylvexProgressCallback callback_;
  void* ctx_;
  double value_ = 0;
  double step_ = 0;
};

HRESULT FlashEraseSectors(FlashPort& port, const FlashPlan& plan, UpdateProgress& progress);
// Writes every page, waiting out the busy flag, reads every page back and
// compares: S_OK, E_CRC for a difference or an unreadable page, the request's
// error for a failed write or busy poll, E_GEN_FAILURE when the busy poll runs out.
HRESULT FlashWriteVerify(FlashPort& port, const FlashPlan& plan, UpdateProgress& progress);

// The write rounds of an update (at most two, the second after a 5 s pause),
// the finish (2 s, reset after a firmware write, 100) and the LED off.
HRESULT RunFirmwareUpdate(FlashPort& port, const FirmwareImage& image, PylvexProgressCallback callback, void* ctx);

// Loads and checks an image file held in memory, checks it against the camera's
// model name and runs the update; nothing reaches the port unless all checks pass.
HRESULT UpdateFromImage(FlashPort& port, std::span<const uint8_t> file, std::string_view modelName,
                        PylvexProgressCallback callback, void* ctx);

}  // namespace brivo
