/*
 * Computes MD5 digests, in one call or piece by piece. MD5Init sets the starting state, MD5Update
 * feeds each full 64-byte block to Transform and keeps the remainder in the context, and MD5Final
 * pads and writes the digest. The byte count in the context also tells how full the buffer is, so
 * the two must stay in step.
 */
#include "base/md5.h"

#include <algorithm>
#include <cstring>

namespace brivo {

namespace {

constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                               14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                               4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// n must be 1 to 31, because shifting a 32-bit value by 32 is undefined; the shifts in the table
// run from 4 to 23.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The 64-byte block transform.
void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Assembles little-endian words whatever the host's byte order. The top byte is widened to
  // unsigned first, as shifting it by 24 as an int could reach the sign bit.
  for (int i = 0; i < 16; ++i)
    m[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
           (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // Keeps the old d, which the next line overwrites and which becomes the new a.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kMd5Sine[i] + m[g], kMd5Shift[i]);
    a = t;
  }
  // Adding to the old state, not replacing it, chains each block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// 32-bit words to bytes, little-endian.
void CopyWordsLE(uint8_t* out, const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
}

}  // namespace

void MD5Init(MD5Context& ctx) {
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.bytes = 0;
  std::memset(ctx.buffer, 0, sizeof(ctx.buffer));
}

void MD5Update(MD5Context& ctx, const void* bytes, size_t length) {
  auto data = static_cast<const uint8_t*>(bytes);
  size_t have = static_cast<size_t>(ctx.bytes & 63);
  ctx.bytes += length;
  // Tops up a partly filled buffer first. With 60 bytes held and 10 arriving, 4 complete the block
  // and 6 are left for the code below.
  if (have != 0) {
    const size_t take = std::min(length, 64 - have);
    std::memcpy(ctx.buffer + have, data, take);
    data += take;
    length -= take;
    have += take;
    if (have < 64) return;
    Transform(ctx.state, ctx.buffer);
  }
  // Whole blocks are read straight from the caller's memory without passing through the buffer.
  for (; length >= 64; data += 64, length -= 64) Transform(ctx.state, data);
  if (length != 0) std::memcpy(ctx.buffer, data, length);
}

void MD5Final(MD5Context& ctx, uint8_t digest[16]) {
  // Taken before padding, because the MD5Update calls below add to ctx.bytes too.
  const uint64_t bits = ctx.bytes * 8;
  static const uint8_t kPad[64] = {0x80};
  const size_t have = static_cast<size_t>(ctx.bytes & 63);
  // Pads until 56 bytes of a block are filled, leaving 8 for the length. With 55 held it adds 1
  // byte; with 56 it adds 64, the most needed and the size of kPad.
  MD5Update(ctx, kPad, have < 56 ? 56 - have : 120 - have);
  uint8_t len[8];
  const uint32_t words[2] = {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
  CopyWordsLE(len, words, 2);
  // These 8 bytes complete the block, so the last Transform has run before the state is copied
  // out.
  MD5Update(ctx, len, 8);
  CopyWordsLE(digest, ctx.state, 4);
}

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data) {
  MD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, data.data(), data.size());
  std::array<uint8_t, 16> d;
  MD5Final(ctx, d.data());
  return d;
}

void Md5(const void* data, size_t length, uint8_t digest[16]) {
  const auto d = Md5(data, length);
  std::memcpy(digest, d.data(), d.size());
}

}  // namespace brivo
