// Opening a camera by its id string: "[@|$]hv-bus-address-vendor-product[;name[=value]]...".
#pragma once
#include <cstdint>
#include <string>

#include "brivo/pylvex.h"
#include "formats/config_store.h"

namespace brivo {

struct OpenRequest {
  std::string id;  // without marker and parameters
  uint16_t bus = 0, address = 0, vendor = 0, product = 0;
  std::string paramText;     // the default parameter text with the string's parameters appended
  ConfigStoreParams params;  // what the parameters choose for the settings store
};

// Parses an open string (a marker-only or empty string is the caller's case).
// E_INVALIDARG for an empty string or an id not of the form "hv-%hu-%hu-%hu-%hu".
HRESULT ParseOpenString(const char* openString, OpenRequest* out);

// Applies one parameter text ("a=b;c;...") to params, in order.
void ApplyOpenParameters(const std::string& paramText, ConfigStoreParams* params);

// Opens by an id string with optional marker and parameters; null on failure.
IPylvex* OpenInternal(const char* openString);

}  // namespace brivo
