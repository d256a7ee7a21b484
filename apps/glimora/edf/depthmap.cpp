/*
 * Finds out which image of the stack is sharpest at each cell and composes the result from that.
 * Channel votes taken from the fused pyramid become a depth map, small islands are cleared, and
 * the gaps are filled by a multigrid solver; the map is then low-passed, used to blend
 * neighbouring images, and the blend is sharpened and stretched. The stages hand their data on
 * through planes of the context, above all kDepthMap, whose value is the image index times 256, so
 * they must run in this order. A stopped run is noticed between steps and reported as success, not
 * as failure.
 */
#include "edf/depthmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "edf/pyramid.h"

namespace edf {
namespace {

// Indexed by channel number, where 0 is red, while a cell stores blue first; step 8 needs this to
// put a channel back where it came from.
constexpr int kChannelByte[3] = {kRed, kGreen, kBlue};
constexpr int kVotePlane[3] = {kVoteRed, kVoteGreen, kVoteBlue};

// A map cell holds the image index in its upper half and 1 in its lower half when set: 0x00050001
// is image 5.
inline bool MapSet(int32_t cell) { return (cell & 0xFFFF) == 1; }
// The shift is done unsigned, so an index of 32768 or more does not come out negative.
inline int MapIndex(int32_t cell) { return static_cast<int>(static_cast<uint32_t>(cell) >> 16); }
inline bool Defined(uint32_t d) { return (d & kDepthDefined) != 0; }
// Rounds to the closest image: 640, which is 2.5, gives (640 + 128) >> 8 = 3.
inline int Nearest(uint32_t d) { return static_cast<int>(((d & kDepthValue) + 128) >> 8); }

// One channel's vote: from the fused level 0 and, downwards from the coarser levels, the index of the image
// whose detail is strongest where the coefficient is large enough.
void ChannelVote(EdfFusionContext& c, int ci, int recover, int lim, uint32_t* copy, uint32_t* vote) {
  // The unit of the thresholds. With recover = 3 it is 48: a level 0 coefficient must exceed 96 to
  // vote itself, one of level 1 must exceed 48, and one of level 2 must exceed 96.
  const int64_t t = int64_t{recover} * 16;
  uint32_t* f0 = c.store.AcquireWork(FusedPlane(ci, kFusedLevel0));
  uint32_t* fp = c.store.AcquireWork(FusedPlane(ci, kFusedPyramid));
  uint32_t* m0 = c.store.AcquireWork(FusedPlane(ci, kFusedMap0));
  // The descent overwrites coefficients (region 0) and index maps (region 2), so it works on a
  // copy and leaves the fused pyramid as it was.
  std::memcpy(copy, fp, 3 * c.pyramid.regionSize * 4);
  const Grid coef0 = Level(c, f0, 0), map0 = Level(c, m0, 0), out = Level(c, vote, 0);
  c.Rows(kJobOther, c.Share(kJobOther, coef0.h), 0, coef0.h, [&](int r) {
    const int32_t *coef = coef0.Row(r), *map = map0.Row(r);
    int32_t* row = out.Row(r);
    const int w = coef0.w;
    for (int x = 0; x < w; ++x) row[x] = std::abs(int64_t{coef[x]}) > 2 * t ? map[x] : 0;
  });
  // At least level 2 is looked at, and at most the residual's predecessor count is used: with lim
  // = 6 and top = 9 the parents run from 5 down to 2.
  const int levels = std::min(std::max(3, lim), c.pyramid.top + 1);
  // Coarse to fine matters: a strong parent replaces both coefficient and index of its weaker
  // child, and that child is the parent of the next round, so one strong coefficient can travel
  // down several levels.
  for (int parent = levels - 1; parent >= 2 && c.Running(); --parent) {
    const int64_t tp = t * parent;
    const Grid pc = Level(c, copy, parent, 0), pm = Level(c, copy, parent, 2);
    const Grid cc = Level(c, copy, parent - 1, 0), cm = Level(c, copy, parent - 1, 2);
    c.Rows(kJobOther, c.Share(kJobOther, cc.h), 2, cc.h - 4, [&](int r) {
      // Both levels carry a border of two, so the halving counts from cell 2: rows 2 and 3 have
      // parent 2, rows 4 and 5 have parent 3.
      const int pr = (r - 2) / 2 + 2;
      for (int x = 2; x <= cc.w - 3; ++x) {
        const int px = (x - 2) / 2 + 2;
        const int32_t p = pc.At(pr, px);
        if (std::abs(int64_t{p}) > tp && MapSet(pm.At(pr, px)) && std::abs(cc.At(r, x)) < std::abs(p)) {
          cm.At(r, x) = pm.At(pr, px);
          cc.At(r, x) = p;
        }
      }
    });
  }
  // The last step, from level 1 to level 0, changes the vote alone; the level 0 coefficients
  // belong to the fused plane and are only compared.
  const Grid pc = Level(c, copy, 1, 0), pm = Level(c, copy, 1, 2);
  c.Rows(kJobOther, c.Share(kJobOther, out.h), 2, out.h - 4, [&](int r) {
    const int pr = (r - 2) / 2 + 2;
    for (int x = 2; x <= out.w - 3; ++x) {
      const int px = (x - 2) / 2 + 2;
      const int32_t p = pc.At(pr, px);
      if (std::abs(int64_t{p}) > t && MapSet(pm.At(pr, px)) && std::abs(coef0.At(r, x)) < std::abs(p))
        out.At(r, x) = pm.At(pr, px);
    }
  });
  for (FusedRole role : {kFusedLevel0, kFusedPyramid, kFusedMap0}) c.store.ReleaseWork(FusedPlane(ci, role));
}

// ---- hole filling

struct MgGrid {
  // A set cell is a known depth that the solver must keep; the others are free. The second buffer
  // holds the values from before a smoothing pass, so that the pass does not read its own output.
  int rows = 0, cols = 0;
  std::vector<int32_t> value, copy;
  std::vector<uint8_t> set;
  void Size(int r, int c) {
    // Contents survive when the size is unchanged, so a caller who needs an empty grid has to
    // clear it.
    if (rows == r && cols == c) return;
    rows = r;
    cols = c;
    value.assign(static_cast<size_t>(r) * c, 0);
    copy.assign(value.size(), 0);
    set.assign(value.size(), 0);
  }
  int32_t& V(int r, int c) { return value[static_cast<size_t>(r) * cols + c]; }
  uint8_t& S(int r, int c) { return set[static_cast<size_t>(r) * cols + c]; }
  int32_t* ValueRow(int r) { return value.data() + static_cast<size_t>(r) * cols; }
  int32_t* CopyRow(int r) { return copy.data() + static_cast<size_t>(r) * cols; }
  uint8_t* SetRow(int r) { return set.data() + static_cast<size_t>(r) * cols; }
};

// The rounded 3 x 3 mean about column `col` of the rows above (a), at (b) and below (d).
inline int32_t Mean9(const int32_t* a, const int32_t* b, const int32_t* d, int col) {
  // Summed in 64 bits, since nine large 32-bit values could overflow. The column must have a
  // neighbour on either side.
  const int64_t sum = int64_t{a[col - 1]} + a[col] + a[col + 1] + b[col - 1] + b[col] + b[col + 1] + d[col - 1] +
                      d[col] + d[col + 1];
  return static_cast<int32_t>((sum + 5) / 9);
}

// Solves one grid with the help of a coarser one: known cells are handed down, the coarse grid is
// solved by recursion, its values replace the free cells here, and a five-point mean smooths them.
// Known cells come out unchanged. The grids live in a vector that the recursion may enlarge, so no
// reference into it holds across the recursive call.
void Multigrid(EdfFusionContext& c, std::vector<MgGrid>& grids, size_t d) {
  MgGrid& fine = grids[d];
  const int rows = fine.rows, cols = fine.cols;
  // Ends the recursion and leaves the grid as it is. From 770 x 1026 the sizes go 387 x 515, 195 x
  // 259, 99 x 131, 51 x 67 and 27 x 35, where the longer side is below 64. A narrow grid, say 18 x
  // 110, is not refined at all.
  if (std::max(rows, cols) < 64 || rows / 2 + 2 < 16 || cols / 2 + 2 < 16 || d + 1 >= 64 || !c.Running()) return;
  if (grids.size() <= d + 1) grids.resize(d + 2);
  MgGrid& coarse = grids[d + 1];
  MgGrid& f = grids[d];  // the resize may have moved it
  coarse.Size(rows / 2 + 2, cols / 2 + 2);
  // The parent comes here several times with the same size, and Size then keeps the old values and
  // marks.
  std::fill(coarse.value.begin(), coarse.value.end(), 0);
  std::fill(coarse.set.begin(), coarse.set.end(), uint8_t{0});
  const int cr = coarse.rows, cc = coarse.cols;
  c.Rows(kJobRestrict, c.Share(kJobRestrict, cr), 1, cr - 2, [&, rows, cols, cc](int r) {
    // Coarse row r sits on fine row 2r - 1, held inside the border: with 770 fine rows, coarse row
    // 385 would read row 769 and takes 768, so the row below it still exists.
    const int fr = std::min(2 * r - 1, rows - 2);
    const int32_t *above = f.ValueRow(fr - 1), *at = f.ValueRow(fr), *below = f.ValueRow(fr + 1);
    const uint8_t* set = f.SetRow(fr);
    int32_t* value = coarse.ValueRow(r);
    uint8_t* coarseSet = coarse.SetRow(r);
    for (int col = 1; col <= cc - 2; ++col) {
      const int fc = std::min(2 * col - 1, cols - 2);
      // A known cell is taken over exactly and stays known; averaging it would blur the depths the
      // solution hangs on.
      if (set[fc]) {
        value[col] = at[fc];
        coarseSet[col] = 1;
      } else {
        value[col] = Mean9(above, at, below, fc);
      }
    }
  });
  // The coarse-grid correction: the coarse border repeats its neighbours, then the coarse grid is solved.
  for (int col = 0; col < cc; ++col) {
    // The interpolation below reads one row and one column past the last inner cell, so the border
    // needs sensible values. Rows go first, so that the column loop also fills the corners.
    coarse.V(0, col) = coarse.V(1, col);
    coarse.V(cr - 1, col) = coarse.V(cr - 2, col);
    coarse.S(0, col) = coarse.S(cr - 1, col) = 0;
  }
  for (int r = 0; r < cr; ++r) {
    coarse.V(r, 0) = coarse.V(r, 1);
    coarse.V(r, cc - 1) = coarse.V(r, cc - 2);
    coarse.S(r, 0) = coarse.S(r, cc - 1) = 0;
  }
  // Each call starts from the values the last one left in the coarse grid. Three visits to a grid
  // with about a quarter of the cells keep the total work bounded however deep the recursion goes.
  for (int i = 0; i < 3; ++i) Multigrid(c, grids, d + 1);
  // Looked up again, because the recursion may have resized the vector and moved the grids.
  MgGrid& fg = grids[d];
  MgGrid& cg = grids[d + 1];
  // Coarse row r writes fine rows 2r - 1 and 2r and no others, so the bands do not collide. With a
  // = 100, b = 200, d0 = 300 and e = 400 the four fine cells become 100, 150, 200 and 250, except
  // where a cell is known.
  c.Rows(kJobProlongate, c.Share(kJobProlongate, cr), 1, cr - 2, [&, rows, cols, cc](int r) {
    const int32_t* top = cg.ValueRow(r);
    const int32_t* next = cg.ValueRow(r + 1);
    // Fine rows 2R - 1 and 2R, where they lie inside.
    const bool firstInside = 2 * r - 1 <= rows - 2, secondInside = 2 * r <= rows - 2;
    int32_t* v1 = firstInside ? fg.ValueRow(2 * r - 1) : nullptr;
    int32_t* v2 = secondInside ? fg.ValueRow(2 * r) : nullptr;
    const uint8_t* s1 = firstInside ? fg.SetRow(2 * r - 1) : nullptr;
    const uint8_t* s2 = secondInside ? fg.SetRow(2 * r) : nullptr;
    for (int col = 1; col <= cc - 2; ++col) {
      const int32_t a = top[col], b = top[col + 1], d0 = next[col], e = next[col + 1];
      const int x1 = 2 * col - 1, x2 = 2 * col;
      if (firstInside) {
        if (x1 <= cols - 2 && !s1[x1]) v1[x1] = a;
        if (x2 <= cols - 2 && !s1[x2]) v1[x2] = (a + b + 1) / 2;
      }
      if (secondInside) {
        if (x1 <= cols - 2 && !s2[x1]) v2[x1] = (a + d0 + 1) / 2;
        if (x2 <= cols - 2 && !s2[x2]) v2[x2] = (a + b + d0 + e + 2) / 4;
      }
    }
  });
  // The copy covers the border too, since the smoothing reads it. Reading from the copy alone
  // makes the result independent of the number of bands.
  c.Rows(kJobOther, c.Share(kJobOther, rows), 0, rows, [&, cols](int r) {
    int32_t* value = fg.ValueRow(r);
    int32_t* copy = fg.CopyRow(r);
    for (int col = 0; col < cols; ++col) copy[col] = value[col] = std::max(value[col], 0);
  });
  c.Rows(kJobFivePoint, c.Share(kJobFivePoint, rows), 1, rows - 2, [&, cols](int r) {
    const int32_t *above = fg.CopyRow(r - 1), *at = fg.CopyRow(r), *below = fg.CopyRow(r + 1);
    const uint8_t* set = fg.SetRow(r);
    int32_t* value = fg.ValueRow(r);
    for (int col = 1; col <= cols - 2; ++col)
      if (!set[col]) value[col] = (at[col] + above[col] + below[col] + at[col - 1] + at[col + 1] + 3) / 5;
  });
}

}  // namespace

// Lets the channels vote one after another on a shared scratch plane, then keeps an index two of
// them agree on. Returns false when a plane cannot be had. It also leaves the level limit in the
// context.
bool EdfVoteDepth(EdfFusionContext& c, int recover) {
  const int lim = std::min(c.pyramid.top, recover);
  c.levelLimit = lim;
  uint32_t* copy = c.store.AcquireWork(kScratchC);
  uint32_t* votes[3];
  for (int ci = 0; ci < 3; ++ci) votes[ci] = c.store.AcquireWork(kVotePlane[ci]);
  uint32_t* depth = c.store.AcquireWork(kDepthMap);
  if (!copy || !votes[0] || !votes[1] || !votes[2] || !depth) return false;
  for (int ci = 0; ci < 3 && c.Running(); ++ci) ChannelVote(c, ci, recover, lim, copy, votes[ci]);
  const Grid vr = Level(c, votes[0], 0), vg = Level(c, votes[1], 0), vb = Level(c, votes[2], 0);
  const int wp = c.paddedWidth;
  c.Rows(kJobOther, c.Share(kJobOther, c.paddedHeight), 0, c.paddedHeight, [&](int y) {
    uint32_t* row = depth + static_cast<size_t>(y) * wp;
    for (int x = 0; x < wp; ++x) {
      // The vote planes have the level 0 border of two cells, the depth map has none.
      const int32_t r = vr.At(y + 2, x + 2), g = vg.At(y + 2, x + 2), b = vb.At(y + 2, x + 2);
      const bool rs = MapSet(r), gs = MapSet(g), bs = MapSet(b);
      // Red 5, green 7, blue 5 gives 5 x 256 = 1280; three different indices leave the cell
      // undefined. Two different pairs cannot agree on different indices, so the order of the
      // tests does not matter.
      uint32_t d = kDepthUndefined;
      if (rs && gs && MapIndex(r) == MapIndex(g))
        d = kDepthDefined | static_cast<uint32_t>(MapIndex(r)) << 8;
      else if (rs && bs && MapIndex(r) == MapIndex(b))
        d = kDepthDefined | static_cast<uint32_t>(MapIndex(r)) << 8;
      else if (gs && bs && MapIndex(g) == MapIndex(b))
        d = kDepthDefined | static_cast<uint32_t>(MapIndex(g)) << 8;
      row[x] = d;
    }
  });
  c.store.ReleaseWork(kScratchC);
  for (int ci = 0; ci < 3; ++ci) c.store.ReleaseWork(kVotePlane[ci]);
  c.store.ReleaseWork(kDepthMap);
  return true;
}

// Flood-fills connected cells of similar depth, four neighbours each, and undefines regions that
// are too small. The first pass groups an index with its direct neighbours and asks for three
// times the size, the second takes equal indices: with islands = 10 the limits are 30 and 10
// cells.
bool EdfRemoveIslands(EdfFusionContext& c, int islands) {
  uint32_t* depth = c.store.AcquireWork(kDepthMap);
  auto* labels = reinterpret_cast<int32_t*>(c.store.AcquireWork(kLabels));
  if (!depth || !labels) return false;
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  const size_t cells = c.PaddedCells();
  std::vector<int32_t> stack, members;
  for (int pass = 0; pass < 2 && c.Running(); ++pass) {
    const int64_t smallest = pass == 0 ? 3 * int64_t{islands} : islands;
    // Labels left from the first pass would hide those cells from the second.
    std::fill_n(labels, cells, 0);
    int32_t label = 0;
    for (size_t seed = 0; seed < cells; ++seed) {
      if (!Defined(depth[seed]) || labels[seed]) continue;
      if ((seed & 0xFFFF) == 0 && !c.Running()) return true;
      ++label;
      const int s = Nearest(depth[seed]);
      // Both bounds are exclusive and belong to the seed, not to the cell last reached: seed 5
      // collects 4, 5 and 6, and a gentle slope cannot chain the whole map into one region.
      const int lower = pass == 0 ? ((depth[seed] & kDepthValue) < 128 ? -1 : s - 2) : s;
      const int upper = pass == 0 ? std::min(c.planeCount, s + 2) : s;
      auto joins = [&](size_t i) {
        if (labels[i] || !Defined(depth[i])) return false;
        const int g = Nearest(depth[i]);
        return pass == 0 ? lower < g && g < upper : g == s;
      };
      stack.assign(1, static_cast<int32_t>(seed));
      members.assign(1, static_cast<int32_t>(seed));
      // Labelled when pushed, not when popped, so a cell enters the member list once and the list
      // length is the region's size.
      labels[seed] = label;
      while (!stack.empty()) {
        const size_t i = static_cast<size_t>(stack.back());
        stack.pop_back();
        const int x = static_cast<int>(i % wp), y = static_cast<int>(i / wp);
        // Left, up, down, right.
        const std::pair<bool, size_t> next[4] = {{x > 0, i - 1}, {y > 0, i - wp}, {y + 1 < hp, i + wp},
                                                 {x + 1 < wp, i + 1}};
        // The inside flag is tested first: for a cell at the edge the index next to it may have
        // wrapped round or belong to another row.
        for (const auto& [inside, j] : next) {
          if (inside && joins(j)) {
            labels[j] = label;
            stack.push_back(static_cast<int32_t>(j));
            members.push_back(static_cast<int32_t>(j));
          }
        }
      }
      // A region of exactly the limit stays. Cleared cells keep their label, so they are not
      // visited again in this pass.
      if (static_cast<int64_t>(members.size()) < smallest)
        for (int32_t i : members) depth[i] = kDepthUndefined;
    }
  }
  c.store.ReleaseWork(kDepthMap);
  c.store.ReleaseWork(kLabels);
  return true;
}

// Turns the depth map into a grid of known and free cells, solves the free ones and writes them
// back, after which the whole map is defined. Grid values are the index times 65536, which leaves
// room for fractions while averaging.
bool EdfFillDepth(EdfFusionContext& c) {
  uint32_t* depth = c.store.AcquireWork(kDepthMap);
  if (!depth) return false;
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  std::vector<MgGrid> grids(1);
  MgGrid& g = grids[0];
  // One extra cell on every side: plane cell (x, y) is grid row y + 1, column x + 1.
  g.Size(hp + 2, wp + 2);
  auto d = [&](int x, int y) { return depth[static_cast<size_t>(y) * wp + x]; };
  // a. The grid from the depth map; undefined cells with defined neighbours take their mean.
  c.Rows(kJobDepthGrid, c.Share(kJobDepthGrid, hp), 1, hp - 2, [&](int y) {
    for (int x = 1; x <= wp - 2; ++x) {
      const uint32_t v = d(x, y);
      if (Defined(v)) {
        g.V(y + 1, x + 1) = static_cast<int32_t>((v & kDepthValue) * 256);
        g.S(y + 1, x + 1) = 1;
        continue;
      }
      int64_t sum = 0, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const uint32_t w = d(x + dx, y + dy);
          if ((dx || dy) && Defined(w)) {
            sum += w & kDepthValue;
            ++n;
          }
        }
      if (n) {
        // The rounded mean counts as known from here on. Neighbours 1280 and 1536 give 360448,
        // which is 5.5 x 65536. The map itself is updated in the next pass, because other rows
        // still read it here.
        g.V(y + 1, x + 1) = static_cast<int32_t>((sum * 256 + n / 2) / n);
        g.S(y + 1, x + 1) = 1;
      }
    }
  });
  // b. Every set cell into the depth map.
  c.Rows(kJobDepthNeighbourFill, c.Share(kJobDepthNeighbourFill, hp), 1, hp, [&](int r) {
    for (int col = 1; col <= wp; ++col)
      if (g.S(r, col))
        depth[static_cast<size_t>(r - 1) * wp + col - 1] = kDepthDefined | static_cast<uint32_t>((g.V(r, col) + 128) >> 8);
  });
  // c. The two outer rings unset.
  auto unset = [&](int r, int from, int to) {
    for (int col = std::max(from, 0); col < std::min(to, g.cols); ++col) {
      g.V(r, col) = 0;
      g.S(r, col) = 0;
    }
  };
  for (int r = 0; r < g.rows; ++r) {
    if (r < 2 || r >= hp) {
      unset(r, 0, g.cols);
    } else {
      unset(r, 0, 2);
      unset(r, wp, g.cols);
    }
  }
  for (int i = 0; i < 4 && c.Running(); ++i) Multigrid(c, grids, 0);
  // The solver may have moved the grids, so the earlier reference g must not be used any more.
  MgGrid& f = grids[0];
  // Smooths the free cells. On a plane too small for the multigrid this is the only filling they
  // get.
  for (int pass = 0; pass < 2 && c.Running(); ++pass) {
    f.copy = f.value;
    c.Rows(kJobDepthSmoothUnset, c.Share(kJobDepthSmoothUnset, hp), 1, hp, [&, wp](int r) {
      const int32_t *above = f.CopyRow(r - 1), *at = f.CopyRow(r), *below = f.CopyRow(r + 1);
      const uint8_t* set = f.SetRow(r);
      int32_t* value = f.ValueRow(r);
      for (int col = 1; col <= wp; ++col)
        if (!set[col]) value[col] = Mean9(above, at, below, col);
    });
  }
  // Filled cells must not point past the last source image: with 8 images the cap is 7 x 65536,
  // which becomes 1792 in the map.
  const int64_t top = int64_t{c.imageCount - 1} * 65536;
  c.Rows(kJobDepthWriteBack, c.Share(kJobDepthWriteBack, hp), 1, hp, [&](int r) {
    for (int col = 1; col <= wp; ++col) {
      if (f.S(r, col)) continue;
      const int64_t v = std::min<int64_t>(f.V(r, col), top);
      depth[static_cast<size_t>(r - 1) * wp + col - 1] =
          kDepthDefined | (v < 0 ? 0u : static_cast<uint32_t>((v + 128) >> 8));
    }
  });
  c.store.ReleaseWork(kDepthMap);
  return true;
}

