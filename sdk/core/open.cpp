/*
 * Turns an open string into an id, its four numbers and the settings the camera starts with.
 * ParseOpenString picks a default parameter text from the marker, appends the caller's parameters
 * and hands the whole to ApplyOpenParameters, which works from left to right.
 */
#include "core/open.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <cstdio>
#include <vector>

#include "core/catalogue.h"
#include "core/entry.h"
#include "core/log.h"
#include "core/usb/enumerate.h"

namespace brivo {

void ApplyOpenParameters(const std::string& paramText, OpenParams* params) {
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, paramText, boost::algorithm::is_any_of(";"));
  for (const std::string& piece : pieces) {
    std::vector<std::string> parts;
    boost::algorithm::split(parts, piece, boost::algorithm::is_any_of("="));
    if (parts.size() > 2) continue;  // more than one "=": ignored
    const std::string& name = parts[0];
    if (name == "eeprom" || name == "ini" || name == "json") {
      // The first letter is the store kind, so "json=a.json" gives 'j' and "a.json". A bare name
      // changes the kind and keeps any earlier location.
      params->kind = name[0];
      if (parts.size() == 2) params->location = parts[1];
      BRIVO_TRACE("%s: %c, %s", "parse", params->kind, params->location.c_str());
      continue;
    }
    if (parts.size() != 2) continue;
    const std::string& value = parts[1];
    // Only these exact values switch a default off; "updatefw" and "god" count with any value,
    // even an empty one.
    if (name == "wb" && value == "rgb")
      params->wbTempTint = false;
    else if (name == "ae" && value == "false")
      params->aeDefault = false;
    else if (name == "updatefw")
      params->updateFw = true;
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
    // The cut keeps the semicolon as separator: "@hv-1-2-3-4;god=1" gives "wb=rgb;ae=true;god=1".
    paramText += id.substr(semi);
    id.erase(semi);
    BRIVO_TRACE("%s: id = %s, param = %s", "Pylvex_Open_Internal", id.c_str(), paramText.c_str());
  }
  unsigned short b = 0, a = 0, v = 0, p = 0;
  // All four numbers must be read before out is touched, so a refused string leaves it unchanged.
  if (std::sscanf(id.c_str(), "hv-%hu-%hu-%hu-%hu", &b, &a, &v, &p) < 4) return E_INVALIDARG;
  out->id = id;
  out->bus = b;
  out->address = a;
  out->vendor = v;
  out->product = p;
  out->paramText = paramText;
  out->params = OpenParams{};
  ApplyOpenParameters(paramText, &out->params);
  return S_OK;
}

}  // namespace brivo
