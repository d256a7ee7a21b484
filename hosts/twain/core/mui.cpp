/*
 * Translates English texts through one process-wide map that holds, under each id, the English
 * text and its translation. MuiInit fills it in two passes: the EN table creates the entries, then
 * the language's table adds translations to ids already there. Lookups go by English text in id
 * order, for a window's own text or for a string about to be shown. MuiMessageBox chains the
 * steps: translate the text, fill its places, translate the caption, show the box. Translating a
 * window does not load the tables, so MuiInit or MuiString has to run before it.
 */
#include "core/mui.h"

#include <cstdio>
#include <map>
#include <vector>

#include "core/ds_ops.h"
#include "core/mini_xml.h"

namespace brivo::twain {

namespace {

struct Entry {
  std::u16string english;
  // Empty when the language gives no text for this id; lookups then keep the English.
  std::u16string translated;
};

// The process's map; built by the first MuiInit on the windows' thread.
struct MuiState {
  // The order by id matters when two ids share an English text: a lookup stops at the smallest id
  // that matches.
  std::map<std::string, Entry> map;
  bool translated = false;
  bool initialised = false;
};
MuiState& State() {
  static MuiState s;
  return s;
}

struct LangCode {
  uint16_t id;
  const char* code;
};
// Whole identifiers first, then primary languages; English (9) has no table.
constexpr LangCode kWhole[] = {{2052, "HANS"}, {4100, "HANS"}, {3076, "HANT"}, {5124, "HANT"}, {1028, "HANT"}};
constexpr LangCode kPrimary[] = {
    {1, "AR"},  {2, "BG"},  {3, "CA"},  {5, "CS"},  {6, "DA"},  {7, "DE"},  {8, "EL"},  {10, "ES"}, {11, "FI"},
    {12, "FR"}, {13, "HE"}, {14, "HU"}, {15, "IS"}, {16, "IT"}, {17, "JA"}, {18, "KO"}, {19, "NL"}, {532, "NN"},
    {20, "NO"}, {21, "PL"}, {22, "PT"}, {24, "RO"}, {25, "RU"}, {26, "HR"}, {27, "SK"}, {28, "SQ"}, {29, "SV"},
    {30, "TH"}, {31, "TR"}, {33, "ID"}, {34, "UK"}, {35, "BE"}, {36, "SL"}, {37, "ET"}, {38, "LV"}, {39, "LT"},
    {41, "FA"}, {42, "VI"}, {43, "HY"}, {44, "AZ"}, {47, "MK"}, {54, "AF"}, {55, "KA"}, {57, "HI"}, {62, "MS"},
    {63, "KK"}, {67, "UZ"}, {68, "TT"}, {69, "BN"}, {71, "GU"}, {78, "MR"}, {80, "MN"}, {91, "SI"}, {97, "NE"},
    {99, "PS"}};
static_assert(std::size(kWhole) + std::size(kPrimary) == 60);

// In the reference pass a known id is skipped, so its first usable occurrence wins; in the
// language pass an unknown id is skipped, so a translation never exists without its English text.
// A missing or empty val leaves the map as it was.
void AddEntry(const XmlNode& node, bool reference) {
  const std::string* id = node.Attribute("id");
  if (!id) return;
  MuiState& s = State();
  auto it = s.map.find(*id);
  if (reference ? it != s.map.end() : it == s.map.end()) return;
  const std::string* val = node.Attribute("val");
  if (!val || val->empty()) return;
  std::u16string text = Utf16(*val);
  MuiUnescape(text);
  if (reference)
    s.map.emplace(*id, Entry{std::move(text), {}});
  else
    it->second.translated = std::move(text);
}

// The sequence must not be empty, or the position would stop advancing. Near the end, compare sees
// only the shorter tail, which cannot match.
void ReplaceAll(std::u16string& text, std::u16string_view from, char16_t to) {
  // One pass: a text of many escapes takes linear time.
  std::u16string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, from.size(), from) == 0) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

}  // namespace

// The whole identifier is tried first because its low ten bits lose the script: 2052 and 1028 both
// reduce to 4. 1031 is in no whole row and reduces to 7, "DE".
const char* MuiLanguageCode(uint16_t langId) {
  for (const LangCode& c : kWhole)
    if (c.id == langId) return c.code;
  for (const LangCode& c : kPrimary)
    if (c.id == (langId & 0x3FF)) return c.code;
  return nullptr;
}

void MuiInit(uint16_t langId) {
  MuiState& s = State();
  if (s.initialised) return;
  // Set before loading, so a missing table is not searched for again and a later call with another
  // language changes nothing.
  s.initialised = true;
  if (langId == 0) langId = Ops().UserUiLanguage();
  // The English pass must come first: the second pass only fills entries that exist.
  MuiLoadResource("EN", true);
  if (const char* code = MuiLanguageCode(langId)) s.translated = MuiLoadResource(code, false);
}

bool MuiLoadResource(const char* code, bool reference) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!Ops().FindMuiResource(code, &data, &size) || !data || size == 0) return false;
  return MuiParseXml(data, size, reference);
}

