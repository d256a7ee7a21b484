// The native rig of the Windows layer's tests: a fake kernel (events, waits,
// last error, files), the WinUSB stand-in over the camera emulator, a fake of
// the maker's driver, SetupAPI's interface list, DOS device names and a
// Configuration Manager device tree, all behind one operations table.
#pragma once
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/win_api.h"
#include "platform/windows/win_transport.h"
#include "testing/camera_emulator.h"
#include "testing/winusb_standin.h"

namespace brivo::win::testing {

using brivo::testing::BulkAnswer;
using brivo::testing::CameraEmulator;

// One request the fake driver saw.
struct DriverCall {
  uint32_t code;
  std::vector<uint8_t> input;
  uint32_t outLength;
};

// A node of the fake device tree.
struct FakeNode {
  std::u16string instanceId;
  std::u16string hardwareId;  // the first of the list
  std::u16string friendlyName;
  std::u16string description;
  std::u16string manufacturer, provider, version;
  std::u16string pdoName;
  uint64_t driverDate = 0;  // FILETIME, 0: none
  uint32_t parent = 0;      // 0: the root's parent (none)
  bool present = true;
  uint32_t disableAnswer = 0, enableAnswer = 0;
};

class Rig {
 public:
  Rig();
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  static Rig& Current();

  // ---- kernel --------------------------------------------------------------
  struct Object {
    enum Kind { kEvent, kFile, kDriverFile, kSet } kind;
    bool manual = true, signalled = false;
    std::u16string name;
  };
  std::mutex lock;  // guards the objects and the driver's queue
  std::condition_variable signalled;
  std::map<void*, std::unique_ptr<Object>> objects;
  Handle NewObject(Object::Kind kind, bool manual = true, bool initial = false);
  uint32_t LiveObjects(Object::Kind kind);

  // ---- WinUSB stand-in -----------------------------------------------------------------
  brivo::testing::WinUsbStandIn standIn;
  bool winUsbMissing = false;
  // Plugs a camera as a WinUSB device: its id (the path without the interface suffix).
  std::string PlugWinUsb(std::shared_ptr<CameraEmulator> cam, const char* instance = "5&1a2b3c&0&1");

  // ---- the maker's driver ----------------------------------------------------------
  std::map<std::u16string, std::shared_ptr<CameraEmulator>> driverDevices;  // "\\.\pylvex-0-116e"
  std::vector<DriverCall> driverCalls;
  int32_t configState = 0;
  uint8_t goneAnswer = 0;
  uint32_t readError = 0, readErrorCount = 0;  // the next reads fail with this error
  // The driver's reads stay in flight, an abort does not end them, until
  // EndHeldReads ends each with that error.
  bool holdReads = false;
  std::vector<Overlapped*> heldReads;
  void EndHeldReads(uint32_t error);
  // Waits with a time limit time out at once when nothing is signalled (a
  // slow abort without the wait).
  bool waitsExpireAtOnce = false;
  std::string PlugDriver(std::shared_ptr<CameraEmulator> cam, unsigned index);
  std::vector<DriverCall> CallsOf(uint32_t code);

  // ---- enumeration -----------------------------------------------------------------
  std::vector<std::u16string> interfacePaths;  // the SetupAPI set, in order
  std::vector<std::u16string> dosNames;        // names QueryDosDeviceW knows
  std::map<std::u16string, std::u16string> dosTargets;
  uint32_t queries = 0;
  uint32_t versionMajor = 10, versionMinor = 0;

  // ---- Configuration Manager ------------------------------------------------------------
  std::map<uint32_t, FakeNode> nodes;  // by DEVINST
  bool cfgMissing = false;
  std::vector<std::pair<char, uint32_t>> cmCalls;  // 'd' disable / 'e' enable, node

  Api api{};
};

// Installs the rig's table for the scope's life.
class ScopedRig {
 public:
  ScopedRig() : rig_(std::make_unique<Rig>()) { SetApi(&rig_->api); }
  ~ScopedRig() { SetApi(nullptr); }
  Rig& operator*() { return *rig_; }
  Rig* operator->() { return rig_.get(); }

 private:
  std::unique_ptr<Rig> rig_;
};

std::u16string U(const char* s);
std::string N(const char16_t* s);

}  // namespace brivo::win::testing
