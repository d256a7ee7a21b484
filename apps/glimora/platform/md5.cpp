/*
 * Computes MD5 digests over data that arrives in pieces of any size. MD5Update passes full 64-byte
 * blocks to transform and keeps the remainder in the context's buffer, whose fill level is derived
 * from the bit count instead of being stored. MD5Final pads through the same path, writes the
 * digest and wipes the context, so MD5Init must run before the context is used again.
 */
#include "platform/md5.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                        14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must stay within 1 to 31, as a shift by 32 is undefined; the amounts in kS run from 4 to 23.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t{block[4 * i]} | (uint32_t{block[4 * i + 1]} << 8) | (uint32_t{block[4 * i + 2]} << 16) |
           (uint32_t{block[4 * i + 3]} << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // From here on the message words are read in another order for each group of 16 steps: step
      // 16 takes word 81 % 16 = 1, step 32 word 5, step 48 word 0.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kT[i] + m[g], kS[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD5Init(MD5_CTX* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->bits = 0;
  std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void MD5Update(MD5_CTX* ctx, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t have = static_cast<size_t>((ctx->bits >> 3) & 63);
  ctx->bits += static_cast<uint64_t>(length) << 3;
  if (have) {
    const size_t take = std::min(length, 64 - have);
    std::memcpy(ctx->buffer + have, p, take);
    have += take;
    p += take;
    length -= take;
    // Still no full block, so nothing is hashed yet; the bit count already includes the new bytes.
    if (have < 64) return;
    transform(ctx->state, ctx->buffer);
  }
  while (length >= 64) {
    transform(ctx->state, p);
    p += 64;
    length -= 64;
  }
  if (length) std::memcpy(ctx->buffer, p, length);
}

void MD5Final(uint8_t digest[16], MD5_CTX* ctx) {
  // Saved before padding, since MD5Update counts the padding in ctx->bits as well.
  const uint64_t bits = ctx->bits;
  static const uint8_t pad[64] = {0x80};
  const size_t have = static_cast<size_t>((bits >> 3) & 63);
  // Pads to 56 bytes modulo 64, leaving 8 for the length: 3 buffered bytes take 53 more, while 60
  // take 60 more and run into a second block. The longest padding, at 56 buffered bytes, is 64,
  // the size of pad.
  MD5Update(ctx, pad, have < 56 ? 56 - have : 120 - have);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  MD5Update(ctx, len, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(ctx->state[i] >> (8 * k));
  std::memset(ctx, 0, sizeof *ctx);
}

void MD5Digest(const void* data, size_t length, uint8_t digest[16]) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data, length);
  MD5Final(digest, &ctx);
}
