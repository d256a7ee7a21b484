// What every call of the library shares: its allocator, the failures that become result codes, and DIBs seen
// as OpenCV matrices after their header was checked.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "picproc/picproc.h"
#include "picfile/dib_layout.h"

namespace picproc {

// ---- memory ----
// The allocator of ipex_init (the C heap before it).
void SetAllocator(const IpexAllocator* allocator);
void* Allocate(size_t bytes);
void Release(void* block);

// A matrix whose pixels come from the library's allocator; a failed allocation throws std::bad_alloc.
class Work {
 public:
  Work() = default;
  Work(int rows, int cols, int type);
  cv::Mat mat;
  explicit operator bool() const { return block_ != nullptr; }

 private:
  struct Free {
    void operator()(void* p) const { Release(p); }
  };
  std::unique_ptr<void, Free> block_;
};

// A zeroed matrix for large temporaries: its memory comes from the kernel as it is first written, in large
// pages where the block spans several (a fault per 2 MB instead of per 4 KB, most of the cost of a first touch).
// It lives as long as the matrix and its copies.
cv::Mat LargeZeros(cv::Size size, int type);

// ---- failures ----
struct Refused {
  std::string why;
};
struct Cannot {
  std::string why;
};
struct Cancelled {};

void SetLastError(std::string text);
const char* LastError();
// Runs the body; its result, or the code of what it threw (the text goes to ipex_last_error).
int Guard(const char* call, int (*body)(void*), void* context);
template <typename F>
int Guarded(const char* call, F&& f) {
  using Body = std::remove_reference_t<F>;
  return Guard(call, [](void* c) -> int { return (*static_cast<Body*>(c))(); }, &f);
}
// The same for calls that give a pointer: null on every failure.
template <typename F>
auto GuardedPointer(const char* call, F&& f) -> decltype(f()) {
  decltype(f()) out = nullptr;
  Guarded(call, [&] {
    out = f();
    return out ? 0 : IPEX_FAILED;
  });
  return out;
}

// ---- DIBs ----
enum class Depth { kGrey8, kBgr24, kBgr48 };
enum Accept : unsigned { kGrey8 = 1, kBgr24 = 2, kBgr48 = 4, kAll = 7 };

// A checked DIB: its header passed the one check of a DIB (dib_layout::IsValid) and its format is one the call
// takes.
struct DibView {
  const void* dib = nullptr;
  int width = 0, height = 0, bitCount = 0;
  int32_t xPpm = 0, yPpm = 0;  // the resolution fields
  Depth depth = Depth::kBgr24;
  size_t stride = 0;
  uint8_t* bits = nullptr;
  // The rows as they lie (bottom row first); no copy.
  cv::Mat Rows() const;
  int Channels() const { return depth == Depth::kGrey8 ? 1 : 3; }
  // Significant bits of a 16-bit sample (8 for 8-bit depths).
  int SampleBits() const { return depth == Depth::kBgr48 ? bitCount / 3 : 8; }
};
// Checks the DIB (Refused when it is not one the call takes).
DibView CheckDib(const void* dib, unsigned accept);
DibView CheckDib(void* dib, unsigned accept);

// The image top row first in its own samples (CV_8UC1, CV_8UC3 or CV_16UC3); a copy.
cv::Mat ToTopDown(const DibView& v);
// A new packed DIB of that size and bit count (8: grey, 24, or 30 to 48) from the allocator, with these
// resolution fields (or those of `like`), its rows, bottom row first, as a matrix in `rows` (CV_8UC1, CV_8UC3
// or CV_16UC3); the pixels are left to the caller.
void* NewDib(int width, int height, int bitCount, int32_t xPpm, int32_t yPpm, cv::Mat& rows);
void* NewDib(int width, int height, int bitCount, const void* like, cv::Mat& rows);
// A new packed DIB of the image (top row first): 24 bits (CV_8UC3), 8-bit grey (CV_8UC1) or, from CV_16UC3,
// `bitCount` of 30 to 48 bits; with these resolution fields (or those of `like`).
void* MakeDib(const cv::Mat& image, int32_t xPpm, int32_t yPpm, int bitCount = 48);
void* MakeDib(const cv::Mat& image, const void* like = nullptr, int bitCount = 48);

// Bare 24-bit rows of width x height.
inline size_t RowStride(int width) { return static_cast<size_t>(dib_layout::Stride(width, 24)); }
// Checks the sizes of bare rows (Refused when they are not sensible).
void CheckRows(const void* rows, int width, int height);

// Reads the caller's cancel flag (written on another thread).
inline bool IsCancelled(const int* flag) { return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

}  // namespace picproc
