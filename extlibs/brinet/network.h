// The network cameras of the configuration (see config.h): enumeration, the
// device-list watcher and opening by identity or URL.
#pragma once

#include <memory>
#include <string>

#include "source.h"

namespace brinet {

// The limit of an enumeration, all servers together.
constexpr int kEnumMs = 1500;

int EnumNetwork(StrelnetDevice* list, int capacity);
// By identity, or a stream URL given directly; null when it cannot be reached.
std::unique_ptr<Source> OpenNetwork(const std::string& identity);
int NetworkResolutions(const std::string& identity, StrelnetResolution* out);
// The watcher of the configuration file (event 1 on a change).
void StartWatcher();
void StopWatcher();
// A camera server's stream URL as the library takes it (empty: refused).
std::string StreamOnServerHost(const std::string& url, const std::string& control);

}  // namespace brinet
