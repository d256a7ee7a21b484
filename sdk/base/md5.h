// The RFC 1321 message digest, for the digests of firmware images and of the application's own files: a
// context fed any number of times, then the 16-byte digest.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brivo {

struct MD5Context {
  uint32_t state[4];
  uint64_t bytes;  // message length so far
  uint8_t buffer[64];
};
void MD5Init(MD5Context& ctx);
void MD5Update(MD5Context& ctx, const void* data, size_t length);
// Standard padding and length, then the digest (state words little-endian).
void MD5Final(MD5Context& ctx, uint8_t digest[16]);
std::array<uint8_t, 16> Md5(std::span<const uint8_t> data);
inline std::array<uint8_t, 16> Md5(const void* data, size_t length) {
  return Md5(std::span<const uint8_t>(static_cast<const uint8_t*>(data), length));
}

// The digest of one block written to `digest` (which may lie in the caller's own buffer).
void Md5(const void* data, size_t length, uint8_t digest[16]);

}  // namespace brivo