// Builds the gain for a half spectrum. Here rho is about 1 at frequency zero and falls to 0 at the
// highest frequencies, so 1 - rho is the distance from frequency zero. The parameter is in
// thousandths of that range.
std::vector<float> EdfDepthWindow(int rows, int cols, bool lowpass, int parameter) {
  const int half = cols / 2 + 1;
  std::vector<float> w(static_cast<size_t>(rows) * half, 0.0f);
  const float p = static_cast<float>(parameter) / 1000.0f;
  for (int k = 0; k <= rows / 2; ++k) {
    for (int m = 0; m < half; ++m) {
      const float r = 1.0f - 2.0f * static_cast<float>(k) / static_cast<float>(rows);
      const float u = 1.0f - 2.0f * static_cast<float>(m) / static_cast<float>(cols);
      const float rho = std::sqrt(r * r + u * u) / 1.4142135f;
      float v = 0.0f;
      if (lowpass) {
        const float dd = std::clamp(1.0f - rho, 0.0f, 1.0f);
        // The low-pass falls from 1 at frequency zero to 0 at distance p: with 100 the gain at
        // distance 0.05 is 1 - sin 45° = 0.29. Zero would divide by p, so it is handled apart and
        // lets through just the bins at distance 0.
        if (p > 0.0f) {
          if (dd <= p) v = 1.0f - std::sin(dd / p * 1.570795f);
        } else if (dd == 0.0f) {
          v = 1.0f;
        }
      } else {
        // The high-pass is 1 - sin(b x 90°): with 500 it is about 0.29 at frequency zero and
        // reaches 1 where rho is 0.5 or less.
        const float b = std::clamp(rho - p, 0.0f, 1.0f);
        v = std::sin(b * 1.570795f - 3.14159f) + 1.0f;
      }
      if (v < 0.0f) v = 0.0f;
      w[static_cast<size_t>(k) * half + m] = v;
      w[static_cast<size_t>(rows - 1 - k) * half + m] = v;
    }
  }
  return w;
}

