// brinet-camd and the library's control client against hostile peers on
// loopback: overlong lines, peers that stay silent before their handshake or
// request, a watcher that never reads, a server whose watch line never ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "brinet/strelnet.h"
#include "camd_fixture.h"
#include "control.h"
#include "fake_server.h"

namespace brinet {
namespace {

using test::CamdTest;
using test::Child;

constexpr int kBound = 60000;  // ms: what "soon" means to these tests

std::unique_ptr<LineConn> Dial(const std::string& hostPort) {
  auto c = std::make_unique<LineConn>(ConnectTcp(hostPort, After(kBound)));
  return c->fd() >= 0 ? std::move(c) : nullptr;
}

// Reads until the server hangs up; the lines it sent before.
bool HungUp(LineConn& c, std::vector<std::string>* lines = nullptr) {
  const Deadline until = After(kBound);
  std::string l;
  for (;;) {
    const LineConn::Status st = c.ReadLine(&l, until);
    if (st == LineConn::kClosed) return true;
    if (st != LineConn::kLine) return false;
    if (lines) lines->push_back(l);
  }
}

class CamdHostile : public CamdTest {};

TEST_F(CamdHostile, OverlongLinesAndSilentPeersBeforeTheHandshakeAreCutOffAndTheServerRecovers) {
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120 --fps 10");
  ASSERT_FALSE(control.empty());
  std::string greeting, reply;
  const std::string overlong(kMaxLine + 1000, 'A');
  // Before and after the handshake: an error, then the end of the connection.
  for (bool hello : {false, true}) {
    SCOPED_TRACE(hello ? "after HELLO" : "before HELLO");
    auto c = Dial(control);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->ReadLine(&greeting, kBound), LineConn::kLine);
    if (hello) {
      ASSERT_TRUE(c->WriteLine("HELLO -"));
      ASSERT_EQ(c->ReadLine(&reply, kBound), LineConn::kLine);
      ASSERT_EQ(reply.rfind("OK", 0), 0u);
    }
    ASSERT_TRUE(c->WriteLine(overlong));
    std::vector<std::string> lines;
    ASSERT_TRUE(HungUp(*c, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ERR", 0), 0u);
  }
  // Every slot held by a peer that never says HELLO: a new client still gets
  // in, and the silent ones are let go after the handshake's time.
  std::vector<std::unique_ptr<LineConn>> silent;
  for (int i = 0; i < 130; ++i) {  // more than the 128 slots
    silent.push_back(Dial(control));
    ASSERT_TRUE(silent.back());
    ASSERT_EQ(silent.back()->ReadLine(&greeting, kBound), LineConn::kLine);
  }
  ControlClient client;
  ASSERT_TRUE(client.Connect(control, "", 5000, After(kBound)));
  int v = 0;
  EXPECT_EQ(client.Get(STRELNET_PARA_EXPOTIME, &v), 0);
  for (auto& c : silent) EXPECT_TRUE(HungUp(*c));
  // Nothing left spinning: the server idles (its pattern at 10 frames a second).
  const double before = test::CpuSeconds(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(test::CpuSeconds(server.pid()) - before, 1.0);
  // And serves the library as before.
  HStrelnet h = OpenServed(control);
  ASSERT_NE(h, nullptr);
  PullAfter(h, 2, 160, 120);
  Strelnet_Close(h);
}

TEST_F(CamdHostile, SilentStreamConnectionsDoNotHoldTheStreamSlots) {
  for (const char* protocol : {"http", "rtsp"}) {
    SCOPED_TRACE(protocol);
    Child server;
    const std::string control = StartCamd(&server, std::string("--protocol ") + protocol + " --size 160x120");
    ASSERT_FALSE(control.empty());
    const auto at = stream_.find("://") + 3;
    const std::string streamHost = stream_.substr(at, stream_.find('/', at) - at);
    std::vector<std::unique_ptr<LineConn>> silent;
    for (int i = 0; i < 66; ++i) {  // more than the 64 slots
      silent.push_back(Dial(streamHost));
      ASSERT_TRUE(silent.back());
    }
    WriteConfig("[Pattern]\ncontrol = " + control + "\n");
    StrelnetDevice d;
    ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
    // Three viewers in a row.
    for (int viewer = 0; viewer < 3; ++viewer) {
      HStrelnet h = Strelnet_Open(d.id);
      ASSERT_NE(h, nullptr) << viewer;
      ASSERT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
      PullAfter(h, 2, 160, 120);
      Strelnet_Close(h);
    }
    for (auto& c : silent) EXPECT_TRUE(HungUp(*c));
  }
}

// Peers that say HELLO and then nothing, more of them than there are slots:
// a library client still gets in at once (an idle peer gives up its slot),
// and they are let go after the idle time.
TEST_F(CamdHostile, IdleControlPeersGiveUpTheirSlotsAndAreLetGoAfterTheIdleTime) {
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120 --fps 10 --idle-seconds 4");
  ASSERT_FALSE(control.empty());
  std::vector<std::unique_ptr<LineConn>> idle;
  std::string line;
  for (int i = 0; i < 160; ++i) {
    auto c = Dial(control);
    ASSERT_TRUE(c);
    if (c->ReadLine(&line, kBound) != LineConn::kLine) continue;  // all slots taken: closed at once
    ASSERT_TRUE(c->WriteLine("HELLO -"));
    ASSERT_EQ(c->ReadLine(&line, kBound), LineConn::kLine);
    if (line.rfind("OK", 0) == 0) idle.push_back(std::move(c));
  }
  EXPECT_GE(idle.size(), 32u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const auto opened = std::chrono::steady_clock::now();
  HStrelnet h = OpenServed(control, "timeout_ms = 3000\n");
  ASSERT_NE(h, nullptr) << "every slot held by idle peers";
  EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(3));
  PullAfter(h, 2, 160, 120);
  ASSERT_EQ(Strelnet_put_Para(h, STRELNET_PARA_EXPOTIME, 5000), 0);
  for (auto& c : idle) EXPECT_TRUE(HungUp(*c));
  // The library's own request connection went idle too: it asks again on a new one.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  int v = 0;
  EXPECT_EQ(Strelnet_get_Para(h, STRELNET_PARA_EXPOTIME, &v), 0);
  EXPECT_EQ(v, 5000);
  PullAfter(h, 2, 160, 120);
  Strelnet_Close(h);
}

// A stream client of its own: asks for the stream, then reads 1 KB a second.
struct SlowReader {
  int fd = -1;
  bool gone = false;
};

SlowReader SlowStream(const std::string& hostPort, bool http) {
  SlowReader r;
  r.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  setsockopt(r.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string host, port;
  SplitHostPort(hostPort, &host, &port);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (connect(r.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return r;
  const std::string url = "rtsp://" + hostPort + "/live";
  const std::string request =
      http ? "GET /cam HTTP/1.0\r\n\r\n"
           : "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\nSETUP " + url +
                 "/track0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\nPLAY " + url +
                 " RTSP/1.0\r\nCSeq: 3\r\nSession: 1\r\n\r\n";
  SendAll(r.fd, request.data(), request.size());
  return r;
}

// Every stream slot taken by clients that read 1 KB a second: they are dropped
// for falling behind, and then twenty library cameras open on the one server
// and each shows frames.
TEST_F(CamdHostile, SlowStreamClientsAreDroppedAndTwentyCamerasShareOneServer) {
  for (const char* protocol : {"http", "rtsp"}) {
    SCOPED_TRACE(protocol);
    const bool http = std::string(protocol) == "http";
    sink_->Clear();
    Child server;
    const std::string control = StartCamd(&server, std::string("--protocol ") + protocol + " --size 320x240");
    ASSERT_FALSE(control.empty());
    const auto at = stream_.find("://") + 3;
    const std::string streamHost = stream_.substr(at, stream_.find('/', at) - at);
    std::vector<SlowReader> slow;
    for (int i = 0; i < 64; ++i) slow.push_back(SlowStream(streamHost, http));
    const auto start = std::chrono::steady_clock::now();
    size_t gone = 0;
    while (gone < slow.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
      for (auto& r : slow) {
        if (r.gone) continue;
        char chunk[1024];
        const ssize_t n = recv(r.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          r.gone = true;
          ++gone;
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_EQ(gone, slow.size()) << "clients that fell behind still hold their slots";
    for (auto& r : slow) close(r.fd);

    WriteConfig("[Camd]\ncontrol = " + control + "\ntimeout_ms = 20000\n");
    StrelnetDevice d;
    ASSERT_EQ(Strelnet_Enum(&d, 1), 1);
    std::vector<HStrelnet> cameras;
    for (int i = 0; i < 20; ++i) {
      HStrelnet h = Strelnet_Open(d.id);
      EXPECT_NE(h, nullptr) << "camera " << i;
      if (!h) break;
      EXPECT_EQ(Strelnet_StartPullModeWithCallback(h, nullptr), 0);
      cameras.push_back(h);
    }
    for (HStrelnet h : cameras) PullAfter(h, 2, 320, 240);
    for (HStrelnet h : cameras) Strelnet_Close(h);
  }
}

// With a token: a stream admitted by a ticket ends when the control
// connection that got the ticket does; wrong proofs are logged and each one
// after the first waits longer; a token too short to serve off loopback.
TEST_F(CamdHostile, TicketsEndWithTheirConnectionAndTokenGuessesAreSlowedAndLogged) {
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120", "BRINET_CAMD_TOKEN=letmein-42");
  ASSERT_FALSE(control.empty());
  const std::string log = dir_ + "/camd-" + std::to_string(servers_) + ".out";
  auto holder = std::make_unique<ControlClient>();
  ASSERT_TRUE(holder->Connect(control, "letmein-42", 5000, After(kBound)));
  CamdDevice d;
  ASSERT_TRUE(holder->FetchDevice(&d));
  const auto at = d.stream.find("://") + 3;
  const auto slash = d.stream.find('/', at);
  const int fd = ConnectTcp(d.stream.substr(at, slash - at), After(kBound));
  ASSERT_GE(fd, 0);
  const std::string get = "GET " + d.stream.substr(slash) + " HTTP/1.0\r\n\r\n";
  ASSERT_TRUE(SendAll(fd, get.data(), get.size()));
  // The stream flows (well past its head) while the holder is connected ...
  const auto readFor = [fd](int ms) {
    size_t got = 0;
    const Deadline until = After(ms);
    for (int left; (left = MsLeft(until)) > 0;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, left) != 1) continue;
      char chunk[65536];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::make_pair(got, true);
      got += static_cast<size_t>(n);
    }
    return std::make_pair(got, false);
  };
  const auto flowing = readFor(1500);
  EXPECT_FALSE(flowing.second);
  EXPECT_GT(flowing.first, 2000u);
  // ... and ends soon after it leaves.
  holder.reset();
  EXPECT_TRUE(readFor(20000).second) << "the stream outlived its ticket";
  close(fd);

  for (int guess = 0; guess < 5; ++guess) {
    ControlClient wrong;
    EXPECT_FALSE(wrong.Connect(control, "guess-" + std::to_string(guess), 5000, After(kBound)));
  }
  // After five wrong ones the next proof, right or not, waits 1.6 s.
  const auto before = std::chrono::steady_clock::now();
  ControlClient right;
  EXPECT_TRUE(right.Connect(control, "letmein-42", 5000, After(kBound)));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
  int wrongs = 0;
  for (const std::string& l : test::Lines(test::ReadFile(log))) wrongs += l.find("wrong token from 127.0.0.1") != std::string::npos;
  EXPECT_EQ(wrongs, 5);

  Child open;
  open.Start("BRINET_CAMD_TOKEN=letmein-42 exec " + test::kBin + "/brinet-camd --bind 0.0.0.0 --seconds 5 > /dev/null 2>&1");
  int status = 0;
  ASSERT_EQ(waitpid(open.pid(), &status, 0), open.pid());
  EXPECT_EQ(WEXITSTATUS(status), 2) << "a token of 10 characters off loopback";
}

// A connection from a loopback address of the test's choosing.
std::unique_ptr<LineConn> DialFrom(const std::string& from, const std::string& hostPort) {
  std::string host, port;
  if (!SplitHostPort(hostPort, &host, &port)) return nullptr;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, host.c_str(), &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<LineConn>(fd);
}

// Guessers of the token, from one address or each from its own, while
// meanwhile() is called again and again: how many wrong proofs the server
// answered (a peer turned away without a check made no guess).
int WrongProofsAnswered(const std::string& control, int guessers, bool ownAddresses, int ms,
                        const std::function<void()>& meanwhile) {
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < guessers; ++i)
    threads.emplace_back([&, i] {
      const std::string from = ownAddresses ? "127.0.1." + std::to_string(i + 1) : "127.0.0.1";
      while (!stop) {
        auto c = DialFrom(from, control);
        std::string line;
        if (!c) continue;
        c->SetAbort([&] { return stop.load(); });
        if (c->ReadLine(&line, kBound) != LineConn::kLine) continue;
        c->WriteLine("HELLO " + std::string(64, '0'));
        if (c->ReadLine(&line, kBound) == LineConn::kLine && line == "ERR denied") ++answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const Deadline until = After(ms); Clock::now() < until;) {
    meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  for (auto& t : threads) t.join();
  return answered;
}

// Guessers from one address, or a hundred from as many: each address waits
// longer after each of its wrong proofs, only a few of its proofs wait at
// once, and the addresses without a login of their own share a small rate
// of guesses; meanwhile a peer that logged in before logs in at once.
TEST_F(CamdHostile, WrongProofsWaitPerAddressWithinABoundInAllAndDelayNoOtherPeer) {
  const std::string token = "a-token-of-the-tests-own";
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120 --fps 10", "BRINET_CAMD_TOKEN=" + token);
  ASSERT_FALSE(control.empty());
  const auto loginMs = [&] {
    auto c = DialFrom("127.0.0.2", control);
    EXPECT_TRUE(c);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c && Handshake(*c, token, After(kBound)));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  EXPECT_LT(loginMs(), 1000);
  const struct {
    const char* name;
    int guessers;
    bool ownAddresses;
    int most;  // over 3 s
  } cases[] = {{"twenty guessers from one address", 20, false, 8},
               {"a hundred guessers from as many addresses", 100, true, 30}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    long slowest = 0;
    const int answered =
        WrongProofsAnswered(control, k.guessers, k.ownAddresses, 3000, [&] { slowest = std::max(slowest, loginMs()); });
    EXPECT_LE(answered, k.most);
    EXPECT_GE(answered, 3);
    EXPECT_LT(slowest, 1000) << "another peer's guesses delayed a login";
  }
}

// Bytes both ways between two connections until either ends.
void Pump(int a, int b) {
  char chunk[4096];
  for (;;) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(p, 2, 100) < 0) return;
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      const ssize_t n = recv(i ? b : a, chunk, sizeof chunk, 0);
      if (n <= 0 || !SendAll(i ? a : b, chunk, static_cast<size_t>(n))) return;
    }
  }
}

// A server the library is configured with, holding the same token as the
// real one, that passes the real server's nonce on and the library's proof
// back: the proof names the server the library dialled, and the real one
// refuses it; told that the real server is of the version whose proofs name
// no server, the library sends none. A port forward the real server is told
// of passes.
TEST_F(CamdHostile, AProofIsBoundToTheServerItWasMadeForSoThatARelayCannotUseIt) {
  const std::string token = "one-token-for-two-servers";
  std::string control;  // the real server's, once it runs
  std::mutex lock;
  std::vector<std::string> relayed;  // what the real server answered the relayed proofs
  test::FakeServer relay(
      [&](test::FakeServer::Conn& c) {
        LineConn real(ConnectTcp(control, After(kBound)));
        LineConn library(dup(c.fd()));
        std::string greeting, hello, answer;
        if (real.ReadLine(&greeting, kBound) != LineConn::kLine || !library.WriteLine(greeting) ||
            library.ReadLine(&hello, kBound) != LineConn::kLine || !real.WriteLine(hello) ||
            real.ReadLine(&answer, kBound) != LineConn::kLine)
          return;
        {
          std::lock_guard<std::mutex> hold(lock);
          relayed.push_back(answer);
        }
        if (library.WriteLine(answer)) Pump(library.fd(), real.fd());
      },
      "127.0.0.3");
  std::atomic<int> downgradedHellos{0};
  test::FakeServer downgrade(
      [&](test::FakeServer::Conn& c) {
        LineConn real(ConnectTcp(control, After(kBound)));
        LineConn library(dup(c.fd()));
        std::string greeting, hello;
        if (real.ReadLine(&greeting, kBound) != LineConn::kLine || greeting.rfind("BRINET-CAMD 2 ", 0) != 0) return;
        library.WriteLine("BRINET-CAMD 1 " + greeting.substr(14));
        if (library.ReadLine(&hello, 5000) == LineConn::kLine) ++downgradedHellos;
      },
      "127.0.0.5");
  test::FakeServer forward(
      [&](test::FakeServer::Conn& c) {
        LineConn real(ConnectTcp(control, After(kBound)));
        if (real.fd() >= 0) Pump(c.fd(), real.fd());
      },
      "127.0.0.4");
  ASSERT_GT(relay.port(), 0);
  ASSERT_GT(forward.port(), 0);
  Child server;
  control = StartCamd(&server, "--size 160x120 --alias " + forward.hostPort(), "BRINET_CAMD_TOKEN=" + token);
  ASSERT_FALSE(control.empty());
  WriteConfig("[Direct]\ncontrol = " + control + "\ntoken = " + token + "\n[Forwarded]\ncontrol = " +
              forward.hostPort() + "\ntoken = " + token + "\n[Relayed]\ncontrol = " + relay.hostPort() +
              "\ntoken = " + token + "\n[Downgraded]\ncontrol = " + downgrade.hostPort() + "\ntoken = " + token +
              "\n");
  StrelnetDevice list[4];
  ASSERT_EQ(Strelnet_Enum(list, 4), 4);
  EXPECT_TRUE(list[0].flag & STRELNET_FLAG_CONTROL);
  EXPECT_TRUE(list[1].flag & STRELNET_FLAG_CONTROL) << "through a forward the server knows of";
  EXPECT_FALSE(list[2].flag & STRELNET_FLAG_CONTROL) << "logged in through the relay";
  EXPECT_FALSE(list[3].flag & STRELNET_FLAG_CONTROL);
  relay.Stop();
  downgrade.Stop();
  forward.Stop();
  EXPECT_EQ(downgradedHellos.load(), 0) << "a proof sent to a server of the old version";
  ASSERT_FALSE(relayed.empty());
  for (const auto& answer : relayed) EXPECT_EQ(answer.rfind("ERR", 0), 0u) << answer;
}

TEST_F(CamdHostile, AWatcherThatNeverReadsIsDroppedWithoutHoldingUpChanges) {
  Child server;
  const std::string control = StartCamd(&server, "--size 160x120 --fps 5");
  ASSERT_FALSE(control.empty());
  // A watcher that takes in almost nothing and never reads.
  std::string host, port;
  ASSERT_TRUE(SplitHostPort(control, &host, &port));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 2048;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const auto addr = ResolveTcp(host, port, After(kBound));
  ASSERT_FALSE(addr.empty());
  ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr[0].addr), addr[0].len), 0);
  LineConn stalled(fd);
  std::string line;
  ASSERT_EQ(stalled.ReadLine(&line, kBound), LineConn::kLine);
  ASSERT_TRUE(stalled.WriteLine("HELLO -"));
  ASSERT_EQ(stalled.ReadLine(&line, kBound), LineConn::kLine);
  ASSERT_TRUE(stalled.WriteLine("WATCH"));
  ASSERT_EQ(stalled.ReadLine(&line, kBound), LineConn::kLine);
  ASSERT_EQ(line, "OK");
  // A camera of the library watches as well, and reads.
  HStrelnet h = OpenServed(control);
  ASSERT_NE(h, nullptr);
  PullAfter(h, 1, 160, 120);
  // Far more changes than the stalled watcher's buffers and queue hold; each
  // answered at once (a change waiting on the stalled watcher would take seconds).
  ControlClient client;
  ASSERT_TRUE(client.Connect(control, "", 5000, After(kBound)));
  constexpr int kChanges = 12000;
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (; done < kChanges && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kBound); ++done)
    ASSERT_EQ(client.Put(STRELNET_PARA_EXPOTIME, 10000 + done % 2 + 1), 0);
  EXPECT_EQ(done, kChanges);
  // Dropped: what its buffers held, then the end; a watcher kept on would get every change.
  std::vector<std::string> got;
  EXPECT_TRUE(HungUp(stalled, &got));
  EXPECT_LT(got.size(), static_cast<size_t>(kChanges));
  EXPECT_TRUE(sink_->WaitFor(STRELNET_EVENT_PARA, done, kBound, h));
  Strelnet_Close(h);
}

// A server of our own whose watch line never ends: the client drops that
// connection and watches again on a new one.
TEST(ControlClientHostile, AnEndlessWatchLineDropsTheConnectionAndTheClientWatchesAgain) {
  int port = 0;
  std::string error;
  const int listener = camd::Listen("127.0.0.1", 0, &port, &error);
  ASSERT_GE(listener, 0) << error;
  std::mutex lock;
  std::condition_variable changed;
  int watches = 0;
  bool firstDropped = false;
  std::vector<std::pair<int, int>> events;
  std::atomic<bool> quit{false};
  std::thread peer([&] {
    std::vector<std::thread> conns;
    while (!quit) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      const int c = accept(listener, nullptr, nullptr);
      if (c < 0) continue;
      conns.emplace_back([&, c] {
        LineConn conn(c);
        std::string l;
        conn.WriteLine("BRINET-CAMD 1 00");
        if (conn.ReadLine(&l, kBound) != LineConn::kLine) return;
        conn.WriteLine("OK brinet-camd 1");
        while (conn.ReadLine(&l, 200) != LineConn::kClosed && !quit) {
          if (l != "WATCH") continue;
          l.clear();
          conn.WriteLine("OK");
          int n;
          {
            std::lock_guard<std::mutex> hold(lock);
            n = ++watches;
          }
          if (n == 1) {
            const std::string endless(3 * kMaxLine, 'x');
            send(c, endless.data(), endless.size(), MSG_NOSIGNAL);
            const bool dropped = conn.ReadLine(&l, kBound) == LineConn::kClosed;
            std::lock_guard<std::mutex> hold(lock);
            firstDropped = dropped;
            changed.notify_all();
            return;
          }
          conn.WriteLine("EVENT 1 5");
        }
      });
    }
    for (auto& t : conns) t.join();
  });
  ControlClient client;
  if (client.Connect("127.0.0.1:" + std::to_string(port), "", 5000, After(kBound))) {
    client.Watch([&](int code, int value) {
      std::lock_guard<std::mutex> hold(lock);
      events.emplace_back(code, value);
      changed.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(changed.wait_for(hold, std::chrono::milliseconds(kBound), [&] { return !events.empty(); }));
    EXPECT_TRUE(firstDropped);
    EXPECT_GE(watches, 2);
    if (!events.empty()) {
      EXPECT_EQ(events[0], std::make_pair(1, 5));
    }
  } else {
    ADD_FAILURE() << "no connection";
  }
  client.Close();
  quit = true;
  peer.join();
  close(listener);
}

}  // namespace
}  // namespace brinet
