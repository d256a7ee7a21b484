#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "safefile/safefile.h"

RegValue RegValue::Dword(DWORD v) {
  RegValue r{REG_DWORD, std::vector<uint8_t>(4)};
  for (int i = 0; i < 4; ++i) r.data[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  return r;
}
RegValue RegValue::Qword(uint64_t v) {
  RegValue r{REG_QWORD, std::vector<uint8_t>(8)};
  for (int i = 0; i < 8; ++i) r.data[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  return r;
}
RegValue RegValue::String(WStringView s) {
  RegValue r{REG_SZ, std::vector<uint8_t>((s.size() + 1) * 2)};
  for (size_t i = 0; i < s.size(); ++i) {
    r.data[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
    r.data[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
  return r;
}
RegValue RegValue::Binary(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return RegValue{REG_BINARY, std::vector<uint8_t>(b, b + n)};
}

ProfileStore& ProfileStore::Instance() {
  static ProfileStore store;
  return store;
}

WString ProfileStore::Fold(WStringView s) {
  WString k = ToLower(s);
  // One separator between levels, none at the ends.
  WString out;
  for (char16_t c : k) {
    if (c == u'/') c = u'\\';
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

ProfileStore::Key* ProfileStore::FindKey(WStringView path) {
  auto it = keys_.find(Fold(path));
  return it == keys_.end() ? nullptr : &it->second;
}
const ProfileStore::Key* ProfileStore::FindKey(WStringView path) const {
  auto it = keys_.find(Fold(path));
  return it == keys_.end() ? nullptr : &it->second;
}
ProfileStore::Key& ProfileStore::MakeKey(WStringView path) {
  const WString folded = Fold(path);
  auto it = keys_.find(folded);
  if (it != keys_.end()) return it->second;
  // Every level above exists too, so that enumeration finds it.
  for (size_t at = folded.find(u'\\'); at != WString::npos; at = folded.find(u'\\', at + 1)) {
    const WString upper = folded.substr(0, at);
    if (!keys_.count(upper)) keys_[upper].path = WString(path.substr(0, at));
  }
  Key& k = keys_[folded];
  k.path = WString(path);
  while (!k.path.empty() && (k.path.back() == u'\\' || k.path.back() == u'/')) k.path.pop_back();
  changed();
  return k;
}

void ProfileStore::UseMemory() {
  std::lock_guard<std::mutex> l(lock_);
  path_.clear();
}

bool ProfileStore::UseFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  std::string text;
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A profile is small; a file far beyond any profile is not read.
    if (f.size() > 64 * 1024 * 1024) return false;
    const QByteArray b = f.readAll();
    text.assign(b.constData(), static_cast<size_t>(b.size()));
  }
  Deserialize(text);
  std::lock_guard<std::mutex> l(lock_);
  path_ = path;
  dirty_ = false;
  return true;
}

void ProfileStore::changed() {
  dirty_ = true;
  ++generation_;
  if (onChange_) onChange_();
}

void ProfileStore::SetChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> l(lock_);
  onChange_ = std::move(listener);
}

bool ProfileStore::Flush() {
  // One write at a time, each of what the store held when it began: a change made while the file is written
  // keeps the store dirty for the next write.
  std::lock_guard<std::mutex> w(writeLock_);
  std::string path, text;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (path_.empty() || !dirty_) return true;
    path = path_;
    text = serializeLocked();
    generation = generation_;
  }
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  if (!safefile::WriteFile(path, text)) return false;
  std::lock_guard<std::mutex> l(lock_);
  if (generation_ == generation) dirty_ = false;
  return true;
}

ProfileAutoFlush::ProfileAutoFlush(ProfileStore& store, int delayMs) : store_(store), timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setInterval(delayMs);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    lastOk_ = store_.Flush();
    ++writes_;
    if (!lastOk_) std::fprintf(stderr, "Glimora: the profile %s could not be written\n", store_.Path().c_str());
  });
  QTimer* timer = timer_.get();
  // Each change (re)starts the wait on the timer's thread, so that a run of changes is written once.
  store_.SetChangeListener([timer] { QMetaObject::invokeMethod(timer, [timer] { timer->start(); }); });
}

ProfileAutoFlush::~ProfileAutoFlush() { store_.SetChangeListener(nullptr); }

bool ProfileStore::CreateKey(WStringView path) {
  std::lock_guard<std::mutex> l(lock_);
  if (Fold(path).empty()) return false;
  MakeKey(path);
  return true;
}

bool ProfileStore::HasKey(WStringView path) const {
  std::lock_guard<std::mutex> l(lock_);
  return FindKey(path) != nullptr;
}

