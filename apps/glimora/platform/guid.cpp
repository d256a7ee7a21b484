/*
 * Makes random GUIDs and converts them to and from text and stored bytes. Two byte orders meet
 * here: libuuid's bytes and the text put the high byte of Data1 to Data3 first, while GuidToBytes
 * and GuidFromBytes put the low byte first, so the two layouts must not be mixed. Data4 is a plain
 * run of bytes in both.
 */
#include "platform/guid.h"

#include <uuid/uuid.h>

#include <cstdio>

GUID UuidCreate() {
  uuid_t u;
  uuid_generate_random(u);
  // libuuid's bytes are in network order: Data1 to Data3 big-endian.
  GUID g;
  g.Data1 = (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
  g.Data2 = static_cast<uint16_t>((u[4] << 8) | u[5]);
  g.Data3 = static_cast<uint16_t>((u[6] << 8) | u[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = u[8 + i];
  return g;
}

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

WString GuidToBracedString(const GUID& g) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return Utf8ToW(buf);
}

std::optional<GUID> GuidFromString(std::string_view t) {
  // Braces are dropped as a pair, and the length is tested first, so front and back are not called
  // on an empty view.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  uint8_t b[16];
  size_t k = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '-') continue;
    // Digits are taken in pairs, so "1b" gives 1 * 16 + 11 = 27. A hyphen inside a pair fails as a
    // non-digit.
    const int hi = hex(t[i]), lo = i + 1 < t.size() ? hex(t[i + 1]) : -1;
    if (hi < 0 || lo < 0 || k >= 16) return std::nullopt;
    b[k++] = static_cast<uint8_t>(hi * 16 + lo);
    ++i;
  }
  // Hyphens between pairs are skipped wherever they stand, so a text with two surplus ones can get
  // this far with 15 bytes and is refused here.
  if (k != 16) return std::nullopt;
  GUID g;
  g.Data1 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
  g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

void GuidToBytes(const GUID& g, uint8_t o[16]) {
  // Low byte first: Data1 0x1b4e28ba is stored as ba 28 4e 1b.
  for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  o[4] = static_cast<uint8_t>(g.Data2);
  o[5] = static_cast<uint8_t>(g.Data2 >> 8);
  o[6] = static_cast<uint8_t>(g.Data3);
  o[7] = static_cast<uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) o[8 + i] = g.Data4[i];
}

GUID GuidFromBytes(const uint8_t b[16]) {
  GUID g;
  g.Data1 = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  g.Data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}
