// Firmware update images: any file, and the update it leads to against a
// flash that accepts everything, in virtual time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/clock.h"
#include "formats/firmware_image.h"

using namespace brivo;

namespace {

// Time stands at 0 and sleeps return at once, so a wait must end by counting polls, not by
// watching NowNs.
class NoSleep final : public Clock {
 public:
  uint64_t NowNs() override { return 0; }
  void SleepMs(int32_t) override {}
  void Yield() override {}
};

// Keeps written pages in memory by target and index; erasing leaves them as they are. Mode bit 1
// makes the flash report busy, bit 2 spoils what is read back.
class Flash final : public FlashPort {
 public:
  explicit Flash(uint8_t mode) : mode_(mode) {}
  HRESULT SelectProgTarget(uint8_t t) override {
    target_ = t;
    return S_OK;
  }
  HRESULT FlashEraseSector(uint8_t) override { return S_OK; }
  HRESULT FlashWritePage(const uint8_t* page, uint16_t index) override {
    pages_[{target_, index}].assign(page, page + kFlashPageSize);
    return S_OK;
  }
  // With bit 1 set, polls 1 and 2 answer E_PENDING and poll 3 S_OK, then the cycle repeats.
  HRESULT FlashBusy() override { return (mode_ & 2) && (++polls_ % 3) ? E_PENDING : S_OK; }
  int FlashReadPage(uint8_t* page, uint16_t index) override {
    auto& p = pages_[{target_, index}];
    // A page not written before has just been created empty by the map lookup and reads as 0xFF
    // throughout.
    p.resize(kFlashPageSize, 0xFF);
    std::memcpy(page, p.data(), kFlashPageSize);
    // Only the caller's copy changes; the stored page stays as written.
    if (mode_ & 4) page[0] ^= 1;
    return static_cast<int>(kFlashPageSize);
  }
  HRESULT ReloadFpga() override { return S_OK; }
  HRESULT DeviceReset() override { return S_OK; }
  HRESULT PutLedState(uint16_t, uint16_t, uint16_t) override { return S_OK; }
  HRESULT ProgramFpga(int, std::span<const uint8_t> image, PylvexProgressCallback, void*) override {
    return image.empty() ? E_FAIL : S_OK;
  }

 private:
  uint8_t mode_;
  uint8_t target_ = 0;
  unsigned polls_ = 0;
  std::map<std::pair<int, uint16_t>, std::vector<uint8_t>> pages_;
};

void Progress(int32_t percent, void*) {
  if (percent < 0 || percent > 100) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static NoSleep clock;
  SetClock(&clock);
  std::vector<uint8_t> file(data + 1, data + size);
  // Odd first byte: the rest is a plain body (header text, payload) that gets
  // scrambled and its digest put in front, so the parser behind the digest runs.
  if (data[0] & 1) {
    std::vector<uint8_t> body = std::move(file);
    // Guarantees a whole header and at least one payload byte, padded with zeros.
    if (body.size() < kImageHeaderSize + 1) body.resize(kImageHeaderSize + 1, 0);
    // The unscrambling routine does the scrambling here, which relies on it being its own inverse.
    // It must run before Md5, since the digest is taken over the scrambled bytes.
    UnscrambleImageBody(body);
    const auto digest = Md5(body);
    file.assign(digest.begin(), digest.end());
    file.insert(file.end(), body.begin(), body.end());
  }
  FirmwareImage image;
  if (LoadFirmwareImage(file, image) == S_OK) {
    if (image.recognised < 2) std::abort();
    const uint64_t body = image.body.size();
    // Offsets count from the end of the header. The sum is made in 64 bits so that a large offset
    // and length cannot wrap round and pass.
    if (image.firmwareLength && kImageHeaderSize + uint64_t{image.firmwareOffset} + image.firmwareLength > body)
      std::abort();
    if (image.fpgaLength && kImageHeaderSize + uint64_t{image.fpgaOffset} + image.fpgaLength > body) std::abort();
    Flash flash(data[0]);
    const HRESULT hr = RunFirmwareUpdate(flash, image, &Progress, nullptr);
    // Bit 2 alters each page read back, so an update that should verify pages must not report
    // success. An FPGA part marked jtag does not count here.
    if ((data[0] & 4) && hr == S_OK && (image.firmwareLength || (image.fpgaLength && !image.jtag))) std::abort();
  }
  SetClock(nullptr);
  return 0;
}
