/*
 * Carries the planes, sizes and worker threads of a fusion run from setup to teardown.
 * EdfSetupContext must come first: it fixes the padded size, the margin and the plane size that
 * storing, mirroring and writing rely on. It starts no threads, so passes run on the calling
 * thread until the band pool is started. Passes are split among the bands by BandPool::Run, which
 * returns only when its bands are done, so the next step can read what they wrote. Planes are
 * allocated on first use and keep their contents between uses until the store is reset.
 */
#include "edf/context.h"

#include <algorithm>
#include <cstring>

#include <fftw3.h>

namespace edf {

// Returns the first multiple of 4, at least 4 above `a`, whose odd part is in the list. For 300,
// the candidates 304, 308, 312 and 316 have odd parts 19, 77, 39 and 79, so the result is 320 (odd
// part 5). The added 4 guarantees a margin of at least 2 cells on each side.
int NiceSize(int a) {
  for (int b = a + 4; b <= a + 2003; ++b) {
    if (b % 4) continue;
    int odd = b;
    while (odd % 2 == 0) odd /= 2;
    switch (odd) {
      case 1: case 3: case 5: case 7: case 9: case 15: case 21: case 25: case 27:
        return b;
      default:
        break;
    }
  }
  // Very large sizes: the candidates lie further apart than the search reaches.
  return (a + 4 + 3) & ~3;
}

// ---- plane store

void PlaneStore::Create(int images, size_t cells) {
  Reset();
  cells_ = cells;
  slots_.assign(kImageIds + kWorkPlaneCount, Slot{});
  pool_.assign(static_cast<size_t>(std::max(images, 0)) + 64, Entry{});
  nextEntry_ = 0;
}

// The first use of a slot takes the next pool entry and allocates it uninitialised; later uses
// return the same pointer. Null means a slot out of range, an exhausted pool or a failed
// allocation.
uint32_t* PlaneStore::Acquire(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size())) return nullptr;
  Slot& s = slots_[slot];
  if (!s.plane) {
    if (nextEntry_ >= pool_.size()) return nullptr;
    Entry& e = pool_[nextEntry_];
    // A lead-in of 4096 bytes before the plane and 16 spare rows and columns in `cells_`.
    e.block = fftwf_malloc(cells_ * 4 + 4096);
    if (!e.block) return nullptr;
    e.id = slot;
    s.entry = static_cast<int>(nextEntry_++);
    s.plane = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(e.block) + 4096);
  }
  ++s.uses;
  return s.plane;
}

// Only lowers the use count. The memory stays with the slot, so a plane can be released and
// acquired again without losing its cells.
void PlaneStore::Release(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
  if (slots_[slot].uses > 0) --slots_[slot].uses;
}

size_t PlaneStore::AllocatedPlanes() const { return nextEntry_; }

void PlaneStore::Reset() {
  for (Entry& e : pool_)
    if (e.block) fftwf_free(e.block);
  pool_.clear();
  slots_.clear();
  nextEntry_ = 0;
}

// ---- band threads

void BandPool::Start(int count) {
  Stop();
  threads_ = std::make_unique<WorkerGroup>();
  bands_.reserve(count);
  for (int i = 0; i < count; ++i) {
    bands_.push_back(std::make_unique<Band>());
    Band* band = bands_.back().get();
    if (!threads_->Start([this, band] { Loop(band); })) {
      // The threads that started stay; a band that cannot start is given up.
      bands_.pop_back();
      break;
    }
    // A band sleeps on its start event, so stopping has to set that event too, or the thread would
    // never wake to see the cancel.
    threads_->WakeOnStop([band] { band->start.Set(); });
    ++started_;
  }
}

void BandPool::Stop() {
  if (started_ == 0) {
    bands_.clear();
    return;
  }
  jobCode_ = kJobEnd;
  // The threads must have ended before the bands are cleared, because Loop works on the Band
  // objects they own.
  threads_->Stop();
  started_ = 0;
  bands_.clear();
  routine_ = nullptr;
}

