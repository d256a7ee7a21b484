/*
 * Turns an open string into a running camera object. ParseOpenString splits off the marker and the
 * parameters, reads the id numbers and lets ApplyOpenParameters fill the store's settings;
 * OpenInternal then finds the model by product id, builds the settings store and hands both to the
 * model's factory. OpenCamera and OpenCameraByIndex come down to the same path, with an id taken
 * from the device list where the caller gave none.
 */
#include "camera/open.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <cstdio>
#include <new>
#include <vector>

#include "base/catalogue.h"
#include "camera/entry.h"
#include "base/log.h"
#include "usb/enumerate.h"
#include "usb/windows_id.h"

namespace brivo {

void ApplyOpenParameters(const std::string& paramText, ConfigStoreParams* params) {
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, paramText, boost::algorithm::is_any_of(";"));
  for (const std::string& piece : pieces) {
    std::vector<std::string> parts;
    boost::algorithm::split(parts, piece, boost::algorithm::is_any_of("="));
    if (parts.size() > 2) continue;  // more than one "=": ignored
    const std::string& name = parts[0];
#if defined(_WIN32)
    const bool registry = name == "registry";  // the Windows builds' fourth store
#else
    const bool registry = false;
#endif
    if (name == "eeprom" || name == "ini" || name == "json" || registry) {
      // The store kind is the first letter of the name: 'e', 'i', 'j' or, on Windows, 'r'. A later
      // store parameter replaces an earlier one.
      params->kind = name[0];
      // A name without "=" keeps the location set before it, so "ini=a.ini;json" ends as kind 'j'
      // with location "a.ini".
      if (parts.size() == 2) params->location = parts[1];
      BRIVO_TRACE("%s: %c, %s", "parse", params->kind, params->location.c_str());
      continue;
    }
    if (parts.size() != 2) continue;
    const std::string& value = parts[1];
    // These two can only switch off. "wb=temptint" and "ae=true" match no branch, so once "wb=rgb"
    // or "ae=false" has been applied, nothing later in the text undoes it.
    if (name == "wb" && value == "rgb")
      params->wbTempTint = false;
    else if (name == "ae" && value == "false")
      params->aeDefault = false;
    else if (name == "updatefw")
      params->firmwareUpdate = true;
    else if (name == "god")
      params->god = true;
  }
}

HRESULT ParseOpenString(const char* openString, OpenRequest* out) {
  if (!openString || !openString[0] || !out) return E_INVALIDARG;
  std::string id = openString;
  std::string paramText = "wb=temptint;ae=true";
  if (id[0] == '$') {
    paramText = "wb=rgb;ae=false";
    id.erase(0, 1);
  } else if (id[0] == '@') {
    paramText = "wb=rgb;ae=true";
    id.erase(0, 1);
  }
  if (size_t semi = id.find(';'); semi != std::string::npos) {
    // The piece taken over still starts with its ";", which separates it from the defaults. Coming
    // after them, the caller's parameters are applied last.
    paramText += id.substr(semi);
    id.erase(semi);
    BRIVO_TRACE("%s: id = %s, param = %s", "Pylvex_Open_Internal", id.c_str(), paramText.c_str());
  }
  unsigned short b = 0, a = 0, v = 0, p = 0;
  uint16_t winVendor = 0, winProduct = 0;
  unsigned driverIndex = 0;
  if (std::sscanf(id.c_str(), "hv-%hu-%hu-%hu-%hu", &b, &a, &v, &p) < 4) {
    // The Windows forms: a WinUSB path or a driver id.
    const bool path = id[0] == '\\' && ParseWinUsbPath(id.c_str(), &winVendor, &winProduct);
    if (!path && !(id[0] != '\\' && ParseDriverId(id.c_str(), &driverIndex, &winProduct))) return E_INVALIDARG;
    // A driver id yields no vendor, so winVendor is still 0 and the fixed vendor is filled in.
    v = winVendor ? winVendor : 0x0547;
    p = winProduct;
  }
  // Nothing is written to *out before the id has been accepted; a refused string leaves the
  // caller's request as it was.
  out->id = id;
  out->bus = b;
  out->address = a;
  out->vendor = v;
  out->product = p;
  out->paramText = paramText;
  out->params = ConfigStoreParams{};
  ApplyOpenParameters(paramText, &out->params);
  return S_OK;
}

IPylvex* OpenInternal(const char* openString) {
  OpenRequest req;
  if (ParseOpenString(openString, &req) < 0) return nullptr;
  // The product id alone selects the model; vendor, bus and address play no part in the lookup.
  int slot = FindSlotByProductId(req.product);
  if (slot < 0) return nullptr;
  const ModelEntry& entry = CatalogueSlot(slot);
  req.params.modelName = entry.model->name;
  if (!req.params.firmwareUpdate && (req.params.kind == 'e' || req.params.kind == 'i' || req.params.kind == 'j'))
    BRIVO_TRACE("%s: %c, %s", "Implcfg", req.params.kind, req.params.location.c_str());
  auto* store = new (std::nothrow) ConfigStore(req.params);
  if (!store) return nullptr;
  // A missing or unreadable file leaves an empty tree and a log line.
  if (store->HasTree() && store->Kind() != 'e') store->Load();
  // The factory takes the store over, also when it fails; a model whose class
  // this build lacks opens nothing.
  ModelFactory factory = FindModelFactory(entry.modelClass);
  // Without a factory nobody takes the store over, so it is deleted here and the comma expression
  // yields null.
  return factory ? factory(req.id.c_str(), store, entry.model) : (delete store, nullptr);
}

namespace {
IPylvex* OpenFirst(char marker) {
#if defined(_WIN32)
  // The Windows exports open the first listed camera themselves.
  (void)marker;
  return nullptr;
#else
  PylvexDeviceV2 devices[PYLVEX_MAX];
  if (EnumDevices(devices, false) == 0) return nullptr;
  if (!marker) return OpenInternal(devices[0].id);
  char text[128];
  // Putting the marker before the listed id lets ParseOpenString choose the marker's defaults,
  // just as for an id typed with it.
  std::snprintf(text, sizeof text, "%c%s", marker, devices[0].id);
  return OpenInternal(text);
#endif
}
}  // namespace

IPylvex* OpenCamera(const char* id) {
  if (!id || !id[0]) return OpenFirst(0);
  // Only a bare marker means the first camera. "@;json=x" goes on to OpenInternal, where the id
  // left after cutting the parameters is empty and is refused.
  if ((id[0] == '@' || id[0] == '$') && id[1] == '\0') return OpenFirst(id[0]);
  return OpenInternal(id);
}

#if !defined(_WIN32)
IPylvex* OpenCameraByIndex(unsigned index) {
  PylvexDeviceV2 devices[PYLVEX_MAX];
  unsigned count = EnumDevices(devices, false);
  // Also covers an empty list, since index 0 is not below a count of 0.
  if (index >= count) return nullptr;
  return OpenInternal(devices[index].id);
}
#endif

}  // namespace brivo
