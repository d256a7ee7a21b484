// The pages of a page layout drawn into 24-bit packed DIBs: white pages, the title at the top, each image
// fitted into its cell with its name below, the page number at the bottom right and the footer at the bottom.
#pragma once

#include <QFont>

#include <functional>
#include <vector>

#include "compose/page_layout_model.h"
#include "image/dib.h"

namespace compose {

struct MosaicEntry {
  WString name;
  const void* image = nullptr;  // null: the cell stays empty
};

struct MosaicRenderInput {
  std::vector<MosaicEntry> entries;
  MosaicKept kept;
  bool autoGrid = true;
  MosaicGrid grid;
  QFont font;
};

// The line height of the title in the font.
int MosaicTitleHeight(const QFont& font, WStringView title);
// The layout of the input (the title measured in its font).
MosaicLayout LayoutOf(const MosaicRenderInput& in);
// Calls page(dib) for each page in order; stops at the first page whose DIB cannot be made or when page
// returns false. The number of pages delivered.
int ComposeMosaicPages(const MosaicRenderInput& in, const std::function<bool(PackedDib)>& page);

}  // namespace compose
