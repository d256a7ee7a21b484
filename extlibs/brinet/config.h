// The camera configuration: an ini file in the user's configuration folder
// ($BRINET_CONFIG, else $XDG_CONFIG_HOME/brinet/cameras.conf, else
// ~/.config/brinet/cameras.conf). One section a camera, named as it is shown:
//
//   [Bench camera]
//   url = rtsp://192.0.2.7:554/stream1     a stream: rtsp://, http:// (MJPEG)
//   transport = tcp                        rtsp: tcp (default) or udp
//   listen = 1                             rtsp: wait for the camera to push
//   timeout_ms = 5000                      open and stall limit
//
//   [Microscope]
//   control = 127.0.0.1:7070               a brinet-camd by its control channel
//   token = ...                            its shared token (off loopback)
#pragma once

#include <string>
#include <vector>

namespace brinet {

struct CameraConfig {
  std::string name;
  std::string url;
  std::string control;  // host:port of a brinet-camd
  std::string token;
  std::string transport = "tcp";
  std::string model;
  std::string serial;
  bool listen = false;
  int timeoutMs = 5000;

  // The identity string: stable for the same stream or server.
  std::string Identity() const;
};

std::string ConfigPath();
// The largest configuration file read.
constexpr int kMaxConfigBytes = 1 << 20;
// The cameras of a configuration text; sections without url or control are skipped.
std::vector<CameraConfig> ParseConfig(const std::string& text);
// The cameras of the configuration file; none when it is not a regular file
// of at most kMaxConfigBytes.
std::vector<CameraConfig> LoadConfig();

}  // namespace brinet
