// Accelerator tables: key chords (virtual key and Shift/Ctrl/Alt) to command ids, and their menu texts.
#pragma once

#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

constexpr BYTE FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;

struct ACCEL {
  BYTE fVirt = FVIRTKEY;  // FSHIFT | FCONTROL | FALT
  WORD key = 0;           // virtual key
  WORD cmd = 0;
};

class AcceleratorTable {
 public:
  AcceleratorTable() = default;
  explicit AcceleratorTable(std::vector<ACCEL> entries) : entries_(std::move(entries)) {}
  void Add(ACCEL a) { entries_.push_back(a); }
  // The command of a key press with these modifiers (FSHIFT | FCONTROL | FALT), or nothing.
  std::optional<WORD> Translate(WORD vk, BYTE modifiers) const;
  // The chord of the first entry for a command, as a menu shows it ("Ctrl+Alt+Shift+F8"), or empty.
  WString KeyText(WORD cmd) const;
  const std::vector<ACCEL>& Entries() const { return entries_; }

 private:
  std::vector<ACCEL> entries_;
};

// "F8", "Ctrl+R", "Del": the name of a virtual key with its modifiers.
WString ChordText(WORD vk, BYTE modifiers);
