// The registry store of the settings (open parameter "registry[=key]").
#pragma once
#include <memory>
#include <string>

#include "formats/config_store.h"

namespace brivo::win {

// "capi" in brivo.dll (the module word of the default key).
inline constexpr char kModuleWord[] = "capi";

// The key a store uses: the given path, else "Software\Corvell\<application
// or module word>\<camera name>" under HKEY_CURRENT_USER.
std::string RegistryKeyPath(const ConfigStoreParams& params);
// Creates or opens the key (non-volatile, all access); null on failure.
std::unique_ptr<RegistryKey> OpenRegistryKey(const ConfigStoreParams& params);

}  // namespace brivo::win
