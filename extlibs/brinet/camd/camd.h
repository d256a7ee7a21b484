// brinet-camd's parts: frame sources (a test pattern, a camera of the camera
// library), the hub that hands their latest frame to the servers, and the
// servers (HTTP MJPEG, RTSP with H.264, the control channel).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinet/strelnet.h"
#include "frame.h"

namespace camd {

using brinet::Frame;

// The latest frame of the source, with a sequence number the servers wait on.
class FrameHub {
 public:
  void Publish(Frame&& f);
  // The frame after seq (waits up to timeoutMs); false on timeout or close.
  bool WaitNewer(uint64_t seq, Frame* out, uint64_t* outSeq, int timeoutMs);
  void Close();

 private:
  std::mutex lock_;  // guards frame_, seq_, closed_
  std::condition_variable changed_;
  Frame frame_;
  uint64_t seq_ = 0;
  bool closed_ = false;
};

struct ParamInfo {
  StrelnetParamRange range{1, 0, 0, 0};
};

// A camera as the control channel describes it.
struct Description {
  std::string name, model, serial;
  uint32_t flag = 0;
  std::vector<std::pair<int, int>> resolutions;
  StrelnetParamRange range[STRELNET_PARA_COUNT]{};
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual bool Start(FrameHub* hub) = 0;
  virtual void Stop() = 0;
  virtual Description Describe() = 0;
  virtual int Get(int code, int* value) = 0;
  virtual int Put(int code, int value) = 0;
  // Called with (code, value) after a parameter changed.
  void SetOnChange(std::function<void(int, int)> f) { onChange_ = std::move(f); }

 protected:
  std::function<void(int, int)> onChange_;
};

struct PatternOptions {
  int width = 640;
  int height = 480;
  int fps = 25;
  bool still = false;  // no moving box
  // The white balance it offers (none unless asked), as the device flags name it: 0 temperature and tint
  // with a one-push automatic balance; 0x10 a continuous automatic one; 0x20 temperature alone; 0x40 red,
  // green and blue gains; 0x800 gains with the modes Global Auto, Manual and ROI.
  bool whiteBalance = false;
  uint32_t whiteBalanceFlags = 0;
};
std::unique_ptr<FrameSource> MakePatternSource(const PatternOptions& o);
// The camera of the camera library (libbrivo.so, found at libraryPath).
std::unique_ptr<FrameSource> MakeUsbSource(const std::string& libraryPath, int index, std::string* error);

// Settings of the test pattern that shape its picture.
struct PatternLook {
  int exposureUs = 10000;
  int gain = 100;
  int brightness = 0;
  int contrast = 0;
  bool vflip = false, hflip = false, mono = false;
};
// Colour bars over a grey ramp, with a 16 x 16 white box that moves with index.
void RenderPattern(int width, int height, uint64_t index, const PatternLook& look, bool still, Frame* out);

// A listening TCP socket; 0 for port picks a free one.
int Listen(const std::string& address, int port, int* boundPort, std::string* error);
std::string SocketAddress(int fd, bool local);  // "host" of a connected socket
// Who a peer is for the waits of wrong proofs: its address, an IPv6 one by its /64 network.
std::string PeerKey(int fd);

// Stream tickets. Without a token the streams are open (loopback only); with
// one, a stream is served only to a request whose URL names a ticket as its
// second path segment ("/cam/<ticket>"): tickets are handed out on an
// authenticated control connection and last as long as it does.
class Tickets {
 public:
  explicit Tickets(bool required) : required_(required) {}
  bool required() const { return required_; }
  std::string Issue();
  void Revoke(const std::string& ticket);
  // True for a URL or request path naming a live ticket, or for any when none is required.
  bool Admits(const std::string& urlOrPath) const;

 private:
  const bool required_;
  mutable std::mutex lock_;  // guards live_
  std::vector<std::string> live_;
};

class Server {
 public:
  virtual ~Server() = default;
  virtual bool Start(int listenFd) = 0;
  virtual void Stop() = 0;
  // A stream server's frames encoded so far, and the clients taking its stream now.
  virtual uint64_t encoded() const { return 0; }
  virtual int viewers() const { return 0; }
};

// tickets: null or not required for open streams.
std::unique_ptr<Server> MakeHttpMjpegServer(FrameHub* hub, int quality, const Tickets* tickets);
std::unique_ptr<Server> MakeRtspServer(FrameHub* hub, int fps, const Tickets* tickets, std::string* error);
// aliases: the addresses ("host:port", numeric) of port forwards through
// which clients reach the server, for the proofs they make for it (control.h).
// streamUrl(host, ticket) gives the stream's URL as reached at host, with the
// ticket (empty: none) in its path. A peer that asks nothing for idleMs is let
// go, unless it holds a ticket or watches.
constexpr int kControlIdleMs = 60000;
std::unique_ptr<Server> MakeControlServer(FrameSource* source, std::string token, std::vector<std::string> aliases,
                                          Tickets* tickets,
                                          std::function<std::string(const std::string&, const std::string&)> streamUrl,
                                          int idleMs = kControlIdleMs);

}  // namespace camd
