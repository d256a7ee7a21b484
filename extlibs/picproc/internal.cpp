/*
 * Gives the library's calls their memory, error results and DIB conversions. Guard runs a call's
 * body and turns what it throws into a result code and a text kept per thread, so the code beneath
 * it just throws. A caller's DIB passes through CheckDib into a DibView that points into the
 * caller's block, and ToTopDown copies it flipped. On the way out MakeDib flips back into a block
 * from NewDib. Those blocks and Work's pixels use the allocator given to SetAllocator, while
 * LargeZeros keeps to calloc and free.
 */
#include "internal.h"

#include <opencv2/core.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>


namespace picproc {

namespace {

std::atomic<void* (*)(size_t)> g_alloc{nullptr};
std::atomic<void (*)(void*)> g_release{nullptr};

thread_local std::string t_lastError;

// OpenCV's plain allocator, but zeroed blocks from calloc (which takes large ones straight from the kernel,
// untouched) with large pages asked for.
class LargePages : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    // Grows from the innermost dimension outwards, so at each turn it is that dimension's step:
    // 100 rows of 200 CV_8UC3 pixels give steps of 3 and 600 bytes and a total of 60000.
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; i--) {
      if (step) {
        if (data0 && step[i] != cv::Mat::AUTO_STEP) {
          CV_Assert(total <= step[i]);
          total = step[i];
        } else {
          step[i] = total;
        }
      }
      total *= static_cast<size_t>(sizes[i]);
    }
    uchar* data = static_cast<uchar*>(data0);
    if (!data) {
      // At least one byte is asked for, because calloc may return null for zero bytes and that
      // would pass for exhausted memory.
      data = static_cast<uchar*>(std::calloc(std::max<size_t>(total, 1), 1));
      if (!data) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      constexpr uintptr_t kLarge = uintptr_t{1} << 21;
      // The start rounds up and the end down to 2 MB, so the advice covers only whole large pages
      // inside the block: 9 MB starting at 3 MB gives 4 MB to 12 MB.
      const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
      const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + total) & ~(kLarge - 1);
      if (total >= 4 * kLarge && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    }
    auto* u = new cv::UMatData(this);
    u->data = u->origdata = data;
    u->size = total;
    if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) std::free(u->origdata);
    delete u;
  }
};

}  // namespace

cv::Mat LargeZeros(cv::Size size, int type) {
  // Static because the matrices free their memory through this object long after the function has
  // returned.
  static LargePages pages;
  cv::Mat m;
  m.allocator = &pages;
  m.create(size, type);
  return m;
}

void SetAllocator(const IpexAllocator* a) {
  // Blocks already given out stay with the release they came with: the allocator is set once at start-up.
  g_alloc = a && a->alloc && a->release ? a->alloc : nullptr;
  g_release = a && a->alloc && a->release ? a->release : nullptr;
}

void* Allocate(size_t bytes) {
  auto* a = g_alloc.load();
  return a ? a(bytes) : std::malloc(bytes);
}

void Release(void* block) {
  if (!block) return;
  auto* r = g_release.load();
  if (r)
    r(block);
  else
    std::free(block);
}

Work::Work(int rows, int cols, int type) {
  const size_t step = static_cast<size_t>(cols) * CV_ELEM_SIZE(type);
  const size_t bytes = step * static_cast<size_t>(rows);
  // Dividing back reveals a product that overflowed; the sign tests come first and keep the
  // divisor from being zero. Empty sizes end as std::bad_alloc too.
  if (rows <= 0 || cols <= 0 || bytes / static_cast<size_t>(rows) != step) throw std::bad_alloc();
  block_.reset(Allocate(bytes));
  if (!block_) throw std::bad_alloc();
  // The matrix only borrows the block, so copies of it must not outlive this Work.
  mat = cv::Mat(rows, cols, type, block_.get(), step);
}

void SetLastError(std::string text) { t_lastError = std::move(text); }
const char* LastError() { return t_lastError.c_str(); }

