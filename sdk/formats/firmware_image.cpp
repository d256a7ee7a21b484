#include "formats/firmware_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

// ---- image ----

namespace {

// The key table of the image producer's scrambling.
constexpr char kScrambleTable[] = "Zq3Xv8Lm1Rt6Wy0Hb5Nk9Pc2Jf7Gd4Sa-Ue_Ko+Ih=Ol.Mx,Tz;Qw:Vr!Ys?Bn*E";
static_assert(sizeof(kScrambleTable) == 65);

uint8_t ScrambleKey(size_t pos) {
  const size_t i = pos & 63;
  const auto a = static_cast<uint8_t>(kScrambleTable[i]);
  const auto b = static_cast<uint8_t>(kScrambleTable[(i * 5 + 7) & 63]);
  return static_cast<uint8_t>((a + b) ^ static_cast<uint8_t>(pos >> 6) ^ static_cast<uint8_t>(pos));
}

// Cuts at every delimiter; two in a row give an empty token, and an empty text
// one empty token.
std::vector<std::string_view> Split(std::string_view text, std::string_view delims) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || delims.find(text[i]) != std::string_view::npos) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The form of "%u.%u" / "%u.%u.%u.%u" as a scan sees it: each number may have
// leading white space and a sign; text after the last number is allowed.
bool VersionHasForm(std::string_view v, int parts) {
  size_t i = 0;
  for (int p = 0; p < parts; ++p) {
    if (p > 0) {
      if (i >= v.size() || v[i] != '.') return false;
      ++i;
    }
    while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    const size_t digits = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    if (i == digits) return false;
  }
  return true;
}

bool ParseDecimal(std::string_view text, uint32_t* value) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

HRESULT LoadOwned(std::vector<uint8_t>&& file, FirmwareImage& image) {
  if (file.size() < kImageMinSize) return E_INVALIDARG;
  const std::span<const uint8_t> stored(file.data() + kImageDigestSize, file.size() - kImageDigestSize);
  if (std::memcmp(Md5(stored).data(), file.data(), kImageDigestSize) != 0) {
    BRIVO_ERROR("%s: digest mismatch", "update");
    return E_INVALIDARG;
  }
  FirmwareImage parsed;
  file.erase(file.begin(), file.begin() + kImageDigestSize);
  parsed.body = std::move(file);
  UnscrambleImageBody(parsed.body);
  // The text ends at its NUL and never runs on into the payload area.
  const auto* head = reinterpret_cast<const char*>(parsed.body.data());
  const std::string_view text(head, strnlen(head, kImageHeaderSize));
  const HRESULT hr = ParseFirmwareHeader(text, parsed.body.size(), parsed);
  if (hr != S_OK) return hr;
  image = std::move(parsed);
  return S_OK;
}

}  // namespace

void UnscrambleImageBody(std::span<uint8_t> body) {
  for (size_t i = 0; i < body.size(); ++i) body[i] ^= ScrambleKey(i);
}

bool ParseNumberPair(std::string_view offsetText, std::string_view lengthText, uint32_t* offset, uint32_t* length) {
  uint32_t o, l;
  if (!ParseDecimal(offsetText, &o) || !ParseDecimal(lengthText, &l)) return false;
  *offset = o;
  *length = l;
  return true;
}

std::span<const uint8_t> FirmwareImage::Firmware() const {
  if (firmwareLength == 0 || kImageHeaderSize + uint64_t{firmwareOffset} + firmwareLength > body.size()) return {};
  return std::span(body).subspan(kImageHeaderSize + firmwareOffset, firmwareLength);
}

std::span<const uint8_t> FirmwareImage::Fpga() const {
  if (fpgaLength == 0 || kImageHeaderSize + uint64_t{fpgaOffset} + fpgaLength > body.size()) return {};
  return std::span(body).subspan(kImageHeaderSize + fpgaOffset, fpgaLength);
}

HRESULT ParseFirmwareHeader(std::string_view text, uint64_t bodyLength, FirmwareImage& image) {
  const auto lines = Split(text, "\n");
  image.recognised = 0;
  for (std::string_view line : lines) {
    const auto tok = Split(line, ": \t");
    const std::string_view name = tok[0];
    if (EqualsNoCase(name, "MODEL")) {
      if (tok.size() < 2) break;
      for (size_t i = 1; i < tok.size(); ++i)
        if (!tok[i].empty()) image.models.emplace_back(tok[i]);
      ++image.recognised;
    } else if (EqualsNoCase(name, "FIRMWARE") || EqualsNoCase(name, "FPGA")) {
      const bool fw = EqualsNoCase(name, "FIRMWARE");
      if (tok.size() != 4 && tok.size() != 6) break;
      const size_t v = tok.size() == 4 ? 1 : 3;
      uint32_t offset, length;
      if (!VersionHasForm(tok[v], fw ? 4 : 2) || !ParseNumberPair(tok[v + 1], tok[v + 2], &offset, &length)) break;
      if (kImageHeaderSize + uint64_t{offset} + length > bodyLength) break;
      (fw ? image.firmwareOffset : image.fpgaOffset) = offset;
      (fw ? image.firmwareLength : image.fpgaLength) = length;
      ++image.recognised;
    } else if (EqualsNoCase(name, "MPFSPI")) {
      if (tok.size() < 2) break;
      image.jtag = tok[1] == "1";
    }
  }
  if (lines.size() < 2 || image.recognised < 2) return E_INVALIDARG;
  return S_OK;
}

