/*
 * Turns kernels between three forms: text grids in a constant table, KERNAL records in memory, and
 * the bytes of kernel files. The table is parsed once, on first use, into a shared list that the
 * lookups by index, by name and by Gauss size hand out pointers into. Text grids go through
 * KernelFromGrid, which converts grid cells to offsets from the anchor. File records are decoded
 * field by field, and KernelIsValid has to accept each one before it reaches the caller. Writing
 * produces the form with the marker and UTF-16 names, which the reader recognises by its first
 * value.
 */
#include "imageops/kernel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "platform/codepage.h"

namespace {

// One built-in kernel as text. The number of cells in the grid must be width × height, because the
// cells are placed by counting and not by the row separators.
struct GridSpec {
  const char* name;
  int width, height, xOffset, yOffset, boost;
  // Rows from the top separated by '/', cells by blanks: '.' no element, 'x' an element of weight 0 (the
  // morphological shapes), else the weight.
  const char* grid;
};

// clang-format off
constexpr GridSpec kBuiltins[] = {
  {"Circle 3x3", 3, 3, 1, 1, 0, "x x x / x x x / x x x"},
  {"Circle 5x5", 5, 5, 2, 2, 0, ". x x x . / x x x x x / x x x x x / x x x x x / . x x x ."},
  {"Circle 7x7", 7, 7, 3, 3, 0,
   ". . x x x . . / . x x x x x . / x x x x x x x / x x x x x x x / x x x x x x x / . x x x x x . / . . x x x . ."},
  {"Circle 11x11", 11, 11, 5, 5, 0,
   ". . . x x x x x . . . / . . x x x x x x x . . / . x x x x x x x x x . / x x x x x x x x x x x / "
   "x x x x x x x x x x x / x x x x x x x x x x x / x x x x x x x x x x x / x x x x x x x x x x x / "
   ". x x x x x x x x x . / . . x x x x x x x . . / . . . x x x x x . . ."},
  {"Colomn 1x3", 1, 3, 0, 1, 0, "x / x / x"},
  {"Cross 3x3", 3, 3, 1, 1, 0, ". x . / x x x / . x ."},
  {"hipass 3x3", 3, 3, 1, 1, 0, "-1 -1 -1 / -1 9 -1 / -1 -1 -1"},
  {"hipass 5x5", 5, 5, 2, 2, 0,
   ". -1 -1 -1 . / -1 -1 -1 -1 -1 / -1 -1 21 -1 -1 / -1 -1 -1 -1 -1 / . -1 -1 -1 ."},
  {"hipass 7x7", 7, 7, 3, 3, 0,
   ". . -1 -1 -1 . . / . -1 -1 -1 -1 -1 . / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 37 -1 -1 -1 / "
   "-1 -1 -1 -1 -1 -1 -1 / . -1 -1 -1 -1 -1 . / . . -1 -1 -1 . ."},
  {"higauss 5x5", 5, 5, 2, 2, 0, ". -1 -1 -1 . / -1 . 2 . -1 / -1 2 5 2 -1 / -1 . 2 . -1 / . -1 -1 -1 ."},
  {"higauss 7x7", 7, 7, 3, 3, 0,
   ". . -1 -1 -1 . . / . -1 -1 . -1 -1 . / -1 -1 2 4 2 -1 -1 / -1 . 4 10 4 . -1 / -1 -1 2 4 2 -1 -1 / "
   ". -1 -1 . -1 -1 . / . . -1 -1 -1 . ."},
  {"higauss 9x9", 9, 9, 4, 4, 0,
   "-1 . -1 -3 -4 -3 -1 . -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 -7 -5 3 7 3 -5 -7 -1 / "
   "-3 -8 3 19 27 19 3 -8 -3 / -4 -7 7 27 42 27 7 -7 -4 / -3 -8 3 19 27 19 3 -8 -3 / "
   "-1 -7 -5 3 7 3 -5 -7 -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 . -1 -3 -4 -3 -1 . -1"},
  {"horzedge 3x3", 3, 3, 1, 1, 0, "-1 -2 -1 / . . . / 1 2 1"},
  {"horzedge 5x5", 5, 5, 2, 2, 0, "-1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 / . . . . . / 1 1 1 1 1 / 1 1 1 1 1"},
  {"horzedge 7x7", 7, 7, 3, 3, 0,
   "-1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / . . . . . . . / "
   "1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / 1 1 1 1 1 1 1"},
  {"laplace 3x3", 3, 3, 1, 1, 0, "-1 -1 -1 / -1 8 -1 / -1 -1 -1"},
  {"laplace 5x5", 5, 5, 2, 2, 0, ". -1 -1 -1 . / -1 . 1 . -1 / -1 1 8 1 -1 / -1 . 1 . -1 / . -1 -1 -1 ."},
  {"laplace 7x7", 7, 7, 3, 3, 0,
   "-1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 48 -1 -1 -1 / "
   "-1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1"},
  {"lopass 3x3", 3, 3, 1, 1, 0, "1 1 1 / 1 . 1 / 1 1 1"},
  {"lopass 5x5", 5, 5, 2, 2, 0, "1 1 1 1 1 / 1 1 1 1 1 / 1 1 1 1 1 / 1 1 1 1 1 / 1 1 1 1 1"},
  {"lopass 7x7", 7, 7, 3, 3, 0,
   "1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / 1 1 1 1 1 1 1 / "
   "1 1 1 1 1 1 1"},
  {"Ring 3x3", 3, 3, 1, 1, 0, "x x x / x . x / x x x"},
  {"Ring 5x5", 5, 5, 2, 2, 0, ". x x x . / x x . x x / x . . . x / x x . x x / . x x x ."},
  {"Ring 7x7", 7, 7, 3, 3, 0,
   ". . x x x . . / . x x x x x . / x x . . . x x / x x . . . x x / x x . . . x x / . x x x x x . / . . x x x . ."},
  {"Row 3x1", 3, 1, 1, 0, 0, "x x x"},
  {"Row 5x1", 5, 1, 2, 0, 0, "x x x x x"},
  {"Row 7x1", 7, 1, 3, 0, 0, "x x x x x x x"},
  {"sculpt ", 3, 3, 1, 1, 128, "-1 . . / . . . / . . 1"},
  {"Square 2x2", 2, 2, 0, 0, 0, "x x / x x"},
  {"Square 3x3", 3, 3, 1, 1, 0, "x x x / x x x / x x x"},
  {"Square 5x5", 5, 5, 2, 2, 0, "x x x x x / x x x x x / x x x x x / x x x x x / x x x x x"},
  {"Square 7x7", 7, 7, 3, 3, 0,
   "x x x x x x x / x x x x x x x / x x x x x x x / x x x x x x x / x x x x x x x / x x x x x x x / "
   "x x x x x x x"},
  {"tophat 3x3", 3, 3, 1, 1, 0, "-1 -1 -1 / -1 8 -1 / -1 -1 -1"},
  {"tophat 5x5", 5, 5, 2, 2, 0, ". -1 -1 -1 . / -1 -1 3 -1 -1 / -1 3 4 3 -1 / -1 -1 3 -1 -1 / . -1 -1 -1 ."},
  {"tophat 7x7", 7, 7, 3, 3, 0,
   ". . -1 -1 -1 . . / . -1 -1 -1 -1 -1 . / -1 -1 3 3 3 -1 -1 / -1 -1 3 4 3 -1 -1 / -1 -1 3 3 3 -1 -1 / "
   ". -1 -1 -1 -1 -1 . / . . -1 -1 -1 . ."},
  {"unsharp 3x3", 3, 3, 1, 1, 0, "-1 -1 -1 / -1 17 -1 / -1 -1 -1"},
  {"unsharp 5x5", 5, 5, 2, 2, 0,
   "-1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 / -1 -1 49 -1 -1 / -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1"},
  {"unsharp 7x7", 7, 7, 3, 3, 0,
   "-1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 97 -1 -1 -1 / "
   "-1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 -1 -1"},
  {"variance 3x3", 3, 3, 1, 1, 0, "1 1 1 / 1 . 1 / 1 1 1"},
  {"vertedge 3x3", 3, 3, 1, 1, 0, "-1 . 1 / -2 . 2 / -1 . 1"},
  {"vertedge 5x5", 5, 5, 2, 2, 0,
   "-1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1"},
  {"vertedge 7x7", 7, 7, 3, 3, 0,
   "-1 -1 -1 . 1 1 1 / -1 -1 -1 . 1 1 1 / -1 -1 -1 . 1 1 1 / -1 -1 -1 . 1 1 1 / -1 -1 -1 . 1 1 1 / "
   "-1 -1 -1 . 1 1 1 / -1 -1 -1 . 1 1 1"},
  {"well 3x3", 3, 3, 1, 1, 0, "1 1 1 / 1 -8 1 / 1 1 1"},
  {"well 5x5", 5, 5, 2, 2, 0, ". 1 1 1 . / 1 1 -3 1 1 / 1 -3 -4 -3 1 / 1 1 -3 1 1 / . 1 1 1 ."},
  {"well 7x7", 7, 7, 3, 3, 0,
   ". . 1 1 1 . . / . 1 1 1 1 1 . / 1 1 -3 -3 -3 1 1 / 1 1 -3 -4 -3 1 1 / 1 1 -3 -3 -3 1 1 / "
   ". 1 1 1 1 1 . / . . 1 1 1 . ."},
  // The Gauss records have no index.
  {"gauss 3x3", 3, 3, 1, 1, 0, "1 2 1 / 2 4 2 / 1 2 1"},
  {"gauss 5x5", 5, 5, 2, 2, 0, "1 1 2 1 1 / 1 2 4 2 1 / 2 4 8 4 2 / 1 2 4 2 1 / 1 1 2 1 1"},
  {"gauss 7x7", 7, 7, 3, 3, 0,
   "1 1 2 2 2 1 1 / 1 2 2 4 2 2 1 / 2 2 4 8 4 2 2 / 2 4 8 16 8 4 2 / 2 2 4 8 4 2 2 / 1 2 2 4 2 2 1 / "
   "1 1 2 2 2 1 1"},
};
// clang-format on
constexpr int kAllBuiltins = static_cast<int>(sizeof kBuiltins / sizeof kBuiltins[0]);
// The lookups rely on this layout: the indexed kernels fill the first places and the three Gauss
// records come last. A new indexed kernel has to go in before the Gauss entries, with
// kBuiltinKernelCount raised to match.
static_assert(kAllBuiltins == kBuiltinKernelCount + 3);

// Splits the grid at blanks, so a '/' needs a blank on both sides to be skipped as a separator.
// Both vectors get one entry per cell, absent cells included, which keeps a cell's position in the
// list equal to its place in the grid. A cell that is neither '.', 'x' nor a number makes
// std::stoi throw.
KERNAL FromSpec(const GridSpec& g) {
  std::vector<int32_t> cells;
  std::vector<bool> present;
  std::istringstream in(g.grid);
  std::string cell;
  while (in >> cell) {
    if (cell == "/") continue;
    present.push_back(cell != ".");
    cells.push_back(cell == "." || cell == "x" ? 0 : std::stoi(cell));
  }
  return KernelFromGrid(Utf8ToW(g.name), g.width, g.height, g.xOffset, g.yOffset, g.boost, cells, present);
}

// A function-local static is built by the first caller, and concurrent first calls wait for it.
// The list is not changed afterwards, so pointers to its elements stay good until the program
// ends.
const std::vector<KERNAL>& Builtins() {
  static const std::vector<KERNAL> all = [] {
    std::vector<KERNAL> v;
    v.reserve(kAllBuiltins);
    for (const GridSpec& g : kBuiltins) v.push_back(FromSpec(g));
    return v;
  }();
  return all;
}

// Little-endian reads that never leave the bytes.
bool ReadI32(const uint8_t* bytes, size_t size, size_t& at, int32_t& v) {
  // The first test has to come before the subtraction: with `at` beyond `size`, the unsigned
  // difference would wrap to a huge number and pass.
  if (at > size || size - at < 4) return false;
  uint32_t u = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
  // Copies the bit pattern, so FF FF FF FF becomes -1. `at` advances only on success, so a failed
  // read leaves the position alone.
  std::memcpy(&v, &u, 4);
  at += 4;
  return true;
}

// The inverse of ReadI32: the shifts emit the low byte first whatever the byte order of the
// machine, so -1 gives four FF bytes and 128 gives 80 00 00 00.
void PutI32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

// The order of the tests matters: once the sides are known to lie in 1..64, width × height is at
// most 4096 and cannot overflow in the tests that follow.
bool KernelIsValid(const KERNAL& k) {
  if (k.width < 1 || k.height < 1 || k.width > kKernelMaxSide || k.height > kKernelMaxSide) return false;
  if (k.xOffset < 0 || k.xOffset >= k.width || k.yOffset < 0 || k.yOffset >= k.height) return false;
  if (k.count < 0 || k.count > k.width * k.height) return false;
  if (k.points.size() != static_cast<size_t>(k.count) || k.weights.size() != static_cast<size_t>(k.count)) return false;
  // The box follows from the anchor. A 2 × 2 grid anchored at its top-left cell (0, 0) allows dx
  // 0..1 and dy -1..0; a 3 × 3 grid anchored at its centre allows -1..1 for both.
  for (const KernelPoint& p : k.points)
    if (p.dx < -k.xOffset || p.dx > k.width - 1 - k.xOffset || p.dy < k.yOffset - k.height + 1 || p.dy > k.yOffset)
      return false;
  // 255 × the sum of the weights' sizes stays inside 32 bits, so no sum of the convolution can wrap.
  int64_t total = 0;
  // Widening before the negation matters: the smallest int32_t has no positive counterpart in 32
  // bits.
  for (int32_t w : k.weights) total += w < 0 ? -int64_t{w} : int64_t{w};
  // At the limit, 255 × 8,388,608 = 2,139,095,040, just under the signed 32-bit maximum of
  // 2,147,483,647.
  return total <= kKernelMaxWeightSum;
}

// Performs no validity check; callers that take grids from elsewhere can pass the result to
// KernelIsValid. Points and weights are appended together, so the same index in both describes one
// element.
KERNAL KernelFromGrid(WStringView name, int width, int height, int xOffset, int yOffset, int boost,
                      const std::vector<int32_t>& cells, const std::vector<bool>& present) {
  KERNAL k;
  k.width = width;
  k.height = height;
  k.xOffset = xOffset;
  k.yOffset = yOffset;
  k.boost = boost;
  k.name = WString(name);
  // Lists of different lengths are read only as far as the shorter one. The width test in the loop
  // keeps the division and remainder below from dividing by zero.
  const size_t n = std::min(cells.size(), present.size());
  for (size_t j = 0; j < n && width > 0; ++j) {
    if (!present[j]) continue;
    const int col = static_cast<int>(j % static_cast<size_t>(width));
    const int row = static_cast<int>(j / static_cast<size_t>(width));
    // Rows count downwards while dy counts upwards, hence the reversed subtraction. In a 3 × 3
    // grid anchored at (1, 1), cell 0 becomes (-1, 1) and cell 5, in column 2 of row 1, becomes
    // (1, 0).
    k.points.push_back({col - xOffset, yOffset - row});
    k.weights.push_back(cells[j]);
  }
  k.count = static_cast<int32_t>(k.points.size());
  return k;
}

// The range stops short of the Gauss records, although they sit in the same list. The caller gets
// a pointer into the shared list and must not free it.
const KERNAL* BuiltinKernel(int index) {
  if (index < 0 || index >= kBuiltinKernelCount) return nullptr;
  return &Builtins()[static_cast<size_t>(index)];
}

// Compares whole names exactly, so case and blanks count: "sculpt " is found only with its
// trailing blank.
const KERNAL* BuiltinKernelNamed(WStringView name) {
  for (const KERNAL& k : Builtins())
    if (k.name == name) return &k;
  return nullptr;
}

// The Gauss records follow the indexed ones, so choice 1 reads position 45 + 1 = 46, "gauss 5x5".
const KERNAL* GaussKernel(int sizeChoice) {
  if (sizeChoice < 0 || sizeChoice > 2) return nullptr;
  return &Builtins()[static_cast<size_t>(kBuiltinKernelCount + sizeChoice)];
}

// Works on a local position and a local record, and commits both only at the end, so a failure at
// any step leaves `offset` and `out` untouched.
bool ReadKernelRecord(const uint8_t* bytes, size_t size, size_t& offset, bool wideNames, KERNAL& out) {
  size_t at = offset;
  KERNAL k;
  int32_t nameLength = 0;
  if (!ReadI32(bytes, size, at, k.width) || !ReadI32(bytes, size, at, k.height) ||
      !ReadI32(bytes, size, at, k.xOffset) || !ReadI32(bytes, size, at, k.yOffset) ||
      !ReadI32(bytes, size, at, k.count) || !ReadI32(bytes, size, at, k.boost))
    return false;
  // The count is checked against the grid before anything is allocated for it.
  if (k.count < 0 || k.width < 1 || k.height < 1 || k.width > kKernelMaxSide || k.height > kKernelMaxSide ||
      k.count > k.width * k.height)
    return false;
  const size_t c = static_cast<size_t>(k.count);
  // The successful reads so far guarantee at <= size, so the subtraction cannot wrap. With room
  // for all points proven here, the reads in the loop cannot fail and their results need no test.
  if (size - at < 8 * c) return false;
  k.points.resize(c);
  for (KernelPoint& p : k.points) {
    ReadI32(bytes, size, at, p.dx);
    ReadI32(bytes, size, at, p.dy);
  }
  if (!ReadI32(bytes, size, at, nameLength) || nameLength < 0) return false;
  // The length counts characters, not bytes: a wide name of length 2 takes 4 bytes. It is compared
  // with the bytes left before the name is allocated.
  const size_t nameBytes = static_cast<size_t>(nameLength) * (wideNames ? 2u : 1u);
  if (size - at < nameBytes) return false;
  if (wideNames) {
    k.name.resize(static_cast<size_t>(nameLength));
    for (size_t i = 0; i < k.name.size(); ++i)
      k.name[i] = static_cast<char16_t>(bytes[at + 2 * i] | (bytes[at + 2 * i + 1] << 8));
  } else {
    // The older form read names into a buffer of 256 bytes: longer ones are cut there.
    const size_t kept = std::min<size_t>(nameBytes, 255);
    k.name = NarrowToW(std::string_view(reinterpret_cast<const char*>(bytes + at), kept));
  }
  // Skips the full stored length even when the name was cut, since the weights start after all of
  // its bytes.
  at += nameBytes;
  // The name ends at its first NUL, as the record's null-terminated string would.
  if (const size_t nul = k.name.find(u'\0'); nul != WString::npos) k.name.resize(nul);
  if (size - at < 4 * c) return false;
  k.weights.resize(c);
  for (int32_t& w : k.weights) ReadI32(bytes, size, at, w);
  // Comes last because the check needs the points and the weights together.
  if (!KernelIsValid(k)) return false;
  out = std::move(k);
  offset = at;
  return true;
}

// The first value is either the marker or, in the older form, the record count itself.
std::vector<KERNAL> ReadKernelFile(const uint8_t* bytes, size_t size) {
  std::vector<KERNAL> out;
  size_t at = 0;
  int32_t first = 0;
  if (!ReadI32(bytes, size, at, first)) return out;
  const bool wide = first == -1;
  int32_t n = first;
  if (wide && !ReadI32(bytes, size, at, n)) return out;
  // A negative count runs no pass. The count is not used to reserve memory, so an exaggerated one
  // costs nothing: the loop ends when a record cannot be read.
  for (int32_t i = 0; i < n; ++i) {
    KERNAL k;
    // Records vary in length, so after a damaged one there is no known place where the next would
    // start.
    if (!ReadKernelRecord(bytes, size, at, wide, k)) break;
    out.push_back(std::move(k));
  }
  return out;
}

// Writes kernels without checking them. ReadKernelFile stops at the first one KernelIsValid
// rejects, so one invalid kernel also hides those after it.
std::vector<uint8_t> WriteKernelFile(const std::vector<KERNAL>& kernels) {
  std::vector<uint8_t> out;
  PutI32(out, -1);
  PutI32(out, static_cast<int32_t>(kernels.size()));
  for (const KERNAL& k : kernels) {
    // Takes the smallest of the count and the two list lengths, so the written count matches the
    // points and weights that follow and no list is read past its end.
    const size_t c = std::min({static_cast<size_t>(std::max(k.count, 0)), k.points.size(), k.weights.size()});
    for (int32_t v : {k.width, k.height, k.xOffset, k.yOffset, static_cast<int32_t>(c), k.boost}) PutI32(out, v);
    for (size_t i = 0; i < c; ++i) {
      PutI32(out, k.points[i].dx);
      PutI32(out, k.points[i].dy);
    }
    // Stores the number of UTF-16 units, which the reader doubles to get bytes. A one-element
    // kernel named "ab" takes 24 + 8 + 4 + 4 + 4 = 44 bytes.
    PutI32(out, static_cast<int32_t>(k.name.size()));
    for (char16_t ch : k.name) {
      out.push_back(static_cast<uint8_t>(ch & 0xFF));
      out.push_back(static_cast<uint8_t>(ch >> 8));
    }
    for (size_t i = 0; i < c; ++i) PutI32(out, k.weights[i]);
  }
  return out;
}