namespace {
thread_local const BandPool* tServing = nullptr;  // the pool whose band this thread is
}  // namespace

void BandPool::Loop(Band* band) {
  tServing = this;
  Band& b = *band;
  const CancelToken& stop = threads_->Stopping();
  for (;;) {
    b.start.Wait();
    if (stop.Cancelled()) return;
    (*routine_)(b.index, b.count);
    b.done.Set();
  }
}

// Hands `routine` to `share` bands and waits for each of them. Only a pointer to the routine is
// kept, which is valid because the call does not return before the last band is done.
void BandPool::Run(int job, int share, const Routine& routine) {
  if (started_ == 0) {
    jobCode_ = job;
    routine(0, 1);
    return;
  }
  share = std::clamp(share, 1, Threads());
  // A pass started from inside a band does all shares itself, one after another. Handing them out
  // would overwrite the routine in progress and could wait on the very band that is calling.
  if (tServing == this) {
    for (int i = 0; i < share; ++i) routine(i, share);
    return;
  }
  jobCode_ = job;
  routine_ = &routine;
  for (int i = 0; i < share; ++i) {
    bands_[i]->index = i;
    bands_[i]->count = share;
    bands_[i]->start.Set();
  }
  for (int i = 0; i < share; ++i) bands_[i]->done.Wait();
}

// Deals rows out in turn: with 4 bands, band 1 takes rows 1, 5, 9 and so on, each shifted by
// `first`. The body must therefore not depend on a neighbouring row of the same pass being
// finished. A stopped run can leave rows undone without any report, so the caller has to check for
// that.
void EdfFusionContext::Rows(int job, int share, int first, int rows, const std::function<void(int row)>& body) {
  if (rows <= 0) return;
  bands.Run(job, share, [&](int index, int count) {
    for (int r = index; r < rows; r += count) {
      if ((r & 15) == 0 && !Running()) return;
      body(first + r);
    }
  });
}

int EdfFusionContext::Share(int job, int levelHeight) const {
  const int t = std::max(bands.Threads(), 1);
  switch (job) {
    case kJobBoxMean:
      return levelHeight + 2 <= 512 ? 1 : t;
    case kJobColourHalve:
    case kJobColourReplicate:
    case kJobGreyHalve:
    case kJobGreyReplicate:  // the coarser level's height
    case kJobColourLaplacian:
    case kJobGreyLaplacian:
      // Small levels go to one band. This group allows as many bands as the level has rows, the
      // next one needs more rows than bands: with 4 threads and height 4, halving gets 4 shares
      // but selecting gets 1.
      return t < levelHeight + 1 ? t : 1;
    case kJobSelectLevel:
    case kJobWeighLevel:
      return t < levelHeight ? t : 1;
    default:
      return t;
  }
}

int BandThreadCount(int images, int width, int height, int paddedWidth, int paddedHeight, int processors) {
  if (images < 4) return 0;
  // Widened before multiplying, since the cell count of a large stack overflows 32 bits. Ten
  // images of 2048 x 1024 padded cells give 5 blocks, which the rounding to an even count below
  // turns into at most 4 threads.
  const int64_t blocks = static_cast<int64_t>(images) * paddedWidth * paddedHeight / 4194304;
  if (blocks < 2 || width < 128 || height < 128) return 0;
  if (processors < 2) return 0;
  int64_t t = std::min<int64_t>({processors, kMaxBandThreads, blocks});
  if (t % 2) --t;
  return t < 2 ? 0 : static_cast<int>(t);
}

void CreateBandThreads(EdfFusionContext& c) {
  c.bands.Start(BandThreadCount(c.imageCount, c.width, c.height, c.paddedWidth, c.paddedHeight,
                                EdfProcessorCount()));
}

// ---- pyramid geometry

