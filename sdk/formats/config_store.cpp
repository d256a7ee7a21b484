/*
 * Keeps camera settings as named values, backed by an INI or JSON file, a compressed block in the
 * camera's EEPROM, or a registry key. For the first three, an in-memory tree holds every value as
 * text: a load replaces the tree, the typed reads and writes work on it, and Dump writes it out. A
 * registry store has no tree; its reads and writes go straight to the key, which is why the
 * methods test registry_ before on_. One mutex guards the tree and a second one keeps dumps from
 * overlapping.
 */
#include "formats/config_store.h"

#include <bzlib.h>

// Boost's node code, once inlined, trips GCC's flow-based null check; the
// pragma covers only these headers' lines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/algorithm/hex.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <sstream>
#include <utility>

#include "base/log.h"

namespace brivo {

namespace {

// A settings file is a few kilobytes; anything far larger is not ours.
constexpr size_t kMaxFileSize = 16u << 20;
// The JSON reader recurses per nesting level; deep input would exhaust the stack.
constexpr int kMaxJsonDepth = 64;

bool IsFileKind(char kind) { return kind == 'i' || kind == 'j'; }

// A file kind without a path has nowhere to go and stays off, while the EEPROM kind may omit its
// location, which then means address 0. During a firmware update no store is on.
bool HasTreeFor(const ConfigStoreParams& p) {
  if (p.firmwareUpdate) return false;
  return p.kind == 'e' || (IsFileKind(p.kind) && !p.location.empty());
}

template <typename T>
T Clamp(T v, T minimum, T maximum) {
  if (v < minimum) return minimum;
  if (v > maximum) return maximum;
  return v;
}

// Built by shifts, so the result does not depend on the host's byte order: the bytes 10 02 00 00
// (hex) give 0x210, which is 528.
uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Deepest bracket nesting outside strings.
bool JsonNestingWithin(std::string_view text, int limit) {
  // One pass without recursion, so the check itself cannot exhaust the stack. With limit 1 the
  // text [[1]] fails at the second bracket, while ["[["] passes because brackets inside a string
  // do not count.
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Parses text of the given kind into out; false with the reason otherwise.
bool ParseText(char kind, std::string_view text, boost::property_tree::ptree& out, std::string& error) {
  // Boost's parsers report bad input by throwing; everything is caught here so that callers see
  // only false and a reason.
  try {
    std::istringstream in{std::string(text)};
    if (kind == 'j') {
      // This must come before read_json, which would already have recursed by the time it could
      // fail.
      if (!JsonNestingWithin(text, kMaxJsonDepth)) {
        error = "nesting too deep";
        return false;
      }
      boost::property_tree::read_json(in, out);
      // A bare string or number at the top cannot hold our keys nor be written back.
      if (!out.data().empty()) {
        error = "not a JSON object";
        return false;
      }
    } else {
      boost::property_tree::read_ini(in, out);
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return false;
}

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open file";
    return false;
  }
  text.clear();
  char chunk[8192];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the append, so text never grows past the limit whatever the file's real size
    // is.
    if (text.size() + n > kMaxFileSize) {
      error = "file too large";
      ok = false;
      break;
    }
    text.append(chunk, n);
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // After a false result text may hold a part of the file and must not be used.
  if (ok && std::ferror(f)) {
    error = "read error";
    ok = false;
  }
  std::fclose(f);
  return ok;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
  // Opening with "wb" empties an existing file at once, so the caller must have the full text
  // ready.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot open file";
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered bytes may reach the disk only in fclose, so a full disk can show up here after a
  // successful fwrite.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) error = "write error";
  return ok;
}

}  // namespace

namespace {
// Read once in the ConfigStore constructor, so a change affects only stores built afterwards.
std::atomic<RegistryKeyOpener> g_registry_opener{nullptr};
std::mutex g_app_name_mutex;
std::string g_app_name;
}  // namespace

void SetRegistryKeyOpener(RegistryKeyOpener opener) { g_registry_opener.store(opener); }

void SetApplicationName(const char* name) {
  std::lock_guard<std::mutex> lock(g_app_name_mutex);
  g_app_name = name ? name : "";
}

// Returns a copy made under the lock, so the caller's string survives a later SetApplicationName.
std::string ApplicationName() {
  std::lock_guard<std::mutex> lock(g_app_name_mutex);
  return g_app_name;
}

// on_ is computed from the already moved-in params_, so params_ must stay declared before on_ in
// the class. For kind 'r' on_ is false; without an opener registry_ stays empty as well and the
// store answers with defaults.
ConfigStore::ConfigStore(ConfigStoreParams params)
    : params_(std::move(params)), on_(HasTreeFor(params_)), tree_(std::make_unique<Tree>()) {
  if (params_.kind == 'r' && !params_.firmwareUpdate) {
    BRIVO_TRACE("%s: %c, %s", "Implcfg", 'r', params_.location.c_str());
    if (RegistryKeyOpener open = g_registry_opener.load()) registry_ = open(params_);
  }
}

// A registry number counts only as a 4-byte REG_DWORD.
std::optional<uint32_t> ConfigStore::RegistryDword(const char* key) const {
  // Callers must have checked registry_ first, as it is used here without a test.
  if (!key) return std::nullopt;
  uint8_t bytes[4] = {};
  uint32_t type = 0, size = sizeof bytes;
  if (registry_->Query(key, &type, bytes, &size) != 0 || type != RegistryKey::kDword || size != 4) return std::nullopt;
  // The bytes 2C 01 00 00 (hex) give 300. The top byte is widened before its shift because a value
  // of 128 or more would not fit a signed int.
  return static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Stores the value low byte first, the order RegistryDword reads.
void ConfigStore::PutRegistryDword(const char* key, uint32_t value) {
  if (!key) return;
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  registry_->Set(key, RegistryKey::kDword, bytes, sizeof bytes);
}

ConfigStore::~ConfigStore() = default;

template <typename T>
std::optional<T> ConfigStore::Number(const char* key) const {
  if (!key) return std::nullopt;
  // Held until the number is parsed, because s refers to the text inside the tree.
  std::lock_guard<std::mutex> lock(tree_mutex_);
  // find looks at direct children by their whole name, so a dot in a key is not taken as a path.
  auto it = tree_->find(key);
  if (it == tree_->not_found()) return std::nullopt;
  const std::string& s = it->second.data();
  T v{};
  // For a 16-bit read "300" gives 300, but "70000", "12x" and "-1" all count as missing and lead
  // to the default.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // Out of the type's range, trailing characters or empty text: missing.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The typed reads: store off gives the default unclamped, a stored number
// (else the default) is clamped, any failure inside the tree gives the default.
template <typename T>
T ConfigStore::Clamped(const char* key, T def, T minimum, T maximum) const {
  if (registry_) {
    // A missing value gives the default unclamped; a found one (its low bits
    // for the narrow types) is clamped.
    std::optional<uint32_t> v = RegistryDword(key);
    // The cast comes before the clamp: a stored 65636 read as 16 bits becomes 100 and is then
    // clamped. The same number as text in the tree would count as missing.
    return v ? Clamp(static_cast<T>(*v), minimum, maximum) : def;
  }
  if (!on_) return def;
  try {
    return Clamp(Number<T>(key).value_or(def), minimum, maximum);
  } catch (...) {
    return def;
  }
}

int32_t ConfigStore::GetIntRange(const char* key, int32_t def, int32_t minimum, int32_t maximum) const {
  return Clamped<int32_t>(key, def, minimum, maximum);
}

uint32_t ConfigStore::GetUInt(const char* key, uint32_t def, uint32_t minimum, uint32_t maximum) const {
  return Clamped<uint32_t>(key, def, minimum, maximum);
}

uint16_t ConfigStore::GetShort(const char* key, uint16_t def, uint16_t minimum, uint16_t maximum) const {
  return Clamped<uint16_t>(key, def, minimum, maximum);
}

// Has no range to clamp to. A stored 300 gives 44 from the registry, which keeps the low byte, but
// the default from the tree, where it does not fit.
uint8_t ConfigStore::GetByte(const char* key, uint8_t def) const {
  if (registry_) {
    std::optional<uint32_t> v = RegistryDword(key);
    return v ? static_cast<uint8_t>(*v) : def;
  }
  if (!on_) return def;
  try {
    return Number<uint8_t>(key).value_or(def);
  } catch (...) {
    return def;
  }
}

// Serves only tree-backed stores; a registry store has on_ false and gets no value. The text is
// copied under the lock, so later writes cannot change what the caller holds.
std::optional<std::string> ConfigStore::GetText(const char* key) const {
  if (!on_ || !key) return std::nullopt;
  try {
    std::lock_guard<std::mutex> lock(tree_mutex_);
    auto it = tree_->find(key);
    if (it == tree_->not_found()) return std::nullopt;
    return it->second.data();
  } catch (...) {
    return std::nullopt;
  }
}

void ConfigStore::PutText(const char* key, std::string text) {
  if (!on_ || !key) return;
  try {
    std::lock_guard<std::mutex> lock(tree_mutex_);
    // An existing entry is changed in place and keeps its position; only an unknown key is
    // appended. Repeated writes therefore make no duplicates.
    auto it = tree_->find(key);
    if (it == tree_->not_found())
      tree_->push_back(Tree::value_type(key, Tree(std::move(text))));
    else
      it->second.data() = std::move(text);
  } catch (const std::exception& e) {
    // Out of memory: the write is dropped, the table stays as it was.
    BRIVO_ERROR("%s: ex = %s, %c, %s", "put", e.what(), params_.kind, params_.location.c_str());
  }
}

void ConfigStore::PutInt(const char* key, int32_t value) {
  // A negative value keeps its bit pattern: -1 is stored as 0xFFFFFFFF and the cast in Clamped
  // turns it back into -1.
  if (registry_) return PutRegistryDword(key, static_cast<uint32_t>(value));
  if (!on_) return;
  PutText(key, std::to_string(value));
}

void ConfigStore::PutShort(const char* key, uint32_t value) {
  // Cut to 16 bits on both paths, so 65537 is stored as 1 and the text always fits what GetShort
  // can parse.
  if (registry_) return PutRegistryDword(key, static_cast<uint16_t>(value));
  if (!on_) return;
  PutText(key, std::to_string(static_cast<uint16_t>(value)));
}

void ConfigStore::PutByte(const char* key, uint32_t value) {
  // Keeps the low byte only, so 256 is stored as 0 in either kind of store.
  if (registry_) return PutRegistryDword(key, static_cast<uint8_t>(value));
  if (!on_) return;
  PutText(key, std::to_string(static_cast<uint8_t>(value)));
}

void ConfigStore::PutBinary(const char* key, const uint8_t* bytes, size_t length) {
  if (registry_) {
    // The registry call takes a 32-bit length, so a longer block is dropped instead of being cut.
    if (key && length <= UINT32_MAX) registry_->Set(key, RegistryKey::kBinary, bytes, static_cast<uint32_t>(length));
    return;
  }
  if (!on_) return;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Two hex digits per byte, high half first: 0A FF becomes "0aff". Null or zero-length input
  // stores an empty text, which GetBinary reads back as no bytes. If memory runs out, the old
  // value stays.
  if (bytes && length) {
    try {
      text.resize(length * 2);
    } catch (...) {
      return;
    }
    for (size_t i = 0; i < length; ++i) {
      text[2 * i] = kDigits[bytes[i] >> 4];
      text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
  }
  PutText(key, std::move(text));
}

std::vector<uint8_t> ConfigStore::GetBinary(const char* key) const {
  std::vector<uint8_t> out;
  if (registry_) {
    // The size first, then the bytes (any value type).
    uint32_t type = 0, size = 0;
    // A missing value and an empty one both give an empty vector, so callers cannot tell them
    // apart.
    if (!key || registry_->Query(key, &type, nullptr, &size) != 0 || size == 0) return out;
    try {
      out.resize(size);
    } catch (...) {
      return {};
    }
    if (registry_->Query(key, &type, out.data(), &size) != 0) return {};
    // The value may have changed between the two queries; the result is cut to the size now
    // reported and never grows beyond what was allocated.
    out.resize(std::min<size_t>(size, out.size()));
    return out;
  }
  std::optional<std::string> text = GetText(key);
  if (!text) return out;
  try {
    // unhex throws on an odd length or a character that is no hex digit. The bytes decoded up to
    // there are discarded, so a damaged entry reads as empty.
    boost::algorithm::unhex(text->begin(), text->end(), std::back_inserter(out));
  } catch (...) {
    out.clear();
  }
  return out;
}

void ConfigStore::PutPrecise(int32_t value, uint32_t resolutionIndex, bool highBitDepth) {
  // Each resolution and bit depth has its own key: index 2 gives "PreciseA2" for high bit depth
  // and "PreciseB2" otherwise. The longest key has 18 characters, well within the buffer.
  char key[32];
  std::snprintf(key, sizeof key, "Precise%c%u", highBitDepth ? 'A' : 'B', resolutionIndex);
  PutInt(key, value);
}

bool ConfigStore::LoadText(std::string_view text, const char* tag) {
  if (!on_) return false;
  // Parsing fills a local tree without the lock, so other threads see either the old table or the
  // complete new one, and a failed parse changes nothing. After the swap parsed holds the old
  // table, which is destroyed once the lock is released.
  Tree parsed;
  std::string error;
  if (!ParseText(params_.kind, text, parsed, error)) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", tag, error.c_str(), params_.kind, params_.location.c_str());
    return false;
  }
  std::lock_guard<std::mutex> lock(tree_mutex_);
  tree_->swap(parsed);
  return true;
}

void ConfigStore::Load() {
  if (!on_) return;
  BRIVO_TRACE("%s: %c, %s", "Implcfg", params_.kind, params_.location.c_str());
  if (!IsFileKind(params_.kind)) return;  // the EEPROM block is read at the first device start
  std::string text, error;
  bool loaded = false;
  try {
    if (ReadFile(params_.location, text, error))
      loaded = LoadText(text, "Implcfg");
    else
      BRIVO_TRACE("%s: ex = %s, %c, %s", "Implcfg", error.c_str(), params_.kind, params_.location.c_str());
  } catch (const std::exception& e) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "Implcfg", e.what(), params_.kind, params_.location.c_str());
  }
  if (!loaded) {
    // Run on defaults; the next dump writes a fresh file.
    std::lock_guard<std::mutex> lock(tree_mutex_);
    tree_->clear();
  }
}

// An empty location means address 0. "4096" is accepted, while "0x100" is refused because parsing
// stops at the x. The address may be used only after a true result.
bool ConfigStore::EepromAddress(uint32_t& address) const {
  const std::string& s = params_.location;
  address = 0;
  if (s.empty()) return true;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), address, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

void ConfigStore::LoadEeprom(EepromPort* camera) {
  // Every failure from here on returns with the table as it was, unlike Load, which clears it.
  if (!on_ || params_.kind != 'e' || !camera) return;
  const char* loc = params_.location.c_str();
  BRIVO_TRACE("%s: %c, %s", "init", params_.kind, loc);
  uint32_t address = 0;
  if (!EepromAddress(address)) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "init", "address is not a decimal number", params_.kind, loc);
    return;
  }
  // The camera's EEPROM may hold anything: every size is checked before use.
  uint8_t header[kCfbzHeaderSize];
  int n = camera->ReadEeprom(address, header, kCfbzHeaderSize);
  if (n != static_cast<int>(kCfbzHeaderSize)) {
    BRIVO_TRACE("%s: ex = header read returned %d, %c, %s", "init", n, params_.kind, loc);
    return;
  }
  if (std::memcmp(header, "CFBZ", 4) != 0) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "init", "no CFBZ block", params_.kind, loc);
    return;
  }
  const uint32_t packedSize = LoadLe32(header + 4);
  const uint32_t textSize = LoadLe32(header + 8);
  // The end of the block is summed in 64 bits, as a 32-bit sum would wrap around and pass. A block
  // whose last byte sits at address 0xFFFFFFFF is still accepted.
  if (packedSize == 0 || packedSize > kCfbzMaxSize || textSize == 0 || textSize > kCfbzMaxSize ||
      uint64_t{address} + kCfbzHeaderSize + packedSize > uint64_t{UINT32_MAX} + 1) {
    BRIVO_TRACE("%s: ex = block sizes %u, %u out of range, %c, %s", "init", packedSize, textSize, params_.kind, loc);
    return;
  }
  try {
    std::vector<uint8_t> packed(packedSize);
    n = camera->ReadEeprom(address + kCfbzHeaderSize, packed.data(), packedSize);
    if (n < 0 || static_cast<uint32_t>(n) != packedSize) {
      BRIVO_TRACE("%s: ex = block read returned %d of %u, %c, %s", "init", n, packedSize, params_.kind, loc);
      return;
    }
    std::string text(textSize, '\0');
    // Holds the room on entry and the bytes written on return. A stream longer than the header
    // claims makes the call fail, and a shorter one fails the comparison below.
    unsigned int got = textSize;
    int rc = BZ2_bzBuffToBuffDecompress(text.data(), &got, reinterpret_cast<char*>(packed.data()), packedSize, 0, 0);
    if (rc != BZ_OK || got != textSize) {
      BRIVO_TRACE("%s: ex = stream does not give %u bytes (%d), %c, %s", "init", textSize, rc, params_.kind, loc);
      return;
    }
    // Kind 'e' takes the INI branch of ParseText, matching what Serialize writes for it.
    LoadText(text, "init");
  } catch (const std::exception& e) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "init", e.what(), params_.kind, loc);
  }
}

