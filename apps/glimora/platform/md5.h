// The RFC 1321 message digest in a caller-owned context: initialise, add bytes any number of times, then
// write the 16-byte digest (which clears the context).
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5_CTX {
  uint32_t state[4];
  uint64_t bits;
  uint8_t buffer[64];
};

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const void* data, size_t length);
void MD5Final(uint8_t digest[16], MD5_CTX* ctx);
// The digest of one block of bytes.
void MD5Digest(const void* data, size_t length, uint8_t digest[16]);
