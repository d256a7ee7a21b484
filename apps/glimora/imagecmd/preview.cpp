/*
 * Gives each preview a new copy of the saved image, so an operation never works on the backup
 * itself.
 */
#include "imagecmd/preview.h"

#include <cstdlib>

namespace imagecmd {

PreviewBackup::PreviewBackup(void** slot) : slot_(slot) {
  if (slot_ && *slot_) backup_ = PackedDib::CopyOf(*slot_);
}

bool PreviewBackup::Restore() {
  if (!backup_ || !slot_) return false;
  // Copied before the old block is freed, so a failed copy leaves the slot's image in place.
  PackedDib copy = PackedDib::CopyOf(backup_.get());
  if (!copy) return false;
  std::free(*slot_);
  *slot_ = copy.release();
  return true;
}

bool PreviewBackup::Preview(const std::function<int(void**)>& op) {
  if (!Restore()) return false;
  return op(slot_) == 1;
}

}  // namespace imagecmd