bool ProfileStore::DeleteKey(WStringView path) {
  std::lock_guard<std::mutex> l(lock_);
  const WString folded = Fold(path);
  if (!keys_.count(folded)) return false;
  const WString below = folded + u"\\";
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == folded || it->first.compare(0, below.size(), below) == 0) it = keys_.erase(it);
    else ++it;
  }
  changed();
  return true;
}

std::optional<RegValue> ProfileStore::Get(WStringView key, WStringView name) const {
  std::lock_guard<std::mutex> l(lock_);
  const Key* k = FindKey(key);
  if (!k) return std::nullopt;
  auto it = k->values.find(ToLower(name));
  if (it == k->values.end()) return std::nullopt;
  return it->second.value;
}

void ProfileStore::Set(WStringView key, WStringView name, RegValue value) {
  std::lock_guard<std::mutex> l(lock_);
  Key& k = MakeKey(key);
  Named& n = k.values[ToLower(name)];
  if (n.name.empty()) n.name = WString(name);
  if (n.value == value) return;
  n.value = std::move(value);
  changed();
}

bool ProfileStore::Delete(WStringView key, WStringView name) {
  std::lock_guard<std::mutex> l(lock_);
  Key* k = FindKey(key);
  if (!k || !k->values.erase(ToLower(name))) return false;
  changed();
  return true;
}

std::vector<WString> ProfileStore::ValueNames(WStringView key) const {
  std::lock_guard<std::mutex> l(lock_);
  std::vector<WString> out;
  if (const Key* k = FindKey(key))
    for (const auto& [folded, n] : k->values) out.push_back(n.name);
  return out;
}

std::vector<WString> ProfileStore::SubKeys(WStringView key) const {
  std::lock_guard<std::mutex> l(lock_);
  const WString prefix = Fold(key) + u"\\";
  std::vector<WString> out;
  for (const auto& [folded, k] : keys_) {
    if (folded.compare(0, prefix.size(), prefix) != 0) continue;
    const WString rest = folded.substr(prefix.size());
    if (rest.empty() || rest.find(u'\\') != WString::npos) continue;
    const size_t cut = k.path.find_last_of(u"\\/");
    out.push_back(cut == WString::npos ? k.path : k.path.substr(cut + 1));
  }
  return out;
}

void ProfileStore::Clear() {
  std::lock_guard<std::mutex> l(lock_);
  keys_.clear();
  changed();
}

// ---- the file ----
//
//   Glimora profile 1
//   [HKEY_CURRENT_USER\Software\Glimora\Glimora\Settings]
//   "AeMaxGain"=dword:000001f4
//   "Limit"=qword:00000000000f4240
//   "Title"="a \"quoted\" text\nwith a new line"
//   "Roi"=hex:01,00,ff
//   "Odd"=hex(1):41,00             any type, exact bytes

namespace {

constexpr const char* kHeader = "Glimora profile 1";

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\x%02x", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Reads a quoted text at s[at]; advances at past it; false when it is not one.
bool unquote(std::string_view s, size_t& at, std::string& out) {
  if (at >= s.size() || s[at] != '"') return false;
  ++at;
  out.clear();
  while (at < s.size()) {
    const char c = s[at++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= s.size()) return false;
    const char e = s[at++];
    if (e == 'n') out += '\n';
    else if (e == 'r') out += '\r';
    else if (e == 't') out += '\t';
    else if (e == 'x') {
      if (at + 2 > s.size()) return false;
      unsigned v = 0;
      for (int i = 0; i < 2; ++i) {
        const char h = s[at++];
        v <<= 4;
        if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
        else return false;
      }
      out += static_cast<char>(v);
    } else {
      out += e;
    }
  }
  return false;
}

bool parseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ',' || s[i] == ' ')) ++i;
    if (i >= s.size()) break;
    if (i + 2 > s.size()) return false;
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char h = s[i++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
      else return false;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// A string value whose bytes are UTF-16 text with exactly one closing NUL.
std::optional<WString> plainText(const RegValue& v) {
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return std::nullopt;
  WString s(v.data.size() / 2 - 1, u'\0');
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if (!s[i]) return std::nullopt;
  }
  if (v.data[v.data.size() - 1] || v.data[v.data.size() - 2]) return std::nullopt;
  // Lone surrogates would not survive UTF-8.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] < 0xDC00) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return std::nullopt;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] < 0xE000) {
      return std::nullopt;
    }
  }
  return s;
}

std::string hexOf(const std::vector<uint8_t>& d) {
  std::string out;
  out.reserve(d.size() * 3);
  char b[4];
  for (size_t i = 0; i < d.size(); ++i) {
    std::snprintf(b, sizeof b, i ? ",%02x" : "%02x", d[i]);
    out += b;
  }
  return out;
}

}  // namespace