PyramidGeometry MakePyramidGeometry(int wp, int hp) {
  PyramidGeometry g;
  g.w[0] = wp + 4;
  g.h[0] = hp + 4;
  g.w[1] = wp / 2 + 4;
  g.h[1] = hp / 2 + 4;
  int k = 1;
  while (!(g.w[k] == 6 && g.h[k] == 6) && k < 24) {
    auto next = [](int side) {
      const int q = (side - 4) / 2;
      return (q + 4) % 2 == 0 ? q + 4 : q + 5;
    };
    g.w[k + 1] = next(g.w[k]);
    g.h[k + 1] = next(g.h[k]);
    ++k;
  }
  g.top = k;
  // One more level of the top's size follows the top and has its own place in the region. Level 0
  // has none, as offsets start at level 1.
  g.w[k + 1] = g.w[k];
  g.h[k + 1] = g.h[k];
  size_t offset = 0;
  for (int i = 1; i <= k + 1; ++i) {
    g.offset[i] = static_cast<int>(offset);
    offset += static_cast<size_t>(g.w[i]) * g.h[i];
  }
  g.regionSize = offset;
  // A side that halves exactly keeps a border of 2 on its far side, one with an extra cell a border of 3.
  for (int i = 0; i <= k + 1; ++i) {
    // For example, 24 to 14 is exact (24 / 2 + 2) and gets 2, while 14 to 10 has one cell more
    // than 14 / 2 + 2 = 9 and gets 3.
    g.rightBorder[i] = i < 2 || g.w[i] == g.w[i - 1] / 2 + 2 ? 2 : 3;
    g.bottomBorder[i] = i < 2 || g.h[i] == g.h[i - 1] / 2 + 2 ? 2 : 3;
  }
  return g;
}

// ---- setup, planes, result, teardown

bool EdfSetupContext(EdfFusionContext& c, int width, int height, int images) {
  if (width <= 0 || height <= 0 || images < 0) return false;
  c.width = width;
  c.height = height;
  c.imageCount = images;
  c.paddedWidth = NiceSize(width);
  c.paddedHeight = NiceSize(height);
  const size_t wp = static_cast<size_t>(c.paddedWidth), hp = static_cast<size_t>(c.paddedHeight);
  c.pyramid = MakePyramidGeometry(c.paddedWidth, c.paddedHeight);
  // 16 spare rows and columns; never less than three pyramid regions or one transform plane hold.
  size_t cells = (wp + 16) * (hp + 16);
  cells = std::max(cells, 3 * c.pyramid.regionSize);
  cells = std::max(cells, wp * 2 * (hp / 2 + 1));
  c.planeBytes = cells * 4;
  if (c.precreateTransforms && !c.transforms.Make(c.paddedWidth, c.paddedHeight)) return false;
  // One margin serves both directions, so the smaller one wins and the surplus falls on the right
  // or bottom. An image of 300 x 200 padded to 320 x 216 gets min(8, 10) = 8, leaving 12 columns
  // on the right.
  c.margin = static_cast<int>(std::min((hp - height) / 2, (wp - width) / 2));
  c.store.Create(images, cells);
  uint32_t* depth = c.store.AcquireWork(kDepthMap);
  uint32_t* fused = c.store.AcquireWork(kFusedColour);
  if (!depth || !fused) return false;
  std::fill_n(depth, c.PaddedCells(), 0x00010000u);  // undefined
  std::fill_n(fused, c.PaddedCells(), 0x02000000u);
  c.store.ReleaseWork(kDepthMap);
  c.store.ReleaseWork(kFusedColour);
  return true;
}

namespace {
// The image index that a border index mirrors to: reflected about the first and last image cell (again and
// again for images narrower than the border).
int Reflect(int j, int n) {
  // A single cell would make the period 0 and the remainder below undefined.
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  // With n = 3 the period is 4: index -1 becomes 3 and reflects to 1, and index 4 becomes 0. The
  // edge cell itself is not repeated.
  j %= period;
  if (j < 0) j += period;
  return j < n ? j : period - j;
}
}  // namespace