HRESULT LoadFirmwareImage(std::span<const uint8_t> file, FirmwareImage& image) {
  std::vector<uint8_t> copy;
  try {
    copy.assign(file.begin(), file.end());
  } catch (const std::bad_alloc&) {
    return E_INVALIDARG;
  }
  return LoadOwned(std::move(copy), image);
}

HRESULT ReadFirmwareImageFile(const char* path, FirmwareImage& image) {
  if (path == nullptr) return E_INVALIDARG;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return E_INVALIDARG;
  std::vector<uint8_t> file;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size > 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      file.resize(static_cast<size_t>(size));
      ok = std::fread(file.data(), 1, file.size(), f) == file.size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(f);
  if (!ok) return E_INVALIDARG;
  return LoadOwned(std::move(file), image);
}

bool ImageFitsModel(const FirmwareImage& image, std::string_view modelName) {
  for (const std::string& m : image.models) {
    if (modelName == m) return true;
    if (modelName.size() == m.size() + 8 && modelName.substr(0, m.size()) == m) {
      const std::string_view suffix = modelName.substr(m.size());
      if (suffix == "(USB2.0)" || suffix == "(USB3.0)") return true;
    }
  }
  return false;
}

// ---- flash plan ----

HRESULT MakeFlashPlan(std::span<const uint8_t> payload, uint8_t target, FlashPlan& plan) {
  if (payload.size() > kFlashMaxLength) return E_INVALIDARG;
  FlashPlan p;
  p.target = target;
  p.length = static_cast<uint32_t>(payload.size());
  if (p.length != 0) {
    const uint32_t sectors = (p.length + kFlashSectorSize - 1) / kFlashSectorSize;
    p.erases.push_back(0);
    for (uint32_t i = 0; i < sectors; ++i) p.erases.push_back(static_cast<uint8_t>(i));
    const uint32_t pages = (p.length + kFlashPageSize - 1) / kFlashPageSize;
    try {
      p.pages.assign(static_cast<size_t>(pages) * kFlashPageSize, 0xFF);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    std::memcpy(p.pages.data(), payload.data(), payload.size());
  }
  plan = std::move(p);
  return S_OK;
}

// ---- update sequence ----

void UpdateProgress::Start(uint32_t length) {
  value_ = 0;
  step_ = length != 0 ? 99.0 / (2.1 * length) : 0;
}

void UpdateProgress::Add(double units) {
  value_ += units * step_;
  Report(static_cast<int>(std::min(value_, 100.0)));
}

void UpdateProgress::Report(int percent) {
  if (callback_ != nullptr) callback_(std::min(percent, 100), ctx_);
}

namespace {

HRESULT WaitFlashIdle(FlashPort& port) {
  for (int i = 0; i < kFlashBusyPolls; ++i) {
    const HRESULT hr = port.FlashBusy();
    if (hr != E_PENDING) {
      if (hr < 0) BRIVO_ERROR("%s: busy poll failed, hr = 0x%08x", "update", static_cast<unsigned>(hr));
      return hr < 0 ? hr : S_OK;
    }
    SleepMs(1);
  }
  BRIVO_ERROR("%s: flash stays busy", "update");
  return E_GEN_FAILURE;
}

}  // namespace

HRESULT FlashEraseSectors(FlashPort& port, const FlashPlan& plan, UpdateProgress& progress) {
  for (size_t i = 0; i < plan.erases.size(); ++i) {
    // The first erase of sector 0 stands alone; the covering sectors follow.
    if (i > 0) SleepMs(10);
    const HRESULT hr = port.FlashEraseSector(plan.erases[i]);
    if (hr < 0) return hr;
    if (i > 0) progress.Add(kFlashSectorSize / 10.0);
  }
  return S_OK;
}

HRESULT FlashWriteVerify(FlashPort& port, const FlashPlan& plan, UpdateProgress& progress) {
  if (plan.length == 0) return S_OK;
  const uint32_t whole = plan.length / kFlashPageSize;
  const uint32_t rest = plan.length % kFlashPageSize;
  const uint32_t pages = plan.PageCount();
  for (uint32_t p = 0; p < pages; ++p) {
    HRESULT hr = port.FlashWritePage(plan.pages.data() + size_t{p} * kFlashPageSize, FlashPlan::PageIndex(p));
    if (hr < 0) return hr;
    SleepMs(10);
    if (p < whole) {
      if ((hr = WaitFlashIdle(port)) < 0) return hr;
      progress.Add(kFlashPageSize);
    } else {
      progress.Add(rest);
      if ((hr = WaitFlashIdle(port)) < 0) return hr;
    }
  }
  std::vector<uint8_t> back;
  try {
    back.assign(plan.pages.size(), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (uint32_t p = 0; p < pages; ++p) {
    const int got = port.FlashReadPage(back.data() + size_t{p} * kFlashPageSize, FlashPlan::PageIndex(p));
    // A page that cannot be read back is not verified.
    if (got != static_cast<int>(kFlashPageSize)) {
      BRIVO_ERROR("%s: read-back of page %u failed (%d)", "update", p, got);
      return E_CRC;
    }
    SleepMs(10);
    progress.Add(p < whole ? kFlashPageSize : rest);
  }
  if (std::memcmp(back.data(), plan.pages.data(), plan.length) != 0) {
    BRIVO_ERROR("%s: verify failed, target %u", "update", plan.target);
    return E_CRC;
  }
  return S_OK;
}

HRESULT RunFirmwareUpdate(FlashPort& port, const FirmwareImage& image, PylvexProgressCallback callback, void* ctx) {
  const std::span<const uint8_t> firmware = image.Firmware();
  const std::span<const uint8_t> fpga = image.Fpga();
  // Both plans before any request: a payload the flash cannot take stops here.
  FlashPlan fwPlan, fpgaPlan;
  if (MakeFlashPlan(firmware, 0, fwPlan) < 0) return E_INVALIDARG;
  if (!image.jtag && MakeFlashPlan(fpga, 1, fpgaPlan) < 0) return E_INVALIDARG;
  UpdateProgress progress(callback, ctx);
  bool firmwareWritten = false;
  HRESULT hr = S_OK;
  for (int round = 0; round < 2; ++round) {
    hr = S_OK;
    if (!firmware.empty()) {
      progress.Start(fwPlan.length);
      hr = port.SelectProgTarget(0);
      if (hr >= 0) {
        SleepMs(10);
        hr = FlashEraseSectors(port, fwPlan, progress);
      }
      if (hr >= 0) {
        SleepMs(10);
        port.PutLedState(0, 2, 500);
        hr = FlashWriteVerify(port, fwPlan, progress);
      }
      if (hr < 0) {
        BRIVO_ERROR("%s: firmware round %d, hr = 0x%08x", "update", round + 1, static_cast<unsigned>(hr));
        if (round == 1) break;
        SleepMs(5000);
        continue;
      }
      firmwareWritten = true;
    }
    if (!fpga.empty() && !image.jtag) {
      progress.Start(fpgaPlan.length);
      hr = port.SelectProgTarget(1);
      if (hr >= 0) {
        port.PutLedState(0, 2, 1500);
        hr = FlashEraseSectors(port, fpgaPlan, progress);
      }
      if (hr >= 0) {
        SleepMs(10);
        port.PutLedState(0, 2, 500);
        hr = FlashWriteVerify(port, fpgaPlan, progress);
      }
      if (hr < 0) {
        BRIVO_ERROR("%s: fpga round %d, hr = 0x%08x", "update", round + 1, static_cast<unsigned>(hr));
        if (round == 1) break;
        SleepMs(5000);
        continue;
      }
      port.SelectProgTarget(0);
      SleepMs(10);
      port.ReloadFpga();
    } else if (!fpga.empty()) {
      port.PutLedState(0, 2, 500);
      hr = port.ProgramFpga(4, fpga, callback, ctx);
      if (hr < 0) break;  // no second round over JTAG
    }
    break;
  }
  if (hr >= 0) {
    SleepMs(2000);
    if (firmwareWritten) {
      SleepMs(10);
      port.DeviceReset();
    }
    progress.Report(100);
    hr = S_OK;
  }
  port.PutLedState(0, 0, 0);
  return hr;
}

HRESULT UpdateFromImage(FlashPort& port, std::span<const uint8_t> file, std::string_view modelName,
                        PylvexProgressCallback callback, void* ctx) {
  FirmwareImage image;
  HRESULT hr = LoadFirmwareImage(file, image);
  if (hr < 0) return hr;
  if (!ImageFitsModel(image, modelName)) return E_INVALIDARG;
  return RunFirmwareUpdate(port, image, callback, ctx);
}

}  // namespace brivo