int Guard(const char* call, int (*body)(void*), void* context) {
  auto fail = [call](int code, const std::string& why) {
    SetLastError(std::string(call) + ": " + why);
    return code;
  };
  try {
    // Cleared first, so that a text found after the body belongs to this call and is kept over the
    // general one.
    t_lastError.clear();
    const int r = body(context);
    if (r < 0 && t_lastError.empty()) SetLastError(std::string(call) + ": failed");
    return r;
  } catch (const Refused& e) {
    return fail(IPEX_REFUSED, e.why);
  } catch (const Cannot& e) {
    return fail(IPEX_FAILED, e.why);
  } catch (const Cancelled&) {
    return fail(IPEX_CANCELLED, "cancelled");
  } catch (const std::bad_alloc&) {
    // This type and cv::Exception derive from std::exception, so their handlers must precede the
    // general one, or running out of memory would be reported as IPEX_FAILED.
    return fail(IPEX_NO_MEMORY, "out of memory");
  } catch (const cv::Exception& e) {
    return fail(e.code == cv::Error::StsNoMem ? IPEX_NO_MEMORY : IPEX_FAILED, e.what());
  } catch (const std::exception& e) {
    return fail(IPEX_FAILED, e.what());
  } catch (...) {
    return fail(IPEX_FAILED, "unexpected failure");
  }
}

cv::Mat DibView::Rows() const {
  const int type = depth == Depth::kGrey8 ? CV_8UC1 : depth == Depth::kBgr24 ? CV_8UC3 : CV_16UC3;
  return cv::Mat(height, width, type, bits, stride);
}

DibView CheckDib(void* dib, unsigned accept) {
  if (!dib) throw Refused{"no image"};
  // The caller's block holds at least its content: the header must describe a sound one.
  if (!dib_layout::IsValid(dib, std::numeric_limits<size_t>::max())) throw Refused{"not a packed DIB it can read"};
  const dib_layout::Header h = dib_layout::ReadHeader(dib);
  DibView v;
  v.dib = dib;
  v.width = h.width;
  v.height = h.height;
  v.bitCount = h.bits;
  v.xPpm = h.xppm;
  v.yPpm = h.yppm;
  v.stride = static_cast<size_t>(dib_layout::Stride(h.width, h.bits));
  // Pixels follow the 40-byte header and 4 bytes per palette entry: with 256 colours they start at
  // byte 1064.
  v.bits = static_cast<uint8_t*>(dib) + 40 + 4 * dib_layout::Colours(h.bits, h.clrUsed);
  if (v.bitCount == 24) {
    v.depth = Depth::kBgr24;
  } else if (dib_layout::DeepBits(h.bits)) {
    v.depth = Depth::kBgr48;
  } else if (dib_layout::IsGrey8(dib)) {
    v.depth = Depth::kGrey8;
  } else {
    throw Refused{"a " + std::to_string(v.bitCount) + "-bit image is not taken"};
  }
  // The unqualified names are Accept bits, not Depth values. With accept 3 (grey or 24-bit), a
  // deep image needs 4, and 3 & 4 is 0, so it is refused.
  const unsigned need = v.depth == Depth::kGrey8 ? kGrey8 : v.depth == Depth::kBgr24 ? kBgr24 : kBgr48;
  if (!(accept & need))
    throw Refused{v.depth == Depth::kGrey8 ? "an 8-bit grey image is not taken"
                                           : "a " + std::to_string(v.bitCount) + "-bit image is not taken"};
  // The rows' offsets stay inside what OpenCV indexes with int.
  if (v.width > (1 << 20) || v.height > (1 << 20)) throw Refused{"the image is too large"};
  return v;
}

// The view's bits stay writable even here, so a caller that passed a const DIB must only read
// them.
DibView CheckDib(const void* dib, unsigned accept) { return CheckDib(const_cast<void*>(dib), accept); }

