// A camera's settings store: one flat table of named settings held as text,
// living in an ini file, a JSON file or a compressed block of the camera's
// user EEPROM, chosen by the open parameters.
#pragma once
#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivo/pylvex.h"

namespace brivo {

// The camera's user EEPROM as the store sees it (the camera's read_EEPROM /
// write_EEPROM). Each call returns the bytes transferred or a negative result.
struct EepromPort {
  virtual ~EepromPort() = default;
  virtual int ReadEeprom(uint32_t addr, uint8_t* buf, uint32_t len) = 0;
  virtual int WriteEeprom(uint32_t addr, const uint8_t* buf, uint32_t len) = 0;
};

// A registry key as the store sees it (the Windows build's registry store).
// Results are Windows error codes, 0 on success.
struct RegistryKey {
  static constexpr uint32_t kBinary = 3;  // REG_BINARY
  static constexpr uint32_t kDword = 4;   // REG_DWORD
  virtual ~RegistryKey() = default;
  // RegQueryValueExA: with data null only *size is asked.
  virtual long Query(const char* name, uint32_t* type, uint8_t* data, uint32_t* size) const = 0;
  virtual long Set(const char* name, uint32_t type, const uint8_t* data, uint32_t size) = 0;
};

struct ConfigStoreParams;
// Creates or opens a registry store's key; null when it cannot. Installed by
// the Windows build at load; without one a registry store has no key.
using RegistryKeyOpener = std::unique_ptr<RegistryKey> (*)(const ConfigStoreParams& params);
void SetRegistryKeyOpener(RegistryKeyOpener opener);
// The application name of the default registry key (DllAppName); empty: none.
void SetApplicationName(const char* name);
std::string ApplicationName();

// What the open parameters chose for a camera's store.
struct ConfigStoreParams {
  char kind = 0;                // 'i' ini file, 'j' JSON file, 'e' EEPROM block, 'r' registry, 0 none
  std::string location;         // file path, or the block's EEPROM address in decimal ("" = 0)
  std::string modelName;        // the catalogue name presets are filed under
  bool wbTempTint = true;       // false after "wb=rgb": white balance by gains
  bool aeDefault = true;        // false after "ae=false"
  bool firmwareUpdate = false;  // "updatefw=": the store gets no tree at all
  bool god = false;             // "god="
};

// The EEPROM block: "CFBZ", compressed size, text size (little-endian), then a
// bzip2 stream of the ini text.
inline constexpr uint32_t kCfbzHeaderSize = 12;
inline constexpr uint32_t kCfbzMaxSize = 65535;

// Every operation is safe on a store without a tree (the store is off): reads
// give the caller's default, writes are dropped. All operations may be called
// from any thread; one lock serialises access to the table.
class ConfigStore {
 public:
  explicit ConfigStore(ConfigStoreParams params);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  const char* ModelName() const { return params_.modelName.c_str(); }
  const std::string& Location() const { return params_.location; }
  char Kind() const { return params_.kind; }
  // 1: white balance by temperature and tint; 0: by red, green, blue gains.
  int WhiteBalanceMode() const { return params_.wbTempTint ? 1 : 0; }
  int AutoExposureDefault() const { return params_.aeDefault ? 1 : 0; }
  bool FirmwareUpdate() const { return params_.firmwareUpdate; }
  bool God() const { return params_.god; }
  bool HasTree() const { return on_; }
  // A registry store whose key could be created or opened.
  bool HasRegistryKey() const { return registry_ != nullptr; }

  // Typed reads. A value counts only if its whole text is a decimal number of
  // the type; otherwise the default stands in. The result is clamped to
  // [minimum, maximum], except that a store without a tree gives the default as is.
  int32_t GetIntRange(const char* key, int32_t def, int32_t minimum, int32_t maximum) const;
  uint32_t GetUInt(const char* key, uint32_t def, uint32_t minimum, uint32_t maximum) const;
  uint16_t GetShort(const char* key, uint16_t def, uint16_t minimum, uint16_t maximum) const;
  uint8_t GetByte(const char* key, uint8_t def) const;  // callers clamp

  // Writes the decimal text of the value (PutShort and PutByte keep its low 16
  // or 8 bits, unsigned); a new key goes to the end of the table.
  void PutInt(const char* key, int32_t value);
  void PutShort(const char* key, uint32_t value);
  void PutByte(const char* key, uint32_t value);

  // Bytes as lowercase hex text; reading accepts either case and gives no bytes
  // for a missing key, odd length or a non-hex character.
  void PutBinary(const char* key, const uint8_t* bytes, size_t length);
  std::vector<uint8_t> GetBinary(const char* key) const;

  // PutInt under "Precise" + ("A" for the high-bit-depth pipeline, else "B") + index.
  void PutPrecise(int32_t value, uint32_t resolutionIndex, bool highBitDepth);

  // The key's raw text, if the key exists at the root.
  std::optional<std::string> GetText(const char* key) const;

  // Fills the tree from the file (kinds 'i' and 'j'); the open calls it once
  // right after construction. A missing or malformed file is logged and leaves
  // an empty tree, so the next dump writes a fresh file.
  void Load();
  // Replaces the table with text in the store's file form (ini for 'i' and 'e',
  // JSON for 'j'). Text that does not parse is logged under tag and leaves the
  // table as it was; returns whether it parsed.
  bool LoadText(std::string_view text, const char* tag);
  // Fills the tree from the EEPROM block (kind 'e'), at the first device start.
  // A missing, garbled, truncated or oversized block is logged and leaves the
  // table as it was.
  void LoadEeprom(EepromPort* camera);
  // Writes the whole table to its file or EEPROM block. E_NOTIMPL without a
  // tree; E_INVALIDARG when there is nowhere to write, the table cannot be put
  // in the store's form or the file cannot be written; for the EEPROM the
  // write's failure, or E_FAIL for a short write.
  HRESULT Dump(EepromPort* camera = nullptr);

 private:
  using Tree = boost::property_tree::ptree;
  // The table in the store's text form; false (with why) when it has none.
  bool Serialize(std::string& text, std::string& error) const;
  HRESULT DumpEeprom(EepromPort* camera, const std::string& text);
  bool EepromAddress(uint32_t& address) const;
  template <typename T>
  std::optional<T> Number(const char* key) const;
  template <typename T>
  T Clamped(const char* key, T def, T minimum, T maximum) const;
  void PutText(const char* key, std::string text);
  std::optional<uint32_t> RegistryDword(const char* key) const;
  void PutRegistryDword(const char* key, uint32_t value);

  const ConfigStoreParams params_;
  const bool on_;  // the store has a tree; fixed at construction
  // Guards *tree_: stream threads (level-range save) and application threads
  // both read and write the table.
  mutable std::mutex tree_mutex_;
  const std::unique_ptr<Tree> tree_;  // always allocated; used only when on_
  // The registry store's key (kind 'r'); writes go through at once.
  std::unique_ptr<RegistryKey> registry_;
  // Serialises dumps so that the last table written is the last one taken.
  std::mutex dump_mutex_;
};

}  // namespace brivo
