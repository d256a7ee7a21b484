// The pyramid fusion of methods 0 and 1 (and the strongest-detail merge that method 3 reads): per image a
// grey activity pyramid (squared Laplacians) and a Laplacian pyramid per colour channel, merged into fused
// pyramids by activity, then collapsed into the fused colour plane.
#pragma once

#include <cstdint>

#include "edf/context.h"

namespace edf {

// A level of a pyramid: w x h signed cells with a border of 2 cells (3 on a far side that does not halve
// exactly).
struct Grid {
  int32_t* p = nullptr;
  int w = 0, h = 0, rightBorder = 2, bottomBorder = 2;
  int32_t* Row(int r) const { return p + static_cast<size_t>(r) * w; }
  int32_t& At(int r, int col) const { return p[static_cast<size_t>(r) * w + col]; }
  int LastColumn() const { return w - 1 - rightBorder; }
  int LastRow() const { return h - 1 - bottomBorder; }
  size_t Cells() const { return static_cast<size_t>(w) * h; }
};
// Level k of a plane: level 0 is a plane of its own, levels 1 .. L + 1 lie in region 0, 1 or 2 of a
// pyramid plane.
Grid Level(const EdfFusionContext& c, uint32_t* plane, int k, int region = 0);

// The fused planes of a method cleared and the pyramid geometry in place.
bool EdfPrepareFusion(EdfFusionContext& c, bool weighted);
// Merges image plane i: the strongest detail (methods 0 and 3) or the detail-weighted sums (method 1).
// False when a plane cannot be had; a cancel leaves the merge early (the run sees the flag).
bool EdfMergeMax(EdfFusionContext& c, int i);
bool EdfMergeWeighted(EdfFusionContext& c, int i);
// Collapses the fused pyramids into the fused colour plane: Detail Clarity, Total Brightness, Background
// Brightness.
bool EdfSynthesizeMax(EdfFusionContext& c, int detail, int total, int background);
bool EdfSynthesizeWeighted(EdfFusionContext& c, int detail, int total, int background);

// Border fills after a pass over a level's interior.
void FillTwo(const Grid& g);
void FillOne(const Grid& g);

// The image's grey activity pyramid into (level 0, pyramid) planes, each level's squared Laplacian averaged
// over 3 x 3 cells (two scratch planes of the same roles); the channel's colour pyramid into (level 0, pyramid
// regions 0 and 1).
bool EdfActivityPyramid(EdfFusionContext& c, const uint32_t* image, uint32_t* level0, uint32_t* pyramid,
                        uint32_t* scratch0, uint32_t* scratch);
bool EdfColourPyramid(EdfFusionContext& c, const uint32_t* image, int channel, uint32_t* level0,
                      uint32_t* pyramid);

}  // namespace edf
