// One entry of the thumbnail view, shared with the compare view: the image view it shows (not owned; cleared
// when that view goes) or the live video, its thumbnail and compare pictures (packed DIBs, owned), its flags
// and the selection order.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib.h"

class CScopeView;
class ILiveThumbnail;

struct TThumbnail {
  CScopeView* view = nullptr;
  ILiveThumbnail* live = nullptr;  // the live frame's side while it exists (not owned)
  PackedDib thumbnail;
  PackedDib compare;
  uint32_t flags = 0;  // 1: selected
  uint32_t selectionOrder = 0;
  bool Selected() const { return flags & 1; }
  // A live entry shows the live video, or a live or playback view (kinds 1 and 2).
  bool Live() const;
  // The entry still shows something.
  bool Alive() const { return view || live; }
};
using ThumbnailList = std::vector<std::shared_ptr<TThumbnail>>;
