// A view's manager with one layer over a 100 × 100 image, a recording host, scripted message boxes and a
// record of every measurement event, for the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "measure/manager.h"
#include "measure/records.h"
#include "measure/services.h"
#include "measure/shape.h"
#include "measure/tools.h"
#include "platform/clipboard.h"
#include "widgets/msgbox.h"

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