void EdfMirrorBorder(const EdfFusionContext& c, uint32_t* plane) {
  const int wp = c.paddedWidth, hp = c.paddedHeight, m = c.margin, w = c.width, h = c.height;
  auto outside = [](uint32_t cell) { return (cell & 0x00FFFFFFu) | uint32_t{kFlagOutside} << 24; };
  for (int y = m; y < m + h; ++y) {
    uint32_t* row = plane + static_cast<size_t>(y) * wp;
    for (int x = 0; x < m; ++x) row[x] = outside(row[m + Reflect(x - m, w)]);
    for (int x = m + w; x < wp; ++x) row[x] = outside(row[m + Reflect(x - m, w)]);
  }
  // Copies whole padded rows, side borders included, which fills the corners. The image rows must
  // have their sides mirrored first.
  auto copyRow = [&](int to, int from) {
    std::memcpy(plane + static_cast<size_t>(to) * wp, plane + static_cast<size_t>(from) * wp, wp * 4);
    uint32_t* row = plane + static_cast<size_t>(to) * wp;
    for (int x = 0; x < wp; ++x) row[x] = outside(row[x]);
  };
  for (int y = 0; y < m; ++y) copyRow(y, m + Reflect(y - m, h));
  for (int y = m + h; y < hp; ++y) copyRow(y, m + Reflect(y - m, h));
}

bool EdfStorePlane(EdfFusionContext& c, int i, const uint8_t* rows) {
  uint32_t* plane = c.store.AcquireImage(i);
  if (!plane) return false;
  const size_t stride = RowStride(c.width);
  // Whole, whatever the run flag says: the caller looks at it after.
  c.bands.Run(kJobOther, c.Share(kJobOther, c.height), [&](int band, int count) {
    for (int y = band; y < c.height; y += count) {
      const uint8_t* src = rows + stride * y;
      uint32_t* dst = plane + static_cast<size_t>(y + c.margin) * c.paddedWidth + c.margin;
      for (int x = 0; x < c.width; ++x, src += 3) dst[x] = Cell(src[0], src[1], src[2], kFlagImage);
    }
  });
  // Runs after all bands are done, because it reads edge cells from rows that different bands
  // wrote.
  EdfMirrorBorder(c, plane);
  c.store.ReleaseImage(i);
  return true;
}

void AppendFusedPlane(EdfFusionContext& c, const uint32_t* from, uint32_t* to) {
  const size_t n = c.PaddedCells();
  for (size_t i = 0; i < n; ++i) to[i] = (from[i] & 0x00FFFFFFu) | uint32_t{kFlagImage} << 24;
}

// Appends the fused plane as one more image and raises planeCount, so a second call would take a
// further slot. On failure `rows` is left untouched.
bool EdfWriteResult(EdfFusionContext& c, uint8_t* rows) {
  uint32_t* fused = c.store.AcquireWork(kFusedColour);
  uint32_t* appended = c.store.AcquireImage(c.planeCount);
  if (!fused || !appended) return false;
  AppendFusedPlane(c, fused, appended);
  ++c.planeCount;
  const size_t stride = RowStride(c.width);
  for (int y = 0; y < c.height; ++y) {
    const uint32_t* src = appended + static_cast<size_t>(y + c.margin) * c.paddedWidth + c.margin;
    uint8_t* dst = rows + stride * y;
    for (int x = 0; x < c.width; ++x, dst += 3) {
      dst[0] = CellByte(src[x], kBlue);
      dst[1] = CellByte(src[x], kGreen);
      dst[2] = CellByte(src[x], kRed);
    }
    // Zeroes the padding at the end of the row, so that whole buffers can be compared byte for
    // byte.
    std::fill(dst, rows + stride * (y + 1), uint8_t{0});
  }
  c.store.ReleaseWork(kFusedColour);
  c.store.ReleaseImage(c.planeCount - 1);
  return true;
}

void EdfTeardown(EdfFusionContext& c) {
  // Threads end before the planes they may be working on are freed.
  c.bands.Stop();
  c.store.Reset();
  // The transform plans are kept for the next run of this size (fft.h).
  c.transforms = RealTransforms{};
}

}  // namespace edf
