// One entry of the thumbnail view, shared with the compare view: the image view it shows (not owned; cleared
// when that view goes), its thumbnail and compare pictures (packed DIBs, owned), its flags and the selection
// order.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib.h"

class CScopeView;

struct TThumbnail {
  CScopeView* view = nullptr;
  PackedDib thumbnail;
  PackedDib compare;
  uint32_t flags = 0;  // 1: selected
  uint32_t selectionOrder = 0;
  bool Selected() const { return flags & 1; }
  // A live entry shows a live or playback view (kinds 1 and 2).
  bool Live() const;
};
using ThumbnailList = std::vector<std::shared_ptr<TThumbnail>>;