bool MuiParseXml(const uint8_t* data, size_t size, bool reference) {
  // Keeps the tree alive for the loop below; mui points into it.
  const auto doc = ParseXml(data, size);
  const XmlNode* mui = doc ? doc->Find("mui") : nullptr;
  if (!mui) return false;
  for (const auto& child : mui->children) AddEntry(*child, reference);
  return true;
}

void MuiUnescape(std::u16string& text) {
  ReplaceAll(text, u"\\r", u'\r');
  ReplaceAll(text, u"\\n", u'\n');
  ReplaceAll(text, u"\\t", u'\t');
}

void MuiTranslateWindow(void* window) {
  const MuiState& s = State();
  if (s.map.empty()) return;
  // The text at any length: asked again with the size it reports.
  std::u16string text(256, u'\0');
  for (;;) {
    const size_t n = Ops().GetText(window, text.data(), text.size());
    // A result that exactly fills the buffer may have been cut, so only one with room to spare is
    // accepted. Otherwise the buffer grows to 1024, 4096 and so on.
    if (n + 1 < text.size()) {
      text.resize(n);
      break;
    }
    text.resize(text.size() * 4);
  }
  if (text.empty()) return;
  for (const auto& [id, e] : s.map) {
    // An exact match ends the search even without a translation, so a later id with the same
    // English text is not consulted.
    if (text == e.english) {
      if (!e.translated.empty()) Ops().SetText(window, e.translated.c_str());
      return;
    }
    // A label may carry a colon that the table lacks: "Exposure:" matches "Exposure" and gets the
    // colon back after the translation.
    if (!e.translated.empty() && text.size() == e.english.size() + 1 && text.back() == u':' &&
        text.compare(0, e.english.size(), e.english) == 0) {
      Ops().SetText(window, (e.translated + u":").c_str());
      return;
    }
  }
}

bool MuiTranslateChildProc(void* window, intptr_t) {
  MuiTranslateWindow(window);
  return true;
}

std::u16string MuiString(uint16_t langId, std::u16string_view text) {
  MuiInit(langId);
  const MuiState& s = State();
  if (s.translated)
    for (const auto& [id, e] : s.map)
      if (e.english == text) {
        if (!e.translated.empty()) return e.translated;
        break;
      }
  return std::u16string(text);
}

bool MuiHasTable() { return !State().map.empty(); }

// Arguments are appended to the output and not scanned again, so a percent sign inside one stays
// as it is. Numbered places do not advance the count that the printf-like ones use.
std::u16string MuiFill(std::u16string_view text, std::initializer_list<std::u16string_view> args) {
  const std::vector<std::u16string_view> a(args);
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char16_t c = text[i + 1];
    if (c == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // Tested before the conversions, so a digit from 1 to 9 right after the percent sign is an
    // argument number, not a width.
    if (c >= u'1' && c <= u'9') {
      const size_t n = static_cast<size_t>(c - u'1');
      if (n < a.size()) out += a[n];
      ++i;
      continue;
    }
    // A printf-like conversion: flags, width, precision, length, then its letter.
    size_t j = i + 1;
    // A space counts as a flag, as in printf: "50% done" would take an argument at "% d", so a
    // literal sign there is written "%%".
    while (j < text.size() && std::u16string_view(u"-+ #0123456789.hlLqjzt").find(text[j]) != std::u16string_view::npos)
      ++j;
    if (j < text.size() && std::u16string_view(u"diouxXeEfFgGaAcsSp").find(text[j]) != std::u16string_view::npos) {
      if (next < a.size()) out += a[next];
      // Advances even when the arguments have run out; the place then becomes empty.
      ++next;
      i = j;
      continue;
    }
    out += text[i];  // a lone percent sign stays
  }
  return out;
}

std::u16string MuiDecimal(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return Utf16(buffer);
}

std::u16string MuiInteger(long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", value);
  return Utf16(buffer);
}

int MuiMessageBox(uint16_t langId, void* owner, std::u16string_view text, const char16_t* caption, uint32_t type,
                  std::initializer_list<std::u16string_view> args) {
  // Translation comes before filling, because the map knows the text only with its places still
  // open.
  const std::u16string body = MuiFill(MuiString(langId, text), args);
  const std::u16string title = MuiString(langId, caption ? std::u16string_view(caption) : std::u16string_view(u"Error"));
  return Ops().ShowBox(owner, body.c_str(), title.c_str(), type);
}

// Each sequence is checked for length, shortest form, range and surrogates. A bad one yields a
// single U+FFFD for the lead byte and the continuation bytes read with it: E2 82 41 becomes U+FFFD
// and "A".
std::u16string Utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 || (b & 0xF0) == 0xE0 || (b & 0xF8) == 0xF0) {
      const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      uint32_t v = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      size_t k = 1;
      for (; k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; ++k)
        v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      const uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (k == len && v >= least && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        n = len;
      } else {
        n = k;
      }
    }
    i += n;
    if (cp >= 0x10000) {
      // Above U+FFFF the value is split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // giving D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // Joins a high surrogate with the low one after it and steps over both; a surrogate without
    // its partner becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

// Also clears the initialised flag, so the next MuiInit loads again.
void MuiResetForTest() { State() = MuiState{}; }

}  // namespace brivo::twain
