// The per-user profile: a tree of keys named as registry keys (such as
// "HKEY_CURRENT_USER\Software\Company\App\Section") holding typed values (DWORD, QWORD, string,
// binary). A value counts only when its type and size are what the reader asks for. The store lives in memory (tests) or in a text file under the user's
// configuration folder, written whole to a temporary file and renamed over the old one by Flush.
//
// Programs reach it through the registry calls below (RegCreateKeyEx, RegQueryValueEx, ...) or through the
// application's profile calls (CWinApp::GetProfileInt and its kin, winapp.h).
#pragma once

#include <functional>
#include <memory>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

constexpr DWORD REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7,
                REG_QWORD = 11;

struct RegValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  friend bool operator==(const RegValue&, const RegValue&) = default;
  static RegValue Dword(DWORD v);
  static RegValue Qword(uint64_t v);
  static RegValue String(WStringView s);  // UTF-16LE with its terminating NUL
  static RegValue Binary(const void* p, size_t n);
};

class ProfileStore {
 public:
  ProfileStore() = default;
  // The process's store (memory until UseFile).
  static ProfileStore& Instance();

  // Keeps everything in memory from now on (what is stored stays).
  void UseMemory();
  // Loads the file (a missing file is an empty profile) and makes Flush write there; false when the file
  // exists and cannot be read. Lines that are not understood are skipped.
  bool UseFile(const std::string& path);
  const std::string& Path() const { return path_; }
  // Writes the file when something changed (memory mode: nothing to do); false when the write failed, in which
  // case the old file is left whole. Any thread; writes are made one at a time, and a change made during a
  // write is kept for the next.
  bool Flush();
  // Called after every change, on the thread that made it and with the store locked: it may only take note
  // (ProfileAutoFlush schedules a write).
  void SetChangeListener(std::function<void()> listener);

  bool CreateKey(WStringView path);
  bool HasKey(WStringView path) const;
  // Removes the key and everything below it.
  bool DeleteKey(WStringView path);
  std::optional<RegValue> Get(WStringView key, WStringView name) const;
  // Creates the key when missing.
  void Set(WStringView key, WStringView name, RegValue value);
  bool Delete(WStringView key, WStringView name);
  std::vector<WString> ValueNames(WStringView key) const;
  std::vector<WString> SubKeys(WStringView key) const;
  void Clear();

  // The text form of the file, and its reader (also the fuzz target's entry).
  std::string Serialize() const;
  // Replaces the content with what the text holds; returns the number of lines skipped as malformed.
  size_t Deserialize(std::string_view text);

 private:
  struct Named {
    WString name;
    RegValue value;
  };
  struct Key {
    WString path;                     // as first written
    std::map<WString, Named> values;  // by lower-case name
  };
  static WString Fold(WStringView s);
  Key* FindKey(WStringView path);
  const Key* FindKey(WStringView path) const;
  Key& MakeKey(WStringView path);
  void changed();  // with lock_ held
  std::string serializeLocked() const;

  std::mutex writeLock_;     // guards the file: one Flush writes at a time
  mutable std::mutex lock_;  // guards keys_, dirty_, generation_, path_, onChange_
  std::map<WString, Key> keys_;  // by lower-case path
  std::string path_;
  bool dirty_ = false;
  uint64_t generation_ = 0;  // counts the changes
  std::function<void()> onChange_;
};

// Writes the store's file a moment after the last of a run of changes (on the thread that made it, through
// its event loop), so that a crash loses nothing set before it; made and destroyed on the user-interface
// thread, which runs the writes.
class ProfileAutoFlush {
 public:
  ProfileAutoFlush(ProfileStore& store, int delayMs);
  ~ProfileAutoFlush();
  ProfileAutoFlush(const ProfileAutoFlush&) = delete;
  ProfileAutoFlush& operator=(const ProfileAutoFlush&) = delete;
  // The writes made, and the last one's result.
  int Writes() const { return writes_; }
  bool LastOk() const { return lastOk_; }

 private:
  ProfileStore& store_;
  std::unique_ptr<class QTimer> timer_;
  int writes_ = 0;
  bool lastOk_ = true;
};

// Typed reads that count a value only when its type and size match; nothing otherwise.
std::optional<DWORD> ProfileDword(const ProfileStore& s, WStringView key, WStringView name);
std::optional<uint64_t> ProfileQword(const ProfileStore& s, WStringView key, WStringView name);
std::optional<WString> ProfileString(const ProfileStore& s, WStringView key, WStringView name);
std::optional<std::vector<uint8_t>> ProfileBinary(const ProfileStore& s, WStringView key, WStringView name);

// The registry calls over the process's store.
struct HKEY__;
using HKEY = HKEY__*;
extern const HKEY HKEY_CURRENT_USER;
constexpr DWORD KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;

LONG RegCreateKeyEx(HKEY parent, WStringView subKey, HKEY* out);
LONG RegOpenKeyEx(HKEY parent, WStringView subKey, HKEY* out);
LONG RegCloseKey(HKEY key);
// With data null only the type and size are reported; a buffer too small gives ERROR_MORE_DATA and the size.
LONG RegQueryValueEx(HKEY key, WStringView name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueEx(HKEY key, WStringView name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, WStringView name);
LONG RegDeleteTree(HKEY parent, WStringView subKey);
// The full path of an open key ("HKEY_CURRENT_USER\..."), empty for a bad handle.
WString RegKeyPath(HKEY key);
// A DWORD value when it is REG_DWORD of 4 bytes, else the default.
DWORD RegReadDword(HKEY key, WStringView name, DWORD fallback);
LONG RegWriteDword(HKEY key, WStringView name, DWORD value);
