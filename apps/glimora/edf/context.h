// What one fusion run and its passes share: the padded geometry, the store of planes, the band threads,
// the pyramid geometry and the run's callback. One context per run, owned by the run function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "edf/edf.h"
#include "edf/fft.h"
#include "image/dib.h"
#include "platform/workers.h"

namespace edf {

// The smallest size above a + 3 whose transforms run fast: a multiple of 4 whose odd part is 1, 3, 5, 7, 9,
// 15, 21, 25 or 27, searched over 2000 candidates; past those (very large sizes) the next multiple of 4.
int NiceSize(int a);

inline size_t RowStride(int width) { return ((static_cast<size_t>(width) * 24 + 31) >> 3) & ~size_t{3}; }

// An image cell: blue, green, red and a flag byte, little-endian in one word.
constexpr uint8_t kFlagImage = 1;    // a pixel of the image
constexpr uint8_t kFlagOutside = 16; // the mirrored border, or moved in from outside by the registration
inline uint32_t Cell(uint32_t b, uint32_t g, uint32_t r, uint32_t flag) { return b | g << 8 | r << 16 | flag << 24; }
inline uint8_t CellByte(uint32_t c, int channel) { return static_cast<uint8_t>(c >> (8 * channel)); }
inline uint8_t CellFlag(uint32_t c) { return static_cast<uint8_t>(c >> 24); }
// Channels in byte order of a cell and of a 24-bit row.
constexpr int kBlue = 0, kGreen = 1, kRed = 2;

constexpr int kMaxBandThreads = 4;

// The work planes of the passes, beside the image planes.
enum WorkPlane : int {
  kFusedColour = 0,  // the fused image
  kDepthMap = 3,
  kFusedBase = 4,    // per channel: level 0, pyramid, level-0 index map or weights, activities (method 0)
  kImageActivity0 = kFusedBase + 15,
  kImageActivity,
  kImageColour0,
  kImageColour,
  kScratchA,
  kScratchB,
  kScratchC,
  kScratchD,
  kWarpScratch,
  kRegistration0,  // per band of the registration: both pyramids of an image pair
  kRegistrationRotated0 = kRegistration0 + kMaxBandThreads,  // per band: the turned image (rotation search)
  kVoteRed = kRegistrationRotated0 + kMaxBandThreads,
  kVoteGreen,
  kVoteBlue,
  kLabels,
  kTransform0,
  kTransform1,
  kTransform2,
  kWorkPlaneCount
};
enum FusedRole : int { kFusedLevel0 = 0, kFusedPyramid, kFusedMap0, kFusedActivity0, kFusedActivity };
inline int FusedPlane(int channelIndex, FusedRole role) { return kFusedBase + 5 * channelIndex + role; }

// Planes named by id: image planes 0 .. EdfMaxImages + 1 (the run appends up to two) and the work planes.
// Each plane is one block of the transform library's allocator, allocated on first use and kept bound to its
// id until the run ends.
class PlaneStore {
 public:
  static constexpr int kImageIds = EdfMaxImages + 2;
  PlaneStore() = default;
  PlaneStore(const PlaneStore&) = delete;
  PlaneStore& operator=(const PlaneStore&) = delete;
  ~PlaneStore() { Reset(); }

  // A pool of images + 64 entries of `cells` 32-bit cells each.
  void Create(int images, size_t cells);
  uint32_t* AcquireImage(int id) { return Acquire(id); }
  uint32_t* AcquireWork(int role) { return Acquire(kImageIds + role); }
  void ReleaseImage(int id) { Release(id); }
  void ReleaseWork(int role) { Release(kImageIds + role); }
  int UseCount(int slot) const { return slot >= 0 && slot < static_cast<int>(slots_.size()) ? slots_[slot].uses : 0; }
  size_t Cells() const { return cells_; }
  size_t Bytes() const { return cells_ * 4; }
  size_t AllocatedPlanes() const;
  void Reset();

 private:
  struct Slot {
    uint32_t* plane = nullptr;
    int entry = -1;
    int uses = 0;
  };
  struct Entry {
    void* block = nullptr;
    int id = -1;
  };
  uint32_t* Acquire(int slot);
  void Release(int slot);
  std::vector<Slot> slots_;
  std::vector<Entry> pool_;
  size_t nextEntry_ = 0;
  size_t cells_ = 0;
};

// The job numbers of the passes; a job's number decides how many band threads share it on a small level.
enum Job : int {
  kJobEnd = 1,
  kJobColourLevel0Red = 2,
  kJobColourLevel0Green = 3,
  kJobColourLevel0Blue = 4,
  kJobBoxMean = 5,
  kJobColourHalve = 6,
  kJobColourReplicate = 7,
  kJobColourLaplacian = 8,
  kJobSelectLevel = 9,
  kJobSelectLevel0 = 10,
  kJobWeighLevel = 11,
  kJobWeighLevel0 = 12,
  kJobGreyLevel0 = 13,
  kJobGreyHalve = 14,
  kJobGreyReplicate = 15,
  kJobGreyLaplacian = 16,
  kJobDepthGrid = 17,
  kJobDepthNeighbourFill = 18,
  kJobDepthSmoothUnset = 19,
  kJobDepthWriteBack = 20,
  kJobRestrict = 21,
  kJobProlongate = 22,
  kJobFivePoint = 23,
  kJobCost = 24,
  kJobCircleCost = 25,
  kJobRegistrationHalve = 26,
  kJobWarpShiftScale = 27,
  kJobWarpRotate = 28,
  kJobRotateNearest = 29,
  kJobOther = 30,  // the passes between (balance, synthesis, blending): every thread
  kJobRegistrationPairs = 31,
};

// The band threads of one run: 0, 2 or 4 threads, each taking every share-th row of a pass. Without
// threads the pass runs on the calling thread with a share of one.
class BandPool {
 public:
  using Routine = std::function<void(int bandIndex, int bandCount)>;
  BandPool() = default;
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;
  ~BandPool() { Stop(); }

