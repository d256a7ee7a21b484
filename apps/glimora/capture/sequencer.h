// The exposure sequencer's steps and records, their stored list (a magic, an MD5 of the rest, the records),
// the named presets, the programming of the camera's own sequencer, and the delay texts of the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/wstr.h"

struct SequencerStep {
  uint32_t exposure = 0;  // µs, 0 not set
  uint32_t gain = 0;      // the camera's unit, 0 not set
  uint32_t delay = 0;     // ms before the step in the software plan
  friend bool operator==(const SequencerStep&, const SequencerStep&) = default;
};
struct SequencerRecord {
  WString name;
  std::vector<SequencerStep> steps;
  friend bool operator==(const SequencerRecord&, const SequencerRecord&) = default;
};

constexpr size_t kMaxSequencerSteps = 255;
constexpr size_t kMaxSequencerPresets = 32;

std::vector<uint8_t> WriteSequencerList(const std::vector<SequencerRecord>& list);
// Empty unless the magic and the digest hold. A count larger than the data's size is refused before any
// record is made; data that ends inside an entry keeps the records read so far and leaves the rest empty.
std::vector<SequencerRecord> ReadSequencerList(const uint8_t* data, size_t size);
// The presets of a stored value: a value of more than 32 bytes replaces the list, else it stays.
void LoadSequencerPresets(const std::vector<uint8_t>& stored, std::vector<SequencerRecord>& list);

// "1h2m3s4ms": the parts that are not 0; "0ms" for 0.
WString FormatDuration(uint32_t ms);
// The delay dialog's fields (minutes and seconds decimal, milliseconds whole; empty is 0) in ms; the index of
// the field that does not read (0 minutes, 1 seconds, 2 milliseconds) on failure.
struct DelayFields {
  WString minutes, seconds, milliseconds;
};
std::optional<uint32_t> ParseDelay(const DelayFields& f, int* badField = nullptr);

// What programming the camera's sequencer calls, in order.
struct SequencerPort {
  std::function<void(int option, int value)> putOption;
  std::function<void(int trigger, uint32_t exposure)> putModeTime;  // IPylvexInternal::put_ModeTime
  std::function<void(uint32_t gain)> putGain;                        // IPylvex::put_ExpoAGain
};
// Switches the sequencer on in mode 2 (off otherwise) and in mode 2 programs the steps: the first through
// the trigger time and gain, the others by option; a step's 0 takes the nearest earlier value.
void ProgramCameraSequencer(const SequencerRecord& r, int mode, bool supported, const SequencerPort& port);
