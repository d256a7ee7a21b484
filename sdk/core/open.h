// Opening a camera by its id string: "[@|$]hv-bus-address-vendor-product[;name[=value]]...".
#pragma once
#include <cstdint>
#include <string>

#include "brivo/pylvex.h"

namespace brivo {

// What the open parameters choose for the camera's settings store.
struct OpenParams {
  char kind = 0;            // 'e' EEPROM block, 'i' ini file, 'j' JSON file, 0 none
  std::string location;     // file path or EEPROM address; empty when not given
  bool wbTempTint = true;   // false after "wb=rgb": white balance by gains
  bool aeDefault = true;    // false after "ae=false"
  bool updateFw = false;    // "updatefw=": no stored state is loaded
  bool god = false;         // "god=": region changes also from the delivery thread
};

struct OpenRequest {
  std::string id;           // without marker and parameters
  uint16_t bus = 0, address = 0, vendor = 0, product = 0;
  std::string paramText;    // the default parameter text with the string's parameters appended
  OpenParams params;
};

// Parses an open string (a marker-only or empty string is the caller's case).
// E_INVALIDARG for an empty string or an id not of the form "hv-%hu-%hu-%hu-%hu".
HRESULT ParseOpenString(const char* openString, OpenRequest* out);

// Applies one parameter text ("a=b;c;...") to params, in order.
void ApplyOpenParameters(const std::string& paramText, OpenParams* params);

// Opens with an id string that carries no leading-marker-only shortcut.
IPylvex* OpenInternal(const char* openString);

}  // namespace brivo
