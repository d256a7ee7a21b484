/*
 * Turns sequencer records into a byte block and back, converts delay texts, and drives the
 * camera's sequencer through callbacks. The block holds a 16-byte magic, a 16-byte MD5 and then
 * the payload, which the digest covers from its count onward. Writing fills the digest last;
 * reading checks magic and digest before it uses a count. The reader bounds each length against
 * the bytes left, so its order of fields must match the writer's exactly.
 */
#include "capture/sequencer.h"

#include <cstdlib>
#include <cstring>

#include "platform/md5.h"

namespace {

constexpr uint8_t kMagic[16] = {0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a,
                                0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61};
// 16 bytes of magic, 16 of digest and 4 of record count.
constexpr size_t kHeader = 36;

// Low byte first, so the stored form does not depend on the host: 0x01020304 goes out as 04 03 02
// 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A decimal number with an optional fraction, or nothing; false with anything else.
bool ParseReal(WStringView text, double& out) {
  const std::string s = WToUtf8(Trim(text));
  out = 0;
  if (s.empty()) return true;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // Leftover text fails: "1.5x" stops at the x. The comparison also turns down negative numbers
  // and NaN.
  return *end == '\0' && out >= 0;
}

}  // namespace

std::vector<uint8_t> WriteSequencerList(const std::vector<SequencerRecord>& list) {
  std::vector<uint8_t> out(kMagic, kMagic + 16);
  // Holds the digest's place with zeros until the payload is complete.
  out.resize(32, 0);
  Put32(out, static_cast<uint32_t>(list.size()));
  for (const SequencerRecord& r : list) {
    Put32(out, static_cast<uint32_t>(r.name.size()));
    for (char16_t c : r.name) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    Put32(out, static_cast<uint32_t>(r.steps.size()));
    for (const SequencerStep& s : r.steps) {
      Put32(out, s.exposure);
      Put32(out, s.gain);
      Put32(out, s.delay);
    }
  }
  MD5Digest(out.data() + 32, out.size() - 32, out.data() + 16);
  return out;
}

std::vector<SequencerRecord> ReadSequencerList(const uint8_t* data, size_t size) {
  if (!data || size < kHeader || std::memcmp(data, kMagic, 16) != 0) return {};
  uint8_t digest[16];
  MD5Digest(data + 32, size - 32, digest);
  if (std::memcmp(digest, data + 16, 16) != 0) return {};
  const uint32_t count = Get32(data + 32);
  // Records are made for the whole count before they are filled, so the count is held to the size of the
  // data: a cut list still gives its empty records, a count of thousands of millions makes none.
  if (count > size - kHeader) return {};
  std::vector<SequencerRecord> list(count);
  size_t at = kHeader;
  for (SequencerRecord& r : list) {
    if (size - at < 4) break;
    const uint32_t nameLength = Get32(data + at);
    at += 4;
    // Dividing the bytes left, rather than doubling the length, keeps a huge stored length from
    // overflowing the test.
    if ((size - at) / 2 < nameLength) break;
    r.name.resize(nameLength);
    for (uint32_t i = 0; i < nameLength; ++i, at += 2) r.name[i] = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (size - at < 4) break;
    const uint32_t steps = Get32(data + at);
    at += 4;
    if ((size - at) / 12 < steps) break;
    r.steps.resize(steps);
    for (SequencerStep& s : r.steps) {
      s = {Get32(data + at), Get32(data + at + 4), Get32(data + at + 8)};
      at += 12;
    }
  }
  return list;
}

void LoadSequencerPresets(const std::vector<uint8_t>& stored, std::vector<SequencerRecord>& list) {
  // A written empty list has 36 bytes, so it passes this test and clears the presets.
  if (stored.size() > 32) list = ReadSequencerList(stored.data(), stored.size());
}

WString FormatDuration(uint32_t ms) {
  if (ms == 0) return u"0ms";
  // 3723004 ms gives h = 1, m = 2, s = 3 and r = 4.
  const uint32_t h = ms / 3600000, m = ms % 3600000 / 60000, s = ms % 60000 / 1000, r = ms % 1000;
  WString out;
  if (h) out += Format(u"%uh", h);
  if (m) out += Format(u"%um", m);
  if (s) out += Format(u"%us", s);
  if (r) out += Format(u"%ums", r);
  return out;
}

std::optional<uint32_t> ParseDelay(const DelayFields& f, int* bad) {
  double minutes = 0, seconds = 0;
  if (!ParseReal(f.minutes, minutes)) {
    if (bad) *bad = 0;
    return std::nullopt;
  }
  if (!ParseReal(f.seconds, seconds)) {
    if (bad) *bad = 1;
    return std::nullopt;
  }
  const std::string ms = WToUtf8(Trim(f.milliseconds));
  char* end = nullptr;
  const unsigned long millis = ms.empty() ? 0 : std::strtoul(ms.c_str(), &end, 10);
  // strtoul accepts a minus sign and wraps the value, hence the separate test for it.
  if (!ms.empty() && (*end != '\0' || ms[0] == '-')) {
    if (bad) *bad = 2;
    return std::nullopt;
  }
  // 1.5 minutes, 2 seconds and 250 ms give (90 + 2) * 1000 + 250 = 92250.
  return static_cast<uint32_t>((minutes * 60 + seconds) * 1000 + static_cast<double>(millis));
}

void ProgramCameraSequencer(const SequencerRecord& r, int mode, bool supported, const SequencerPort& port) {
  if (!supported || !port.putOption) return;
  // Written in the other modes too, so that leaving mode 2 switches the option off.
  port.putOption(51, mode == 2 ? 1 : 0);
  if (mode != 2) return;
  port.putOption(52, static_cast<int>(r.steps.size()));
  if (r.steps.empty()) return;
  if (port.putModeTime) port.putModeTime(1, r.steps[0].exposure);
  if (port.putGain) port.putGain(r.steps[0].gain);
  // Carried from step to step: exposures 100, 0, 300 are sent as 100, 100, 300.
  uint32_t exposure = r.steps[0].exposure, gain = r.steps[0].gain;
  for (size_t i = 1; i < r.steps.size(); ++i) {
    if (r.steps[i].exposure) exposure = r.steps[i].exposure;
    if (r.steps[i].gain) gain = r.steps[i].gain;
    port.putOption(0x1000000 | static_cast<int>(i), static_cast<int>(exposure));
    port.putOption(0x2000000 | static_cast<int>(i), static_cast<int>(gain));
  }
}
