/*
 * Opens or creates the per-user registry key for a camera's settings and returns it as an owning
 * object, whose destructor closes the handle, so the key can be read and written only while that
 * object lives.
 */
#include "platform/windows/registry_store.h"

#include "base/log.h"
#include "platform/windows/win_ops.h"

namespace brivo::win {
namespace {

class Key final : public RegistryKey {
 public:
  explicit Key(HKEY key) : key_(key) {}
  ~Key() override { Ops().RegCloseKey(key_); }
  long Query(const char* name, uint32_t* type, uint8_t* data, uint32_t* size) const override {
    // The size goes both ways: the buffer's capacity goes in and the registry's byte count comes
    // back, even when the result code reports an error.
    DWORD t = 0, n = *size;
    const long r = Ops().RegQueryValueExA(key_, name, nullptr, &t, data, &n);
    *type = t;
    *size = n;
    return r;
  }
  long Set(const char* name, uint32_t type, const uint8_t* data, uint32_t size) override {
    return Ops().RegSetValueExA(key_, name, 0, type, data, size);
  }

 private:
  HKEY key_;
};

}  // namespace

std::string RegistryKeyPath(const ConfigStoreParams& params) {
  if (!params.location.empty()) return params.location;
  std::string app = ApplicationName();
  // Without an application name, a model "Cam1" gets Software\Corvell\capi\Cam1.
  if (app.empty()) app = kModuleWord;
  return "Software\\Corvell\\" + app + "\\" + params.modelName;
}

std::unique_ptr<RegistryKey> OpenRegistryKey(const ConfigStoreParams& params) {
  const std::string path = RegistryKeyPath(params);
  HKEY key = nullptr;
  const long r = Ops().RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS || !key) {
    BRIVO_ERROR("%s: %s, err = %ld", "Implcfg", path.c_str(), r);
    return nullptr;
  }
  return std::make_unique<Key>(key);
}

}  // namespace brivo::win