cv::Mat ToTopDown(const DibView& v) {
  // Already of the right size and type, so cv::flip writes into this memory instead of allocating
  // its own.
  cv::Mat out = LargeZeros(cv::Size(v.width, v.height), v.Rows().type());
  cv::flip(v.Rows(), out, 0);
  return out;
}

void* NewDib(int width, int height, int bitCount, int32_t xPpm, int32_t yPpm, cv::Mat& rows) {
  CV_Assert(bitCount == 8 || bitCount == 24 || dib_layout::DeepBits(static_cast<uint16_t>(bitCount)));
  const bool grey = bitCount == 8;
  const uint32_t colours = grey ? 256u : 0u;
  const auto bits = static_cast<uint16_t>(bitCount);
  const uint64_t stride = dib_layout::Stride(width, bits);
  // Computed in 64 bits and checked before it is narrowed to size_t.
  const uint64_t pixels = stride * static_cast<uint64_t>(height);
  if (pixels > dib_layout::kMaxPixelBytes) throw Cannot{"the result is too large for a DIB"};
  const size_t total = static_cast<size_t>(40 + 4 * colours + pixels);
  auto* block = static_cast<uint8_t*>(Allocate(total));
  if (!block) throw std::bad_alloc();
  dib_layout::FillHeader(block, width, height, bits, 0, colours, xPpm, yPpm);
  uint8_t* table = block + 40;
  // Entry i is the grey (i, i, i), so a sample is its own brightness.
  for (uint32_t i = 0; i < colours; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
    table[4 * i + 3] = 0;
  }
  const int type = grey ? CV_8UC1 : bitCount == 24 ? CV_8UC3 : CV_16UC3;
  // Borrows the returned block: `rows` is valid only until the caller releases it.
  rows = cv::Mat(height, width, type, table + 4 * colours, static_cast<size_t>(stride));
  // The padding at each row's end stays zero.
  const size_t rowBytes = static_cast<size_t>(width) * rows.elemSize();
  // Five 24-bit pixels take 15 bytes of a 16-byte row, leaving one to clear; the allocator need
  // not give zeroed memory.
  if (rowBytes < stride)
    for (int y = 0; y < height; ++y) std::memset(rows.ptr(y) + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);
  return block;
}

void* NewDib(int width, int height, int bitCount, const void* like, cv::Mat& rows) {
  if (!like) return NewDib(width, height, bitCount, 0, 0, rows);
  const dib_layout::Header h = dib_layout::ReadHeader(like);
  return NewDib(width, height, bitCount, h.xppm, h.yppm, rows);
}

void* MakeDib(const cv::Mat& image, int32_t xPpm, int32_t yPpm, int bitCount) {
  CV_Assert(image.type() == CV_8UC3 || image.type() == CV_8UC1 || image.type() == CV_16UC3);
  // `bitCount` matters only for 16-bit samples; the other types fix their own.
  const int bits = image.type() == CV_16UC3 ? bitCount : image.type() == CV_8UC1 ? 8 : 24;
  cv::Mat rows;
  void* block = NewDib(image.cols, image.rows, bits, xPpm, yPpm, rows);
  // `rows` must match the image's size and type, or cv::flip would allocate anew and leave the
  // block unfilled.
  cv::flip(image, rows, 0);
  return block;
}

void* MakeDib(const cv::Mat& image, const void* like, int bitCount) {
  if (!like) return MakeDib(image, 0, 0, bitCount);
  const dib_layout::Header h = dib_layout::ReadHeader(like);
  return MakeDib(image, h.xppm, h.yppm, bitCount);
}

void CheckRows(const void* rows, int width, int height) {
  if (!rows) throw Refused{"no pixel rows"};
  // The side limits come before the product, which then stays within 3 * 2^40 and cannot overflow
  // 64 bits.
  if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20) ||
      RowStride(width) * static_cast<uint64_t>(height) > dib_layout::kMaxPixelBytes)
    throw Refused{"pixel rows of " + std::to_string(width) + " x " + std::to_string(height) + " are not taken"};
}

}  // namespace picproc
