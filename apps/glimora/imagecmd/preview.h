// A dialog's own copy of the image as the command found it. Every preview starts again from it, and Cancel
// puts it back, so previews never pile up on each other, whatever the undo history holds.
#pragma once

#include <functional>

#include "image/dib.h"

namespace imagecmd {

class PreviewBackup {
 public:
  // Copies the image in the slot (empty when there is none or memory ran out).
  explicit PreviewBackup(void** slot);
  explicit operator bool() const { return static_cast<bool>(backup_); }
  const void* image() const { return backup_.get(); }
  void** slot() const { return slot_; }

  // Puts a fresh copy of the backup into the slot, freeing the block there; false (the slot as it was)
  // without a backup or memory for the copy.
  bool Restore();
  // Restore, then the operation on the slot's image; false when the restore failed (nothing was run) or
  // the operation reported 0.
  bool Preview(const std::function<int(void**)>& op);

 private:
  void** slot_;
  PackedDib backup_;
};

}  // namespace imagecmd
