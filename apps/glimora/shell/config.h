// The configuration file beside the program, named after it with the extension ".exml": who the program is
// made for (the "oem" element's "company" and "app") and its edition.
//
//   <configuration>
//     <oem company="Corvell" app="Glimora"/>
//     <edition astronomy="0"/>
//   </configuration>
//
// The file may be enciphered; a decipher step turns its bytes into the XML before they are read (the
// shipped step leaves them as they are). A missing or unreadable file gives the defaults ("Glimora").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wstr.h"

struct AppConfiguration {
  WString company = u"Glimora";
  WString app = u"Glimora";
  bool astronomy = false;
  bool fromFile = false;  // the file was read
};

using ConfigDecipher = std::function<std::optional<std::string>(std::string_view bytes)>;

// Reads the configuration from XML bytes (after deciphering); the defaults for anything it lacks.
AppConfiguration ParseConfiguration(std::string_view xml);
// Reads the file (at most 1 MB); the defaults when it is missing, too large, or not a configuration.
AppConfiguration ReadConfiguration(const std::string& path, const ConfigDecipher& decipher = {});