std::string ProfileStore::Serialize() const {
  std::lock_guard<std::mutex> l(lock_);
  return serializeLocked();
}

std::string ProfileStore::serializeLocked() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [folded, k] : keys_) {
    out += "\n[" + WToUtf8(k.path) + "]\n";
    for (const auto& [lname, n] : k.values) {
      out += quote(WToUtf8(n.name)) + "=";
      const RegValue& v = n.value;
      char b[40];
      if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t x = 0;
        for (int i = 0; i < 4; ++i) x |= uint32_t{v.data[static_cast<size_t>(i)]} << (8 * i);
        std::snprintf(b, sizeof b, "dword:%08x", x);
        out += b;
      } else if (v.type == REG_QWORD && v.data.size() == 8) {
        uint64_t x = 0;
        for (int i = 0; i < 8; ++i) x |= uint64_t{v.data[static_cast<size_t>(i)]} << (8 * i);
        std::snprintf(b, sizeof b, "qword:%016llx", static_cast<unsigned long long>(x));
        out += b;
      } else if (auto t = plainText(v)) {
        out += quote(WToUtf8(*t));
      } else if (v.type == REG_BINARY) {
        out += "hex:" + hexOf(v.data);
      } else {
        std::snprintf(b, sizeof b, "hex(%x):", v.type);
        out += b + hexOf(v.data);
      }
      out += "\n";
    }
  }
  return out;
}

size_t ProfileStore::Deserialize(std::string_view text) {
  std::map<WString, Key> keys;
  size_t skipped = 0;
  Key* current = nullptr;
  size_t at = 0;
  bool first = true;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (line == kHeader) continue;
    }
    if (line.empty() || line[0] == ';' || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) {
        ++skipped;
        current = nullptr;
        continue;
      }
      const WString path = Utf8ToW(line.substr(1, line.size() - 2));
      const WString folded = Fold(path);
      if (folded.empty()) {
        ++skipped;
        current = nullptr;
        continue;
      }
      Key& k = keys[folded];
      if (k.path.empty()) k.path = path;
      current = &k;
      continue;
    }
    size_t p = 0;
    std::string name;
    if (!current || !unquote(line, p, name) || p >= line.size() || line[p] != '=') {
      ++skipped;
      continue;
    }
    ++p;
    std::string_view rest = line.substr(p);
    RegValue v;
    bool ok = true;
    if (rest.rfind("dword:", 0) == 0 && rest.size() == 14) {
      uint32_t x = 0;
      ok = std::sscanf(std::string(rest.substr(6)).c_str(), "%8x", &x) == 1;
      v = RegValue::Dword(x);
    } else if (rest.rfind("qword:", 0) == 0 && rest.size() == 22) {
      unsigned long long x = 0;
      ok = std::sscanf(std::string(rest.substr(6)).c_str(), "%16llx", &x) == 1;
      v = RegValue::Qword(x);
    } else if (!rest.empty() && rest[0] == '"') {
      size_t q = 0;
      std::string s;
      ok = unquote(rest, q, s) && q == rest.size();
      v = RegValue::String(Utf8ToW(s));
    } else if (rest.rfind("hex:", 0) == 0) {
      v.type = REG_BINARY;
      ok = parseHexBytes(rest.substr(4), v.data);
    } else if (rest.rfind("hex(", 0) == 0) {
      const size_t close = rest.find("):");
      unsigned type = 0;
      ok = close != std::string_view::npos && close > 4 && close <= 12 &&
           std::sscanf(std::string(rest.substr(4, close - 4)).c_str(), "%x", &type) == 1;
      v.type = type;
      ok = ok && parseHexBytes(rest.substr(close + 2), v.data);
    } else {
      ok = false;
    }
    if (!ok) {
      ++skipped;
      continue;
    }
    const WString wname = Utf8ToW(name);
    Named& n = current->values[ToLower(wname)];
    n.name = wname;
    n.value = std::move(v);
    if (end == text.size()) break;
  }
  std::lock_guard<std::mutex> l(lock_);
  keys_ = std::move(keys);
  changed();
  return skipped;
}

std::optional<DWORD> ProfileDword(const ProfileStore& s, WStringView key, WStringView name) {
  auto v = s.Get(key, name);
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
  return DWORD{v->data[0]} | (DWORD{v->data[1]} << 8) | (DWORD{v->data[2]} << 16) | (DWORD{v->data[3]} << 24);
}

