// brinet-camd: serves a camera of the camera library, or a test pattern, as a
// network camera over HTTP MJPEG or RTSP, with a control channel for its
// parameters (see control.h).
//
//   brinet-camd [--source pattern|camera] [--camera INDEX] [--library PATH]
//               [--protocol http|rtsp] [--port N] [--control-port N]
//               [--bind ADDRESS] [--token-file FILE] [--size WxH] [--fps N]
//               [--quality Q] [--still] [--white-balance FLAGS] [--idle-seconds S]
//               [--alias ADDRESS:PORT]... [--seconds S]
//
// It binds 127.0.0.1 unless --bind names another address; off loopback it
// takes a shared token of at least 16 characters, read from --token-file (its
// first line, without the line ending) or from BRINET_CAMD_TOKEN, and does not
// start without one. It serves 64 stream clients at once (each library camera
// on it holds a stream and two control connections); a control peer that asks
// nothing for --idle-seconds (60) is let go, and a stream client that cannot
// take a frame within 2 seconds is dropped.
// With a token the control channel admits only its holders, and a stream only
// a request that carries the ticket its holder got on the control channel.
// A holder's proof names the address it reached the server at; clients that
// come through a port forward name the forward's, which --alias (numeric, one
// for each forward) tells the server.
// Nothing is encrypted. Port 0 picks free ports. When it is listening it
// prints one line:
//   ready stream=URL control=HOST:PORT
// and runs until SIGINT or SIGTERM (or for S seconds).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "camd.h"
#include "control.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

int Usage() {
  fprintf(stderr,
          "usage: brinet-camd [--source pattern|camera] [--camera INDEX] [--library PATH] [--protocol http|rtsp]\n"
          "                   [--port N] [--control-port N] [--bind ADDRESS] [--token-file FILE] [--size WxH]\n"
          "                   [--fps N] [--quality Q] [--still] [--white-balance FLAGS] [--idle-seconds S]\n"
          "                   [--alias ADDRESS:PORT]... [--seconds S]\n");
  return 2;
}

