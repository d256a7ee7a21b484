/*
 * Reads, writes and sorts dye lists and computes the hue table. ReadDyeFile hands a file's bytes
 * to ParseDyeFile, which walks them with a Cursor; SaveDyeFile takes its bytes from WriteDyeFile.
 * Parser and writer must agree on the column order, emission before extraction, and on the
 * one-byte-per-character names, so a change to one needs the same change in the other. The hue
 * functions share only the colour layout with the rest.
 */
#include "compose/dyes.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <QFile>

#include "safefile/safefile.h"

namespace compose {

namespace {

// A fixed set that does not depend on the locale and, unlike std::isspace, accepts bytes above
// 0x7F as plain char.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A cursor over the text with the two reads of the format: a decimal number after any white space (as
// "%d" reads it) and the rest of a line.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : s_(text) {}
  void SkipSpace() {
    while (at_ < s_.size() && IsSpace(s_[at_])) ++at_;
  }
  void SkipBlanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  // On failure v keeps its value and the cursor stands after the white space, before any sign.
  // White space includes line ends, so the numbers of one dye may be spread over several lines.
  bool Number(int32_t& v) {
    SkipSpace();
    size_t i = at_;
    bool negative = false;
    if (i < s_.size() && (s_[i] == '-' || s_[i] == '+')) negative = s_[i++] == '-';
    if (i >= s_.size() || s_[i] < '0' || s_[i] > '9') return false;
    long long n = 0;
    // The cap keeps n from overflowing however many digits follow, yet lies beyond int32_t, so the
    // clamp still sees an excess: 99999999999 stays at 4294967296 and becomes 2147483647.
    for (; i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (s_[i] - '0'), 1LL << 32);
    n = negative ? -n : n;
    v = static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    at_ = i;
    return true;
  }
  // The line up to `limit` bytes without its end; the rest of a longer line is passed over.
  std::string_view Line(size_t limit) {
    size_t end = s_.find('\n', at_);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = s_.size();
    std::string_view line = s_.substr(at_, std::min(end - at_, limit));
    at_ = ended ? end + 1 : end;
    return line;
  }
  bool AtEnd() const { return at_ >= s_.size(); }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

WString Widen(std::string_view bytes) {
  WString out;
  out.reserve(bytes.size());
  // Without the unsigned step a signed char 0xC4 would widen to U+FFC4 and not U+00C4.
  for (char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// Undoes Widen for characters up to U+00FF; each UTF-16 unit beyond that is written as '?'.
std::string Narrow(WStringView text) {
  std::string out;
  for (char16_t c : text) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only a CR directly before LF is dropped; a lone CR stays part of its line.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// -1 lies outside too, so this test also catches the closing line.
bool InRange(int32_t wavelength) { return wavelength >= 300 && wavelength <= 800; }

}  // namespace

DyeFile ParseDyeFile(std::string_view raw, DyeReader reader) {
  // The cursor only views this string, so the header and names are copied out of it before it
  // goes.
  const std::string text = WithoutCarriageReturns(raw);
  Cursor in(text);
  DyeFile file;
  // The header as a 500-byte line buffer holds it: 499 bytes with the line end.
  const bool hadEnd = text.find('\n') != std::string::npos;
  std::string_view header = in.Line(498);
  file.header = std::string(header) + (hadEnd ? "\n" : "");
  while (!in.AtEnd()) {
    int32_t v[5];
    bool five = true;
    // After the first failed read the rest are skipped, and the break below keeps the unset
    // numbers from being used.
    for (int32_t& n : v) five = five && in.Number(n);
    if (!five) break;
    // The separator after the blue value, but never the line end: an empty name stays empty and does not
    // take the next line.
    in.SkipBlanks();
    const int32_t emission = v[0], extraction = v[1];
    const bool badColour = v[2] == -1 || v[3] == -1 || v[4] == -1;
    const bool stop = reader == DyeReader::kSelect ? emission == -1 || extraction == -1 || badColour
                                                   : !InRange(emission) || !InRange(extraction) || badColour;
    // Ends the whole list and does not skip just one line: good dyes after a damaged line are not
    // returned.
    if (stop) break;
    // The name as a 200-byte line buffer gives it: at most 198 bytes.
    const std::string_view name = in.Line(198);
    // Only the low byte counts: 256 becomes 0 and -2 becomes 254.
    const uint32_t colour = static_cast<uint32_t>(v[2] & 0xFF) | static_cast<uint32_t>(v[3] & 0xFF) << 8 |
                            static_cast<uint32_t>(v[4] & 0xFF) << 16;
    file.dyes.push_back({extraction, emission, colour, Widen(name)});
  }
  return file;
}

std::optional<DyeFile> ReadDyeFile(const WString& path, DyeReader reader) {
  QFile f(WToQt(path));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // A dye list is a few kilobytes; a file far larger is not one.
  const QByteArray bytes = f.read(4 << 20);
  return ParseDyeFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), reader);
}

std::string WriteDyeFile(std::string_view header, const std::vector<DyeEntry>& dyes) {
  std::string out(header);
  // Keeps the first dye from being joined to a header that came without a line end.
  if (!out.empty() && out.back() != '\n') out += '\n';
  char numbers[80];
  for (const DyeEntry& d : dyes) {
    // The longest result is two numbers of 11 characters, three of 3 and five tabs, 36 in all,
    // well within the buffer.
    std::snprintf(numbers, sizeof numbers, "%d\t%d\t%d\t%d\t%d\t", d.emissionWavelength, d.extractionWavelength,
                  static_cast<int>(d.colour & 0xFF), static_cast<int>(d.colour >> 8 & 0xFF),
                  static_cast<int>(d.colour >> 16 & 0xFF));
    out += numbers;
    out += Narrow(d.name);
    out += '\n';
  }
  out += "-1\t-1\t-1\t-1\t-1";
  return out;
}

bool SaveDyeFile(const WString& path, std::string_view header, const std::vector<DyeEntry>& dyes) {
  const std::string bytes = WriteDyeFile(header, dyes);
  return bool(safefile::WriteFile(WToUtf8(path), bytes));
}

// Entry k is the position in dyes of the k-th name. Names equal but for case keep their file order
// because the sort is stable.
std::vector<size_t> DyeNameOrder(const std::vector<DyeEntry>& dyes) {
  std::vector<size_t> order(dyes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareNoCase(dyes[a].name, dyes[b].name) < 0; });
  return order;
}

std::map<uint32_t, WString> DyeMapOf(const std::vector<DyeEntry>& dyes) {
  std::map<uint32_t, WString> map;
  for (const DyeEntry& d : dyes)
    if (!d.name.empty()) map.emplace(d.colour, d.name);
  return map;
}

const std::array<uint32_t, 360>& HueTable() {
  static const std::array<uint32_t, 360> table = [] {
    std::array<uint32_t, 360> t{};
    const float p = 0.0f, q = 1.0f;
    // One channel over the hue circle: it rises to 60 degrees, stays full to 180, falls to 240 and
    // is then zero. Exactly 360 is not wrapped but gives zero, just as 0 does.
    auto ramp = [&](float h) {
      if (h < 0.0f) h += 360.0f;
      if (h > 360.0f) h -= 360.0f;
      if (h < 60.0f) return p + (q - p) * h / 60.0f;
      if (h < 180.0f) return q;
      if (h < 240.0f) return p + (q - p) * (240.0f - h) / 60.0f;
      return p;
    };
    for (int i = 0; i < 360; ++i) {
      const float h = static_cast<float>(i);
      const auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f); };
      // Red runs 120 degrees ahead of green and blue 120 behind. The bytes are truncated, not
      // rounded: at hue 1 green is 255 / 60 = 4.25, stored as 4, giving 0x0004FF.
      t[i] = byte(ramp(h + 120.0f)) | byte(ramp(h)) << 8 | byte(ramp(h - 120.0f)) << 16;
    }
    return t;
  }();
  return table;
}

int NearestHueIndex(uint32_t colour) {
  const std::array<uint32_t, 360>& t = HueTable();
  int best = 0;
  double bestDistance = 1e300;
  for (int i = 0; i < 360; ++i) {
    double d = 0;
    for (int shift : {0, 8, 16}) {
      // The bytes are subtracted as doubles, since an unsigned difference would wrap below zero.
      const double diff = static_cast<double>(t[i] >> shift & 0xFF) - static_cast<double>(colour >> shift & 0xFF);
      d += diff * diff;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace compose
