// A view's manager with one layer over a 100 × 100 image, a recording host, scripted message boxes and a
// record of every measurement event, for the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "measure/manager.h"
#include "measure/records.h"
#include "measure/services.h"
#include "measure/shape.h"
#include "measure/tools.h"
#include "platform/clipboard.h"
#include "widgets/msgbox.h"

// A file name in the test folder that no other test process uses: CTest runs the cases of one program side
// by side, and two clones of the tree may share the folder.
inline std::string ScratchPath(const std::string& name) {
  return ::testing::TempDir() + "/glimora-" + std::to_string(getpid()) + "-" + name;
}

// A packed DIB of the bit depth whose grey level at (x, y) is value(x, y) on every channel.
inline std::vector<uint8_t> MakeDib(int w, int h, int bits, const std::function<int(int, int)>& value) {
  const bool high = bits == 30 || bits == 36 || bits == 42 || bits == 48;
  const int sampleBits = high ? 48 : bits;
  const uint32_t stride = static_cast<uint32_t>((w * sampleBits + 31) / 32 * 4);
  const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
  std::vector<uint8_t> d(40 + 4 * colours + stride * static_cast<uint32_t>(h));
  RecordWriter hdr(d);
  d.clear();
  hdr.u32(40), hdr.i32(w), hdr.i32(h), hdr.u16(1), hdr.u16(static_cast<uint16_t>(bits)), hdr.u32(0);
  hdr.u32(0), hdr.i32(0), hdr.i32(0), hdr.u32(colours), hdr.u32(0);
  for (uint32_t i = 0; i < colours; ++i) hdr.u8(static_cast<uint8_t>(i)), hdr.u8(static_cast<uint8_t>(i)), hdr.u8(static_cast<uint8_t>(i)), hdr.u8(0);
  d.resize(40 + 4 * colours + stride * static_cast<uint32_t>(h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = d.data() + 40 + 4 * colours + stride * static_cast<uint32_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const int v = value(x, y);
      if (bits == 8) row[x] = static_cast<uint8_t>(v);
      else if (high)
        for (int c = 0; c < 3; ++c) row[6 * x + 2 * c] = static_cast<uint8_t>(v), row[6 * x + 2 * c + 1] = static_cast<uint8_t>(v >> 8);
      else
        for (int c = 0; c < 3; ++c) row[x * bits / 8 + c] = static_cast<uint8_t>(v);
    }
  }
  return d;
}

struct RecordedEvent {
  int event;
  std::vector<int32_t> rows;  // MeasureEventRows positions, when the event carried them
  int32_t count = -1;
  int32_t layer = -2;
};

class EventRecorder final : public IMeasurePanes {
 public:
  void OnMeasureEvent(CMeasureManager*, int event, const void* info) override {
    RecordedEvent e{event, {}};
    if ((event == 11 || event == 25 || event == 13) && info) Read(e, info);
    events.push_back(e);
  }
  void OnShapeChanged(Shape&, bool light) override { changes.push_back(light); }
  void OnCurrentManagerChanged() override { ++refreshes; }
  static void Read(RecordedEvent& e, const void* info) {
    const auto* r = static_cast<const MeasureEventRows*>(info);
    e.count = r->count;
    e.layer = r->layer;
    if (r->rows)
      for (int i = 0; i < r->count; ++i) e.rows.push_back(r->rows[i]);
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const auto& e : events) c.push_back(e.event);
    return c;
  }
  std::vector<RecordedEvent> events;
  std::vector<bool> changes;
  int refreshes = 0;  // the current manager changed without an event
};

inline HWND FakeView(uintptr_t n = 0x51) { return reinterpret_cast<HWND>(n); }

class MeasureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMeasureSettings();
    SetMeasureHost(&host);
    SetMeasurePanes(&panes);
    SetClipboard(&clipboard);
    SetMeasureEventCallback([this](int e, HWND, const void* info) {
      RecordedEvent r{e, {}};
      if (info && (e == 12)) EventRecorder::Read(r, info);
      callbacks.push_back(r);
    });
    manager = std::make_unique<CMeasureManager>(FakeView(), [this](HWND) { ++modified; });
    manager->SetImageRect(RECT{0, 0, 99, 99});
    layer = manager->NewLayer(nullptr);
    CurrentPanesManager() = manager.get();
    CTool::CurrentMeaType() = 1;
    panes.events.clear();
    callbacks.clear();
  }
  void TearDown() override {
    CTool::CancelAll(manager.get());
    manager.reset();
    SetMeasureHost(nullptr);
    SetMeasurePanes(nullptr);
    SetClipboard(nullptr);
    SetMeasureEventCallback(nullptr);
    CTool::CurrentMeaType() = 1;
  }
  // Adds an object to the layer as a finished one.
  template <typename T>
  T* Add(T* s) {
    layer->AddShape(s);
    s->complete = true;
    return s;
  }
  // The object's record, and an object read back from a record into the layer's reach (not added to it).
  static std::vector<uint8_t> RecordBytes(const Shape& s, LONG dx = 0, LONG dy = 0) {
    std::vector<uint8_t> b;
    RecordWriter w(b);
    s.WriteRecord(w, dx, dy);
    return b;
  }
  std::unique_ptr<Shape> ReadBack(const std::vector<uint8_t>& b, int version = 18) {
    RecordReader r(b);
    return std::unique_ptr<Shape>(CreateShapeFromRecord(r, version, layer));
  }
  std::vector<int> CallbackCodes() const {
    std::vector<int> c;
    for (const auto& e : callbacks) c.push_back(e.event);
    return c;
  }

  RecordingMeasureHost host;
  EventRecorder panes;
  MemoryClipboard clipboard;
  ScopedMessageBoxes boxes;
  std::vector<RecordedEvent> callbacks;
  std::unique_ptr<CMeasureManager> manager;
  CLayer* layer = nullptr;
  int modified = 0;
};