namespace {

// Applies a window to a half spectrum: every bin times window / window at frequency zero (or the window
// alone when that is about zero).
void ApplyWindow(EdfFusionContext& c, float* plane, const std::vector<float>& window, int half) {
  const float zero = window[0];
  // Dividing by the gain at frequency zero keeps the mean of the plane: a window running from 0.29
  // to 1 becomes a boost from 1 to about 3.4. With a gain near zero the quotient would explode.
  const bool relative = zero > 0.0009765625f;
  c.Rows(kJobOther, c.Share(kJobOther, c.paddedWidth), 0, c.paddedWidth, [&](int k) {
    float* bins = plane + static_cast<size_t>(k) * 2 * half;
    const float* w = window.data() + static_cast<size_t>(k) * half;
    for (int m = 0; m < half; ++m) {
      const float f = relative ? w[m] / zero : w[m];
      // Real and imaginary part get the same factor, so amplitudes change and phases do not.
      bins[2 * m] *= f;
      bins[2 * m + 1] *= f;
    }
  });
}

// Transform row x holds plane column x (the padded plane transposed). Both sides are walked in tiles of 16
// columns or rows, so that each reads and writes whole cache lines.
constexpr int kTile = 16;

template <typename Get>
void LoadTransposed(EdfFusionContext& c, float* t, Get get) {
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  // An in-place real transform needs room for hp / 2 + 1 complex bins, thus two floats more than
  // the hp values of a row: 18 for 16.
  const size_t stride = 2 * static_cast<size_t>(hp / 2 + 1);
  // The unit of work is a tile, not a row: a width of 108 makes 7 tiles, the last one 12 columns
  // wide. A tile writes its own transform rows, so the bands stay apart.
  c.Rows(kJobOther, c.Share(kJobOther, wp), 0, (wp + kTile - 1) / kTile, [&](int tile) {
    const int x0 = tile * kTile, x1 = std::min(wp, x0 + kTile);
    for (int y = 0; y < hp; ++y)
      for (int x = x0; x < x1; ++x) t[stride * x + y] = get(x, y);
  });
}

// body(x, y) for every plane cell, the transposed transform read along its rows.
template <typename Body>
void ForTransposed(EdfFusionContext& c, Body body) {
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  // The body runs on several threads at once and may write just the plane cell it is called for.
  c.Rows(kJobOther, c.Share(kJobOther, hp), 0, (hp + kTile - 1) / kTile, [&](int tile) {
    const int y0 = tile * kTile, y1 = std::min(hp, y0 + kTile);
    for (int x = 0; x < wp; ++x)
      for (int y = y0; y < y1; ++y) body(x, y);
  });
}

}  // namespace

