/*
 * Checks the digest against the RFC 1321 test strings in two ways. Each message goes through the
 * one-shot call, then through a context fed in two parts. Both paths must give the same lowercase
 * hex text, so a fault in carrying bytes between updates shows up apart from one in the digest
 * itself.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brivo {
namespace {

std::span<const uint8_t> Text(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string Hex(const std::array<uint8_t, 16>& d) {
  std::string s;
  // Two hex digits and the terminator that snprintf writes.
  char b[3];
  for (uint8_t x : d) {
    std::snprintf(b, sizeof(b), "%02x", x);
    s += b;
  }
  return s;
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Md5(Text(c.message))), c.digest) << c.message;
    // Fed in pieces that straddle the 64-byte blocks.
    for (size_t cut : {1u, 7u, 55u, 63u, 64u}) {
      // The empty message skips all cuts; only the 80-byte one reaches 63 and 64. Cut 1 of "a"
      // leaves an empty second update.
      if (cut > c.message.size()) continue;
      MD5Context ctx;
      MD5Init(ctx);
      MD5Update(ctx, Text(c.message).data(), cut);
      MD5Update(ctx, Text(c.message).data() + cut, c.message.size() - cut);
      std::array<uint8_t, 16> d;
      MD5Final(ctx, d.data());
      EXPECT_EQ(Hex(d), c.digest) << c.message << " cut " << cut;
    }
  }
}

}  // namespace
}  // namespace brivo
