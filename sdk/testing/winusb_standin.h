// The camera emulator behind WinUSB's function set, for the Windows tests:
// Wine's own winusb.dll has no device behind it. The stand-in DLL
// (windows/winusb_standin_dll.cpp) exports these calls as WinUsb.dll; the
// native tests call them straight. Overlapped reads are served in order by
// one thread per interface, which signals the read's event when it ends.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testing/camera_emulator.h"

namespace brivo::testing {

// The layout of OVERLAPPED; internal holds the read's state (kPending until
// it ends, then the Windows error, 0 on success), internalHigh its bytes.
struct StandInOverlapped {
  uintptr_t internal;
  uintptr_t internalHigh;
  uint32_t offset, offsetHigh;
  void* event;
};

// What the stand-in needs of the kernel: real calls under Wine, fakes natively.
struct StandInKernel {
  void* (*newHandle)();  // a handle that stands for an opened device file
  void (*setEvent)(void* event);
  void (*resetEvent)(void* event);
  void (*setLastError)(uint32_t error);
};

// The 18-byte USB device descriptor of a camera of that identity.
void DeviceDescriptorBytes(const UsbIdentity& id, uint8_t out[18]);

class WinUsbStandIn {
 public:
  static constexpr uintptr_t kPending = 0x103;

  explicit WinUsbStandIn(StandInKernel kernel);
  ~WinUsbStandIn();
  WinUsbStandIn(const WinUsbStandIn&) = delete;
  WinUsbStandIn& operator=(const WinUsbStandIn&) = delete;

  // path: the full interface path a CreateFileW opens (compared without case).
  void Plug(const std::u16string& path, std::shared_ptr<CameraEmulator> camera);
  void Unplug(const std::u16string& path);
  // CreateFileW of a device path: its file handle, null (error 2) when nothing is plugged there.
  void* OpenDevice(const char16_t* path);
  // Forgets a file handle (its CloseHandle).
  void CloseDevice(void* file);

  // The WinUSB calls.
  bool Initialize(void* file, void** iface);
  bool Free(void* iface);
  bool GetOverlappedResult(void* iface, StandInOverlapped* ov, uint32_t* transferred, bool wait);
  bool AbortPipe(void* iface, uint8_t pipe);
  bool ResetPipe(void* iface, uint8_t pipe);
  bool ControlTransfer(void* iface, const uint8_t setup[8], uint8_t* buffer, uint32_t length, uint32_t* transferred);
  bool ReadPipe(void* iface, uint8_t pipe, uint8_t* buffer, uint32_t length, StandInOverlapped* ov);
  bool SetPipePolicy(void* iface, uint8_t pipe, uint32_t policy, uint32_t length, const void* value);
  bool GetDescriptor(void* iface, uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, uint32_t length,
                     uint32_t* transferred);

  // Faults: the next count reads end with this Windows error; the next count
  // control transfers with data refuse the caller's buffer (error 998) once each.
  void FailReads(uint32_t count, uint32_t error);
  void RefuseControlBuffers(uint32_t count);

  // Observations.
  uint32_t PipeResets() const;
  uint32_t PipeAborts() const;
  uint32_t RawIoPolicies() const;
  uint32_t OpenInterfaces() const;

 private:
  struct Read {
    StandInOverlapped* ov;
    uint8_t pipe;
    uint8_t* buffer;
    uint32_t length;
  };
  struct Interface {
    std::shared_ptr<CameraEmulator> camera;
    std::deque<Read> reads;
    bool serving = false;       // the first read is in the device's hands
    bool abortServing = false;  // and an abort asked for it meanwhile
    bool stop = false;
    std::thread worker;
  };
  void Serve(Interface* in);
  void Finish(const Read& r, uint32_t error, uint32_t bytes);  // with lock_ held
  Interface* Find(void* iface);

  StandInKernel kernel_;
  mutable std::mutex lock_;  // guards everything below and every overlapped record it serves
  std::condition_variable changed_;
  std::map<std::u16string, std::shared_ptr<CameraEmulator>> plugged_;
  std::map<void*, std::shared_ptr<CameraEmulator>> files_;
  std::map<Interface*, std::unique_ptr<Interface>> interfaces_;
  uint32_t failReads_ = 0, failError_ = 0, refuseBuffers_ = 0;
  uint32_t resets_ = 0, aborts_ = 0, rawIo_ = 0;
};

}  // namespace brivo::testing