bool EdfDepthMapFusion(EdfFusionContext& c, int recover, int islands, int lowpass, int highpass, int contrast) {
  if (!EdfDepthMapEstimate(c, recover, islands)) return false;
  return !c.Running() || EdfDepthMapCompose(c, lowpass, highpass, contrast);
}

bool EdfDepthMapEstimate(EdfFusionContext& c, int recover, int islands) {
  // A failed vote counts as an error only while the run is still going.
  if (!EdfVoteDepth(c, recover)) return !c.Running();
  if (!c.Running()) return true;
  if (!EdfRemoveIslands(c, islands)) return false;
  return !c.Running() || EdfFillDepth(c);
}

// Needs the map left by EdfDepthMapEstimate and overwrites it with the low-passed one. Each stage
// writes into the fused plane and then copies it to image plane imageCount, which the next stage
// reads. Stopping between stages leaves the last completed copy there.
bool EdfDepthMapCompose(EdfFusionContext& c, int lowpass, int highpass, int contrast) {
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  const int half = hp / 2 + 1;
  const size_t stride = 2 * static_cast<size_t>(half);
  const float cells = static_cast<float>(c.PaddedCells());
  if (!c.transforms.Make(wp, hp)) return false;
  uint32_t* depth = c.store.AcquireWork(kDepthMap);
  float* t[3];
  for (int i = 0; i < 3; ++i) t[i] = reinterpret_cast<float*>(c.store.AcquireWork(kTransform0 + i));
  if (!depth || !t[0] || !t[1] || !t[2]) return false;
  auto forward = [&](float* p) { fftwf_execute_dft_r2c(c.transforms.plans.forward, p, reinterpret_cast<fftwf_complex*>(p)); };
  auto inverse = [&](float* p) { fftwf_execute_dft_c2r(c.transforms.plans.inverse, reinterpret_cast<fftwf_complex*>(p), p); };

  // 6. The depth map low-passed.
  LoadTransposed(c, t[0], [&](int x, int y) {
    return static_cast<float>(depth[static_cast<size_t>(y) * wp + x] & kDepthValue);
  });
  forward(t[0]);
  ApplyWindow(c, t[0], EdfDepthWindow(wp, hp, true, lowpass), half);
  inverse(t[0]);
  const int64_t deepest = int64_t{c.planeCount} * 255;
  ForTransposed(c, [&](int x, int y) {
    // FFTW does not normalise: forward and inverse together multiply by the number of cells.
    const float v = t[0][stride * x + y] / cells;
    const int64_t d = std::min<int64_t>(std::max<int64_t>(0, static_cast<int64_t>(v)), deepest);
    depth[static_cast<size_t>(y) * wp + x] = kDepthDefined | static_cast<uint32_t>(d);
  });
  if (!c.Running()) return true;

  // 7. Blending of the two images each depth lies between, rounded (truncated, it darkened the result by
  // half a step).
  uint32_t* fused = c.store.AcquireWork(kFusedColour);
  std::vector<uint32_t*> images(c.planeCount);
  for (int i = 0; i < c.planeCount; ++i) images[i] = c.store.AcquireImage(i);
  uint32_t* result = c.store.AcquireImage(c.imageCount);
  if (!fused || !result) return false;
  const int last = c.planeCount - 1;
  c.Rows(kJobOther, c.Share(kJobOther, hp), 0, hp, [&](int y) {
    for (int x = 0; x < wp; ++x) {
      const size_t i = static_cast<size_t>(y) * wp + x;
      const uint32_t v = depth[i] & kDepthValue;
      // A depth of 1408 means image 5 and fraction 128, so images 5 and 6 are mixed 127 to 128:
      // 100 and 200 give 150. The last image has no successor to mix with and is copied.
      const int k = std::min(static_cast<int>(v >> 8), last);
      const uint32_t f = v & 255;
      if (k == last) {
        fused[i] = images[k][i];
        continue;
      }
      const uint32_t a = images[k][i], b = images[k + 1][i];
      uint32_t out = uint32_t{kFlagImage} << 24;
      for (int ch = 0; ch < 3; ++ch)
        out |= ((CellByte(a, ch) * (255 - f) + CellByte(b, ch) * f + 127) / 255) << (8 * ch);
      fused[i] = out;
    }
  });
  AppendFusedPlane(c, fused, result);
  // Raised after the blend, because the depth cap and the last source image above are taken from
  // the old count.
  c.planeCount = c.imageCount + 1;
  if (!c.Running()) return true;

  // 8. Sharpening: the high frequencies raised against frequency zero.
  for (int ch = 0; ch < 3; ++ch) {
    const int byte = kChannelByte[ch];
    LoadTransposed(c, t[ch], [&](int x, int y) {
      return static_cast<float>(CellByte(result[static_cast<size_t>(y) * wp + x], byte));
    });
  }
  const std::vector<float> high = EdfDepthWindow(wp, hp, false, highpass);
  for (int ch = 0; ch < 3 && c.Running(); ++ch) {
    forward(t[ch]);
    ApplyWindow(c, t[ch], high, half);
    inverse(t[ch]);
  }
  if (!c.Running()) return true;
  ForTransposed(c, [&](int x, int y) {
    uint32_t out = uint32_t{kFlagImage} << 24;
    for (int ch = 0; ch < 3; ++ch) {
      const float v = t[ch][stride * x + y] / cells + 0.5f;
      // Sharpening overshoots at edges, so values outside a byte are cut off.
      const int64_t b = std::clamp<int64_t>(static_cast<int64_t>(v), 0, 255);
      out |= static_cast<uint32_t>(b) << (8 * kChannelByte[ch]);
    }
    fused[static_cast<size_t>(y) * wp + x] = out;
  });
  AppendFusedPlane(c, fused, result);

  // 9. Contrast: the darkest well-filled value to black, the stretch over the rest.
  std::array<std::array<int64_t, 256>, kMaxBandThreads> counted{};
  // Each band counts into its own histogram and the sums are formed after Run, so no locking is
  // needed. The three channels share one histogram, which gives them the same stretch and keeps
  // the hues from drifting apart.
  c.bands.Run(kJobOther, c.Share(kJobOther, hp), [&](int band, int count) {
    std::array<int64_t, 256>& h = counted[band];
    for (int y = band; y < hp; y += count) {
      const uint32_t* row = result + static_cast<size_t>(y) * wp;
      for (int x = 0; x < wp; ++x)
        for (int ch = 0; ch < 3; ++ch) ++h[CellByte(row[x], ch)];
    }
  });
  int64_t histogram[256] = {};
  for (const auto& h : counted)
    for (int v = 0; v < 256; ++v) histogram[v] += h[v];
  const size_t n = c.PaddedCells();
  // Ignores values that occur rarely: 1152 x 1152 cells give 1327 + 10, so a value must occur more
  // than 1337 times to count as darkest.
  const int64_t threshold = static_cast<int64_t>(n / 1000) + 10;
  int lo = 256;
  for (int v = 0; v < 256; ++v)
    if (histogram[v] > threshold) {
      lo = v;
      break;
    }
  int hi = 255;
  while (hi > threshold && histogram[hi] == 0) --hi;
  // With contrast 20, lo 4 and hi 255, black is min(20, 14) = 14 and the span 255 - 10 - 14 = 231:
  // 14 maps to 0 and 245 to 255. Contrast 0 with hi 255 changes nothing.
  const int64_t black = std::min<int64_t>(contrast, int64_t{contrast} / 2 + lo);
  const double span = static_cast<double>(hi - (int64_t{contrast} + 1) / 2 - black);
  const double scale = span == 0.0 ? 255.0 : 255.0 / span;
  // Rounded (truncated, the stretch darkened every byte by half a step more).
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    const double s = static_cast<double>(v - black) * scale;
    table[v] = static_cast<uint8_t>(std::clamp<int64_t>(std::llround(s), 0, 255));
  }
  c.Rows(kJobOther, c.Share(kJobOther, hp), 0, hp, [&](int y) {
    for (int x = 0; x < wp; ++x) {
      const size_t i = static_cast<size_t>(y) * wp + x;
      const uint32_t v = result[i];
      fused[i] = Cell(table[CellByte(v, 0)], table[CellByte(v, 1)], table[CellByte(v, 2)], kFlagImage);
    }
  });
  AppendFusedPlane(c, fused, result);
  for (int i = 0; i < 3; ++i) c.store.ReleaseWork(kTransform0 + i);
  c.store.ReleaseWork(kDepthMap);
  c.store.ReleaseWork(kFusedColour);
  return true;
}

}  // namespace edf