  // Starts `count` threads (owner: the run; they end in Stop, at teardown).
  void Start(int count);
  void Stop();
  int Threads() const { return started_; }
  // Runs the routine on threads 0 .. share - 1 (share clamped to 1 .. Threads()) and waits for all of them.
  // Called from one of this pool's own threads (a job spread over the bands by whole items), it runs the
  // routine there for bands 0 .. share - 1 in turn: split as the threads would split it, so the result is the
  // same.
  void Run(int job, int share, const Routine& routine);
  int LastJob() const { return jobCode_; }

 private:
  struct Band {
    AutoEvent start, done;
    int index = 0, count = 1;
  };
  void Loop(Band* band);
  std::unique_ptr<WorkerGroup> threads_;  // one for each start
  int started_ = 0;
  std::vector<std::unique_ptr<Band>> bands_;
  const Routine* routine_ = nullptr;  // the job in flight; written before the start events
  int jobCode_ = 0;
};

// The pyramid levels over the padded plane: level 0 is the plane with a 2-cell border, levels 1 .. L + 1
// lie one after another in one pyramid plane (L + 1 the residual).
struct PyramidGeometry {
  static constexpr int kMaxLevels = 26;
  int top = 0;  // L: the level count above 0
  std::array<int, kMaxLevels> w{}, h{}, offset{}, rightBorder{}, bottomBorder{};
  size_t regionSize = 0;  // S: the cells of levels 1 .. L + 1
  int LastColumn(int k) const { return w[k] - 1 - rightBorder[k]; }
  int LastRow(int k) const { return h[k] - 1 - bottomBorder[k]; }
};
PyramidGeometry MakePyramidGeometry(int paddedWidth, int paddedHeight);

struct EdfFusionContext {
  bool precreateTransforms = false;
  EdfRunFlagWord* runFlag = &EdfRunFlag;
  EdfProgressCallback callback = nullptr;
  uint64_t userData = 0;
  size_t planeBytes = 0;
  int imageCount = 0;
  int planeCount = 0;
  int margin = 0;
  int width = 0, height = 0, paddedWidth = 0, paddedHeight = 0;
  PyramidGeometry pyramid;
  int detailClarity = 100, totalBrightness = 100, backgroundBrightness = 100;
  int levelLimit = 0;
  RealTransforms transforms;
  BandPool bands;
  BITMAPINFOHEADER firstHeader{};
  PlaneStore store;

  bool Running() const { return runFlag->load() != 0; }
  void* Report(uint64_t first, int32_t code, uint32_t w = 0, int32_t h = 0) const {
    return callback ? callback(first, w, h, userData, code) : nullptr;
  }
  void Progress(int percent) const { Report(0, percent); }
  size_t PaddedCells() const { return static_cast<size_t>(paddedWidth) * paddedHeight; }
  // Runs a pass over `rows` rows, first .. first + rows - 1, interleaved over the band threads.
  void Rows(int job, int share, int first, int rows, const std::function<void(int row)>& body);
  // The share of the band threads a job gets on a level of this height (small levels run on one thread).
  int Share(int job, int levelHeight) const;
};

// Setup: the padded geometry, the store, the standing planes (depth map, fused colour); false when a plane
// or the transform plans cannot be had.
bool EdfSetupContext(EdfFusionContext& c, int width, int height, int images);
// Takes an image over into plane i: the rows into the cells inside the margin, the border mirrored.
bool EdfStorePlane(EdfFusionContext& c, int i, const uint8_t* rows);
// Fills the border of a plane by mirroring about the first and last image column and row (flag 16).
void EdfMirrorBorder(const EdfFusionContext& c, uint32_t* plane);
// Appends the fused plane as image plane planeCount and writes its image rows into `rows`.
bool EdfWriteResult(EdfFusionContext& c, uint8_t* rows);
void EdfTeardown(EdfFusionContext& c);
// Decides the pool size from the stack and the processors and starts the band threads.
void CreateBandThreads(EdfFusionContext& c);
int BandThreadCount(int images, int width, int height, int paddedWidth, int paddedHeight, int processors);

// Appends `from` (a fused colour plane) as image plane `id`: cells copied, flag byte 1.
void AppendFusedPlane(EdfFusionContext& c, const uint32_t* from, uint32_t* to);

}  // namespace edf
