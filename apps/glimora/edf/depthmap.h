// Method 3: which image is sharp where, read from the index maps of the strongest-detail merge, made into a
// depth map (image index with a fraction), cleaned of islands, filled by a multigrid interpolation and
// smoothed; the result blends at every pixel the two images its depth lies between, then is sharpened and
// contrast-stretched.
#pragma once

#include <cstdint>
#include <vector>

#include "edf/context.h"

namespace edf {

// Depth cells: bits 0..15 the depth in 8.8 fixed point (image index, fraction in 1/256).
constexpr uint32_t kDepthUndefined = 0x00010000u;
constexpr uint32_t kDepthDefined = 0x00020000u;
constexpr uint32_t kDepthValue = 0x0000FFFFu;

// Runs after the strongest-detail merge of every image; leaves the result in the fused colour plane. False
// when a plane cannot be had; a cancel ends it between steps.
bool EdfDepthMapFusion(EdfFusionContext& c, int recover, int islands, int lowpass, int highpass, int contrast);

// Its two halves: the depth map (votes, islands, holes), then the composite (the depth low-passed, the
// images blended by depth, sharpened and stretched; the frequency-domain part).
bool EdfDepthMapEstimate(EdfFusionContext& c, int recover, int islands);
bool EdfDepthMapCompose(EdfFusionContext& c, int lowpass, int highpass, int contrast);

// The steps, for tests: the agreement of the channel votes, island removal and hole filling on the depth map.
bool EdfVoteDepth(EdfFusionContext& c, int recover);
bool EdfRemoveIslands(EdfFusionContext& c, int islands);
bool EdfFillDepth(EdfFusionContext& c);

// The window of a low-pass (cut-off in 1/1000 of the band) or high-pass (edge in 1/1000) filter over the half
// spectrum of rows x (cols / 2 + 1) bins.
std::vector<float> EdfDepthWindow(int rows, int cols, bool lowpass, int parameter);

}  // namespace edf
