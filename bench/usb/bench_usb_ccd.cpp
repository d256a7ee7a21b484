// The CCD block handlers: ns per block and MB/s for each field geometry of
// the interlaced CCDs, on the block streams their cameras send, beside the
// plain block copy of the same bytes (the frame reader's own handler); and
// the allocations of each frame read through the frame reader on the
// in-process emulator (none after the first). Figures are medians.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "models/ccd/ccd.h"
#include "models/ccd/ccd_model_table.h"
#include "testing/counting_new.h"
#include "testing/emulated_bus.h"
#include "testing/family_device.h"
#include "testing/sensor_ccd.h"

using namespace brivo;

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's samples in order. It needs at least one sample; of
// 15 it returns the eighth smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The code finds both the model's read geometry and the emulated sensor profile, the product id
// finds the emulated camera, and mode indexes the read and profile tables alike. All must describe
// the same camera, or the block stream will not fit the handler.
struct Geometry {
  const char* name;
  const char* code;
  uint16_t productId;
  uint8_t mode;
};
constexpr Geometry kGeometries[] = {
    {"jv38-two-fields", "Jv38", 0x8311, 0},       {"jv38-binned", "Jv38", 0x8311, 1},
    {"jv39-two-fields", "Jv39", 0x8500, 0},       {"jv39-binned", "Jv39", 0x8500, 1},
    {"jv40-three-fields", "Jv40", 0x8510, 0},     {"jv40-binned", "Jv40", 0x8510, 1},
    {"jv38v2-two-fields", "Jv38V2", 0x8316, 0},   {"jv38v2-binned", "Jv38V2", 0x8316, 1},
    {"jv39v2-two-fields", "Jv39V2", 0x8506, 0},   {"jv39v2-binned", "Jv39V2", 0x8506, 1},
    {"jv40v2-three-fields", "Jv40V2", 0x8516, 0}, {"jv40v2-binned", "Jv40V2", 0x8516, 1},
};

const CcdModelData* Model(const char* code) {
  // Compares the text, not the pointers; main skips a geometry whose code is not in the table.
  for (const CcdModelData& m : kCcdModels)
    if (std::string(m.code) == code) return &m;
  return nullptr;
}

// Any layout that is not one of the two three-field forms counts as two fields.
uint32_t FieldsOf(FieldLayout l) { return l == FieldLayout::kThreeFields || l == FieldLayout::kThreeFieldsV2 ? 3 : 2; }
// Decides which geometry structure (g1 or g2) and which handler apply; the two must always be
// chosen together.
bool SecondForm(FieldLayout l) { return l == FieldLayout::kTwoFieldsV2 || l == FieldLayout::kThreeFieldsV2; }

class BenchCcd final : public CCcd {
 public:
  BenchCcd(const uint8_t* res, uint32_t block, const PylvexModel* m, const char* id)
      : CCcd(res, block, 2, m, id, 4, 0) {
    BRIVO_DEVICE_CLASS(BenchCcd);
  }
};

// Both rates are image bytes over median time. whole holds only if each block was accepted and
// each rebuilt frame equalled the source image.
struct HandlerFigures {
  double nsPerBlock, mbPerS, copyMbPerS;
  uint32_t blocks;
  bool whole;
};

// The handler alone over the blocks the camera sends, frame after frame.
HandlerFigures MeasureHandler(const Geometry& geo, const CcdReadGeometry& rg) {
  const testing::CcdProfile* p = testing::FindCcdProfile(geo.code);
  testing::CcdFieldPlan plan = p->modes[geo.mode].plan;
  plan.rowBytes = p->modes[geo.mode].width;
  plan.rows = p->modes[geo.mode].height;
  std::vector<uint8_t> image(static_cast<size_t>(plan.rowBytes) * plan.rows);
  // The row number is added so that rows differ: with 1024-byte rows, 7 * 1024 is a multiple of
  // 256 and vertical neighbours would be equal without it. A misplaced row then shows in the
  // comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / plan.rowBytes);
  const testing::CcdBlocks stream = testing::MakeCcdBlocks(plan, image.data());
  std::vector<uint8_t> frame(image.size());
  const uint32_t B = rg.block, count = static_cast<uint32_t>(stream.lengths.size());
  std::vector<uint8_t> copied(static_cast<size_t>(count) * B);
  const bool v2 = SecondForm(rg.layout);
  const uint32_t fields = FieldsOf(rg.layout);
  bool whole = true;
  std::vector<double> handler, copy;
  for (int f = 0; f < 15; ++f) {
    // Fresh copies for each frame, made before the clock starts, so nothing a handler might change
    // in them reaches the next frame.
    InterlaceGeometry g1 = rg.g1;
    InterlaceGeometryV2 g2 = rg.g2;
    const double t0 = Now();
    // Blocks can be shorter than B and lie end to end in the stream, so the read position advances
    // by actual lengths rather than n * B.
    size_t at = 0;
    for (uint32_t n = 0; n < count; ++n) {
      const uint32_t len = stream.lengths[n];
      const bool taken = v2 ? TakeFieldBlockV2(g2, fields, n, B, count, stream.bytes.data() + at, len, frame.data())
                            : TakeFieldBlock(g1, fields, n, B, count, stream.bytes.data() + at, len, frame.data());
      whole = whole && taken;
      at += len;
    }
    handler.push_back(Now() - t0);
    // Checked after the time is taken, so the comparison costs the handler nothing. Once false,
    // whole stays false.
    whole = whole && frame == image;
    // The plain block copy of the same bytes (what a progressive frame costs).
    const double c0 = Now();
    at = 0;
    for (uint32_t n = 0; n < count; ++n) {
      // Each block lands at its own multiple of B, which is why copied holds count * B bytes.
      std::memcpy(copied.data() + static_cast<size_t>(n) * B, stream.bytes.data() + at, stream.lengths[n]);
      at += stream.lengths[n];
    }
    copy.push_back(Now() - c0);
  }
  const double h = Median(handler), c = Median(copy);
  const double mb = static_cast<double>(image.size()) / 1e6;
  // For an 8 MB image in 10 blocks with a median of 2 ms, this gives 200000 ns per block and 4000
  // MB/s.
  return {h * 1e9 / count, mb / h, mb / c, count, whole};
}