bool ConfigStore::Serialize(std::string& text, std::string& error) const {
  try {
    std::ostringstream out;
    {
      // The lock covers only the formatting into memory, so slow file or EEPROM writes never block
      // readers of the table.
      std::lock_guard<std::mutex> lock(tree_mutex_);
      if (params_.kind == 'j')
        boost::property_tree::write_json(out, *tree_, true);
      else
        boost::property_tree::write_ini(out, *tree_);
    }
    if (!out) {
      error = "write error";
      return false;
    }
    text = std::move(out).str();
    return true;
  } catch (const std::exception& e) {
    // An INI file cannot hold every tree; the writer throws for one it cannot express, and the
    // reason is passed on to Dump.
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return false;
}

HRESULT ConfigStore::DumpEeprom(EepromPort* camera, const std::string& text) {
  const char* loc = params_.location.c_str();
  uint32_t address = 0;
  if (!camera) return E_UNEXPECTED;
  if (!EepromAddress(address)) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "dump", "address is not a decimal number", params_.kind, loc);
    return E_INVALIDARG;
  }
  // An empty table gives empty INI text. It is refused because the loader rejects a text size of
  // 0.
  if (text.empty()) return E_INVALIDARG;
  // A block the loader would refuse must not overwrite one it can read.
  if (text.size() > kCfbzMaxSize) {
    BRIVO_TRACE("%s: ex = table of %zu bytes too large for the block, %c, %s", "dump", text.size(), params_.kind, loc);
    return E_INVALIDARG;
  }
  const auto textSize = static_cast<unsigned int>(text.size());
  // Room for data that does not shrink, above the 1 percent plus 600 bytes that bzip2 asks for:
  // 1000 bytes of text get 2124. The call then replaces packedSize with the real length.
  unsigned int packedSize = textSize * 11 / 10 + 1024;
  std::vector<uint8_t> block(kCfbzHeaderSize + packedSize);
  std::string source = text;  // bzip2 takes a non-const source
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.data() + kCfbzHeaderSize), &packedSize, source.data(),
                                    textSize, 9, 0, 0);
  if (rc != BZ_OK) return E_INVALIDARG;
  // The same limits as in LoadEeprom, checked before the first byte reaches the camera.
  if (packedSize > kCfbzMaxSize || uint64_t{address} + kCfbzHeaderSize + packedSize > uint64_t{UINT32_MAX} + 1) {
    BRIVO_TRACE("%s: ex = block of %u bytes does not fit, %c, %s", "dump", packedSize, params_.kind, loc);
    return E_INVALIDARG;
  }
  // The header is filled in last because the packed size is known only after compression.
  std::memcpy(block.data(), "CFBZ", 4);
  StoreLe32(block.data() + 4, packedSize);
  StoreLe32(block.data() + 8, textSize);
  // Only the used part is written; the block itself still has its larger worst-case size.
  const uint32_t total = kCfbzHeaderSize + packedSize;
  int n = camera->WriteEeprom(address, block.data(), total);
  // A negative count is an error code from the port and is returned unchanged, while a short write
  // becomes E_FAIL.
  if (n < 0) {
    BRIVO_TRACE("%s: ex = write returned 0x%08x, %c, %s", "dump", static_cast<uint32_t>(n), params_.kind, loc);
    return n;
  }
  if (static_cast<uint32_t>(n) != total) {
    BRIVO_TRACE("%s: ex = wrote %d of %u bytes, %c, %s", "dump", n, total, params_.kind, loc);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ConfigStore::Dump(EepromPort* camera) {
  // Also the answer of a registry store, whose values were already written by the Put calls.
  if (!on_) return E_NOTIMPL;
  try {
    // Held for the whole dump, so two dumps cannot mix their output. Serialize takes tree_mutex_
    // while this is held, so code that holds tree_mutex_ must not call Dump.
    std::lock_guard<std::mutex> dumping(dump_mutex_);
    const char* loc = params_.location.c_str();
    BRIVO_TRACE("%s: %c, %s", "dump", params_.kind, loc);
    std::string text, error;
    if (!Serialize(text, error)) {
      BRIVO_TRACE("%s: ex = %s, %c, %s", "dump", error.c_str(), params_.kind, loc);
      return E_INVALIDARG;
    }
    // Only this kind needs the camera; for file stores it may be null.
    if (params_.kind == 'e') return DumpEeprom(camera, text);
    if (!IsFileKind(params_.kind) || params_.location.empty()) return E_INVALIDARG;
    // The text is complete before the file is truncated, so a table that
    // cannot be written leaves the old file intact.
    if (!WriteFile(params_.location, text, error)) {
      BRIVO_TRACE("%s: ex = %s, %c, %s", "dump", error.c_str(), params_.kind, loc);
      return E_INVALIDARG;
    }
    return S_OK;
  } catch (const std::exception& e) {
    BRIVO_TRACE("%s: ex = %s, %c, %s", "dump", e.what(), params_.kind, params_.location.c_str());
    return E_INVALIDARG;
  }
}

}  // namespace brivo