std::optional<uint64_t> ProfileQword(const ProfileStore& s, WStringView key, WStringView name) {
  auto v = s.Get(key, name);
  if (!v || v->type != REG_QWORD || v->data.size() != 8) return std::nullopt;
  uint64_t x = 0;
  for (size_t i = 0; i < 8; ++i) x |= uint64_t{v->data[i]} << (8 * i);
  return x;
}

std::optional<WString> ProfileString(const ProfileStore& s, WStringView key, WStringView name) {
  auto v = s.Get(key, name);
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ) || v->data.size() % 2) return std::nullopt;
  WString out(v->data.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(v->data[2 * i] | (v->data[2 * i + 1] << 8));
  const size_t nul = out.find(u'\0');
  if (nul != WString::npos) out.resize(nul);
  return out;
}

std::optional<std::vector<uint8_t>> ProfileBinary(const ProfileStore& s, WStringView key, WStringView name) {
  auto v = s.Get(key, name);
  if (!v || v->type != REG_BINARY) return std::nullopt;
  return v->data;
}

// ---- registry calls ----

namespace {

std::mutex g_handlesLock;  // guards g_handles and g_nextKey
std::unordered_map<uintptr_t, WString> g_handles;
uintptr_t g_nextKey = 0x1000;

WString pathOf(HKEY key) {
  if (key == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  std::lock_guard<std::mutex> l(g_handlesLock);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
  return it == g_handles.end() ? WString() : it->second;
}

HKEY openHandle(const WString& path) {
  std::lock_guard<std::mutex> l(g_handlesLock);
  const uintptr_t h = g_nextKey;
  g_nextKey += 4;
  g_handles[h] = path;
  return reinterpret_cast<HKEY>(h);
}

WString join(const WString& parent, WStringView sub) {
  WString s(sub);
  while (!s.empty() && (s.front() == u'\\' || s.front() == u'/')) s.erase(0, 1);
  return s.empty() ? parent : parent + u"\\" + s;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

LONG RegCreateKeyEx(HKEY parent, WStringView subKey, HKEY* out) {
  const WString base = pathOf(parent);
  if (base.empty() || !out) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const WString path = join(base, subKey);
  ProfileStore::Instance().CreateKey(path);
  *out = openHandle(path);
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY parent, WStringView subKey, HKEY* out) {
  const WString base = pathOf(parent);
  if (base.empty() || !out) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  const WString path = join(base, subKey);
  if (!ProfileStore::Instance().HasKey(path)) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  *out = openHandle(path);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> l(g_handlesLock);
  return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? static_cast<LONG>(ERROR_SUCCESS)
                                                          : static_cast<LONG>(ERROR_INVALID_PARAMETER);
}

LONG RegQueryValueEx(HKEY key, WStringView name, DWORD* type, BYTE* data, DWORD* size) {
  const WString path = pathOf(key);
  if (path.empty()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  auto v = ProfileStore::Instance().Get(path, name);
  if (!v) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (type) *type = v->type;
  const DWORD need = static_cast<DWORD>(v->data.size());
  if (data) {
    if (!size || *size < need) {
      if (size) *size = need;
      return static_cast<LONG>(ERROR_MORE_DATA);
    }
    if (need) std::memcpy(data, v->data.data(), need);
  }
  if (size) *size = need;
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, WStringView name, DWORD type, const BYTE* data, DWORD size) {
  const WString path = pathOf(key);
  if (path.empty() || (size && !data)) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  RegValue v{type, std::vector<uint8_t>(data, data + size)};
  ProfileStore::Instance().Set(path, name, std::move(v));
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, WStringView name) {
  const WString path = pathOf(key);
  if (path.empty()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return ProfileStore::Instance().Delete(path, name) ? static_cast<LONG>(ERROR_SUCCESS)
                                                     : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegDeleteTree(HKEY parent, WStringView subKey) {
  const WString base = pathOf(parent);
  if (base.empty()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  return ProfileStore::Instance().DeleteKey(join(base, subKey)) ? static_cast<LONG>(ERROR_SUCCESS)
                                                                : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

WString RegKeyPath(HKEY key) { return pathOf(key); }

DWORD RegReadDword(HKEY key, WStringView name, DWORD fallback) {
  DWORD type = 0, size = 4, v = 0;
  BYTE buf[4];
  if (RegQueryValueEx(key, name, &type, buf, &size) != static_cast<LONG>(ERROR_SUCCESS) || type != REG_DWORD || size != 4)
    return fallback;
  std::memcpy(&v, buf, 4);
  return v;
}

LONG RegWriteDword(HKEY key, WStringView name, DWORD value) {
  BYTE b[4];
  std::memcpy(b, &value, 4);
  return RegSetValueEx(key, name, REG_DWORD, b, 4);
}