// Allocations of each frame read after the first, through the frame reader.
long MeasureAllocations(const Geometry& geo, const CcdReadGeometry& rg) {
  testing::EmulatedBus bus;
  // The backend points at a local object, so it is reset before this function returns.
  usb::SetBackend(&bus);
  const testing::EmulatedProduct* product = testing::FindEmulatedProduct(geo.productId);
  auto cam = std::make_shared<testing::CameraEmulator>(testing::IdentityOf(*product), testing::SensorRouteOf(*product));
  auto device = std::static_pointer_cast<testing::CcdFamilyDevice>(testing::MakeFamilyDevice(*product));
  device->Attach(*cam);
  device->SetSceneFrames(false);
  device->SetMode(geo.mode);
  bus.Attach(cam);
  uint8_t res = 0;
  PylvexModel model{};
  // The id carries the product number in decimal: 0x8311 becomes 33553.
  const std::string id = "hv-1-2-1351-" + std::to_string(geo.productId);
  // Stays -1 if the device does not open, which main tells apart from a count of zero.
  long worst = -1;
  {
    // The inner scope destroys the device while the camera, the bus and the backend it reads
    // through still exist.
    BenchCcd dev(&res, rg.block, &model, id.c_str());
    if (dev.bOpenDevice(false) == S_OK) {
      dev.layout = rg.layout;
      const bool v2 = SecondForm(rg.layout);
      const uint32_t rows = v2 ? rg.g2.rows : rg.g1.rows, rowBytes = v2 ? rg.g2.rowBytes : rg.g1.rowBytes;
      // In the first form the rows sent are a separate figure from the rows of the picture, so the
      // transfer size uses rowsSent while the buffer below is sized by rows.
      const uint32_t total = v2 ? rowBytes * rows : rg.g1.rowBytes * rg.g1.rowsSent;
      std::vector<uint8_t> frame(static_cast<size_t>(rowBytes) * rows);
      std::atomic<uint8_t> running{1};
      worst = 0;
      for (int f = 0; f < 5; ++f) {
        InterlaceGeometry g1 = rg.g1;
        InterlaceGeometryV2 g2 = rg.g2;
        // The count brackets the read alone. The grab takes the geometry as an untyped pointer, so
        // the choice between g1 and g2 has to match the layout set above.
        const long before = testing::NewCount();
        const int32_t r = dev.UsbGrabFrame(frame.data(), &running, rg.block, total, 5000, rg.blocks,
                                           v2 ? static_cast<void*>(&g2) : static_cast<void*>(&g1));
        const long made = testing::NewCount() - before;
        if (r != 1) std::fprintf(stderr, "%s: frame %d lost\n", geo.name, f);
        // The first frame may allocate buffers that later ones reuse, so it is left out; the worst
        // of the other four is kept.
        if (f > 0) worst = std::max(worst, made);
      }
      dev.Close();
    }
  }
  cam->Disconnect();
  usb::SetBackend(nullptr);
  return worst;
}

}  // namespace

int main() {
  std::printf("%-22s %7s %12s %12s %14s %8s %16s\n", "geometry", "blocks", "ns/block", "MB/s", "plain copy MB/s",
              "ratio", "allocs/frame");
  long worstAllocations = 0;
  // Target lines are collected and printed after the loop, so they do not break up the table.
  std::vector<std::string> targets;
  for (const Geometry& geo : kGeometries) {
    const CcdModelData* m = Model(geo.code);
    if (!m) continue;
    const CcdReadGeometry& rg = m->read[geo.mode];
    const HandlerFigures h = MeasureHandler(geo, rg);
    const long allocs = MeasureAllocations(geo, rg);
    // A device that failed to open counts as a million allocations; taken as it is, -1 would lose
    // to the starting 0 and look like the goal met.
    worstAllocations = std::max(worstAllocations, allocs < 0 ? 1000000L : allocs);
    std::printf("%-22s %7u %12.0f %12.0f %14.0f %8.2f %16ld%s\n", geo.name, h.blocks, h.nsPerBlock, h.mbPerS,
                h.copyMbPerS, h.mbPerS / h.copyMbPerS, allocs, h.whole ? "" : "  (rows out of order!)");
    char line[160];
    // The goal moves with the machine: a plain copy at 8000 MB/s sets it to 4000.
    std::snprintf(line, sizeof line, "target ccd-fields-%s: %.0f MB/s (goal %.0f MB/s, half the plain copy)", geo.name,
                  h.mbPerS, h.copyMbPerS / 2);
    targets.emplace_back(line);
  }
  std::printf("(handlers on the block streams of the emulated cameras; allocs: frame reads after the first)\n");
  for (const std::string& t : targets) std::printf("%s\n", t.c_str());
  std::printf("target ccd-allocations-per-frame: %ld (goal 0)\n", worstAllocations);
  return 0;
}
