// GUIDs (libuuid): new identifiers, and their two text forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wstr.h"

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

// A new random identifier.
GUID UuidCreate();
// "1b4e28ba-2fa1-11d2-883f-0016d3cca427": 36 lower-case characters, as UuidToString writes.
std::string GuidToString(const GUID& g);
// "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}", as StringFromGUID2 writes.
WString GuidToBracedString(const GUID& g);
// Either form (braces optional, any case); nothing for anything else.
std::optional<GUID> GuidFromString(std::string_view text);
// The 16 bytes in the order a GUID is stored on disk (Data1 to Data3 little-endian).
void GuidToBytes(const GUID& g, uint8_t out[16]);
GUID GuidFromBytes(const uint8_t in[16]);
