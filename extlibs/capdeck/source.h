// The device side of a source: the one place that talks to a camera library, the network library, a UVC
// device or the synthetic picture. A source hands its frames, stills and events to its sink (the engine,
// engine.h) on its own threads and returns at once; everything else is called on the program's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capdeck/capdeck.h"
#include "frame.h"

namespace capdeck {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(Frame&& f) = 0;
  virtual void OnStill(Frame&& f) = 0;
  // A camera event (the camera library's number, or a CAPDECK_EVENT_ code).
  virtual void OnEvent(int code, intptr_t value) = 0;
  // A file reached its end.
  virtual void OnEnded() = 0;
  // The source failed (unplugged, stream error); the code is a CAPDECK_E_ or the library's.
  virtual void OnError(int code) = 0;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

class Source {
 public:
  virtual ~Source() = default;
  virtual int Kind() const = 0;
  virtual int Family() const { return CAPDECK_FAMILY_UVC; }
  // A camera (not a file or a stream).
  virtual bool IsCamera() const { return true; }
  // Starts delivering to the sink; negative on failure.
  virtual int Start(FrameSink* sink) = 0;
  // Stops delivering; no call of the sink runs after it returns.
  virtual void Stop() = 0;
  virtual void* Interface() { return nullptr; }
  // A control interface by its identifier (a PylvexGuid), added to; null when the source has none.
  virtual void* Control(const void* iid) { (void)iid; return nullptr; }

  // The size the source delivers now before region, binning and rotation, and the still size.
  virtual bool VideoSize(Size& s) = 0;
  virtual bool StillSize(Size& s) { (void)s; return false; }
  virtual std::vector<CapdeckCapability> Capabilities() { return {}; }
  virtual std::vector<CapdeckCapability> StillCapabilities() { return {}; }
  virtual int PutSizeIndex(int index, bool still) { (void)index; (void)still; return CAPDECK_E_NOTIMPL; }
  virtual int PutRoi(int x, int y, int w, int h) { (void)x; (void)y; (void)w; (void)h; return CAPDECK_E_NOTIMPL; }
  virtual int GetRoi(int& x, int& y, int& w, int& h) { (void)x; (void)y; (void)w; (void)h; return CAPDECK_E_NOTIMPL; }
  virtual int Flip() { return 0; }
  virtual int Chrome() { return 0; }
  virtual int PutCodec(int codec) { (void)codec; return CAPDECK_E_NOTIMPL; }
  virtual uint32_t FourCC() { return 0; }

  // The trigger mode (0 video, 1 software, 2 external) and the program's trigger state.
  virtual int PutTrigger(int mode, int state) { (void)mode; (void)state; return CAPDECK_OK; }
  // The format of the frames delivered (CAPDECK_FORMAT_); the source may restart its stream.
  virtual int PutCaptureFormat(int format) { return format == CAPDECK_FORMAT_RGB24 ? CAPDECK_OK : CAPDECK_E_NOTIMPL; }
  virtual bool HasStill() { return false; }
  // Takes a still image; it comes through OnStill.
  virtual int RequestStill() { return CAPDECK_E_NOTIMPL; }

  // The numbered properties of the capture library's own families.
  virtual int GetProperty(int family, int property, int& value) { (void)family; (void)property; (void)value; return CAPDECK_E_NOTIMPL; }
  virtual int PutProperty(int family, int property, int value) { (void)family; (void)property; (void)value; return CAPDECK_E_NOTIMPL; }
  virtual int PropertyRange(int family, int property, int& lo, int& hi, int& def) {
    (void)family; (void)property; (void)lo; (void)hi; (void)def;
    return CAPDECK_E_NOTIMPL;
  }

  // Files: duration and position in milliseconds, pause and resume.
  virtual bool Duration(uint64_t& ms) { (void)ms; return false; }
  virtual bool Position(uint64_t& ms) { (void)ms; return false; }
  virtual int Seek(uint64_t ms) { (void)ms; return CAPDECK_E_NOTIMPL; }
  virtual int Pause(bool on) { (void)on; return CAPDECK_E_NOTIMPL; }
  // A network camera's event (capdeck_notify); the source's answer.
  virtual int Notify(int event, intptr_t value) { (void)event; (void)value; return CAPDECK_E_NOTIMPL; }
};

// The makers of the sources (each in its own file).
std::unique_ptr<Source> MakeSyntheticSource(const std::u16string& id, int kind, int family);
std::unique_ptr<Source> MakeNativeSource(const std::u16string& id, const void* model);
std::unique_ptr<Source> MakeNetSource(const std::u16string& idOrUrl, int kind);
std::unique_ptr<Source> MakeFileSource(const std::u16string& path);
std::unique_ptr<Source> MakeUvcSource(const std::u16string& id);

// The device lists of each kind, appended to the list.
void ListNativeDevices(std::vector<CapdeckDeviceInfo>& out);
void ListNetDevices(std::vector<CapdeckDeviceInfo>& out);
void ListUvcDevices(std::vector<CapdeckDeviceInfo>& out);
void ListSyntheticDevices(std::vector<CapdeckDeviceInfo>& out);

}  // namespace capdeck