std::string OwnFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p(path);
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = "pattern", protocol = "http", bind = "127.0.0.1", tokenFile, library;
  int camera = 0, port = 0, controlPort = 0, quality = 85;
  double seconds = 0, idleSeconds = camd::kControlIdleMs / 1000.0;
  camd::PatternOptions pattern;
  std::vector<std::string> aliases;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--source" && hasValue)
      source = argv[++i];
    else if (a == "--camera" && hasValue)
      camera = atoi(argv[++i]);
    else if (a == "--library" && hasValue)
      library = argv[++i];
    else if (a == "--protocol" && hasValue)
      protocol = argv[++i];
    else if (a == "--port" && hasValue)
      port = atoi(argv[++i]);
    else if (a == "--control-port" && hasValue)
      controlPort = atoi(argv[++i]);
    else if (a == "--bind" && hasValue)
      bind = argv[++i];
    else if (a == "--token-file" && hasValue)
      tokenFile = argv[++i];
    else if (a == "--alias" && hasValue) {
      std::string aliasHost, aliasPort;
      const std::string alias =
          brinet::SplitHostPort(argv[++i], &aliasHost, &aliasPort) ? brinet::EndpointText(aliasHost, aliasPort) : "";
      if (alias.empty()) {
        fprintf(stderr, "brinet-camd: --alias takes a numeric ADDRESS:PORT\n");
        return 2;
      }
      aliases.push_back(alias);
    }
    else if (a == "--fps" && hasValue)
      pattern.fps = std::max(1, std::min(120, atoi(argv[++i])));
    else if (a == "--quality" && hasValue)
      quality = std::max(1, std::min(100, atoi(argv[++i])));
    else if (a == "--seconds" && hasValue)
      seconds = atof(argv[++i]);
    else if (a == "--idle-seconds" && hasValue)
      idleSeconds = std::max(0.1, std::min(86400.0, atof(argv[++i])));
    else if (a == "--white-balance" && hasValue) {
      pattern.whiteBalance = true;
      pattern.whiteBalanceFlags = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 0)) &
                                  (STRELNET_FLAG_AWB_CONTINUOUS | STRELNET_FLAG_WB_TEMP_ONLY | STRELNET_FLAG_WB_RGB_GAIN |
                                   STRELNET_FLAG_WB_ROI);
    } else if (a == "--still")
      pattern.still = true;
    else if (a == "--size" && hasValue) {
      if (sscanf(argv[++i], "%dx%d", &pattern.width, &pattern.height) != 2 || pattern.width < 16 ||
          pattern.height < 16 || pattern.width > 8192 || pattern.height > 8192)
        return Usage();
    } else {
      return Usage();
    }
  }
  if ((protocol != "http" && protocol != "rtsp") || (source != "pattern" && source != "camera")) return Usage();

  std::string token;
  if (!tokenFile.empty()) {
    std::ifstream f(tokenFile);
    if (!f || !std::getline(f, token)) {
      fprintf(stderr, "brinet-camd: cannot read the token file %s\n", tokenFile.c_str());
      return 2;
    }
    while (!token.empty() && (token.back() == '\r' || token.back() == '\n')) token.pop_back();
    if (token.empty()) {
      fprintf(stderr, "brinet-camd: the token file %s is empty\n", tokenFile.c_str());
      return 2;
    }
  } else if (const char* t = getenv("BRINET_CAMD_TOKEN")) {
    token = t;
  }
  const std::string bareBind = bind.size() > 2 && bind.front() == '[' ? bind.substr(1, bind.size() - 2) : bind;
  if (!brinet::IsLoopbackHost(bareBind) && token.size() < 16) {
    fprintf(stderr,
            "brinet-camd: binding %s needs a token of at least 16 characters (--token-file or BRINET_CAMD_TOKEN)\n",
            bind.c_str());
    return 2;
  }

  // Signals are taken by sigtimedwait below, on this thread only.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  av_log_set_level(AV_LOG_ERROR);
  std::string error;
  std::unique_ptr<camd::FrameSource> src;
  if (source == "pattern") {
    src = camd::MakePatternSource(pattern);
  } else {
    src = camd::MakeUsbSource(library.empty() ? OwnFolder() + "/libbrivo.so" : library, camera, &error);
    if (!src) {
      fprintf(stderr, "brinet-camd: %s\n", error.c_str());
      return 3;
    }
  }
  camd::FrameHub hub;
  int streamPort = 0, ctlPort = 0;
  const int streamFd = camd::Listen(bareBind, port, &streamPort, &error);
  const int controlFd = streamFd < 0 ? -1 : camd::Listen(bareBind, controlPort, &ctlPort, &error);
  if (streamFd < 0 || controlFd < 0) {
    fprintf(stderr, "brinet-camd: %s\n", error.c_str());
    return 1;
  }
  camd::Tickets tickets(!token.empty());
  std::unique_ptr<camd::Server> stream = protocol == "http"
                                             ? camd::MakeHttpMjpegServer(&hub, quality, &tickets)
                                             : camd::MakeRtspServer(&hub, pattern.fps, &tickets, &error);
  if (!stream) {
    fprintf(stderr, "brinet-camd: %s\n", error.c_str());
    return 1;
  }
  auto urlAt = [protocol, streamPort](const std::string& host, const std::string& ticket) {
    return (protocol == "http" ? "http://" + host + ":" + std::to_string(streamPort) + "/cam"
                               : "rtsp://" + host + ":" + std::to_string(streamPort) + "/live") +
           (ticket.empty() ? "" : "/" + ticket);
  };
  auto control =
      camd::MakeControlServer(src.get(), token, aliases, &tickets, urlAt, static_cast<int>(idleSeconds * 1000));
  if (!src->Start(&hub)) {
    fprintf(stderr, "brinet-camd: the camera does not start\n");
    return 3;
  }
  stream->Start(streamFd);
  control->Start(controlFd);
  const std::string shown = bind.find(':') != std::string::npos && bind.front() != '[' ? "[" + bind + "]" : bind;
  printf("ready stream=%s control=%s:%d\n", urlAt(shown, "").c_str(), shown.c_str(), ctlPort);
  fflush(stdout);

  timespec wait{};
  if (seconds > 0) {
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
  }
  while (seconds <= 0 ? sigwaitinfo(&signals, nullptr) < 0 : sigtimedwait(&signals, nullptr, &wait) < 0) {
    if (errno != EINTR) break;
  }
  control->Stop();
  stream->Stop();
  hub.Close();
  src->Stop();
  return 0;
}
