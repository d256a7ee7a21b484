/*
 * Converts text between a code page and UTF-16 by way of iconv. Both public conversions treat
 * UTF-16 as little-endian byte pairs and share one loop, which puts a replacement where a sequence
 * fails. A call that names no code page takes the process-wide default, which a mutex guards.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;  // guards g_codePage
std::string g_codePage = "CP1252";

// Converts one character at a time where a sequence fails, so that a bad byte costs one character.
std::string convert(std::string_view in, const char* from, const char* to, std::string_view bad, size_t unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.reserve(in.size() * 2 + 8);
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    // iconv advances src, left and dst as it goes, so output written before an error is kept by
    // the append below, and E2BIG merely goes round again with the buffer emptied.
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one input unit and put the replacement.
      out.append(bad);
      const size_t skip = std::min(unit, left);
      src += skip;
      left -= skip;
      // Returns the descriptor to its initial state, so that the failed sequence does not affect
      // the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

const std::string& LegacyCodePage() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_codePage;
}

void SetLegacyCodePage(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_codePage = name.empty() ? "CP1252" : name;
}

WString NarrowToW(std::string_view bytes, const char* codePage) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const std::string cp = codePage ? codePage : LegacyCodePage();
  static const char replacement[] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
  // Naming the byte order keeps iconv from writing a byte order mark. The CP1252 byte 0x80 comes
  // back as AC 20, joined below to 0x20AC.
  const std::string raw = convert(bytes, cp.c_str(), "UTF-16LE", std::string_view(replacement, 2), 1);
  WString out(raw.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) | (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
  return out;
}

std::string WToNarrow(WStringView text, const char* codePage) {
  std::string le(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    le[2 * i] = static_cast<char>(text[i] & 0xFF);
    le[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  const std::string cp = codePage ? codePage : LegacyCodePage();
  // The skip unit is two bytes here, so a failure keeps the remaining pairs aligned.
  return convert(le, "UTF-16LE", cp.c_str(), "?", 2);
}
