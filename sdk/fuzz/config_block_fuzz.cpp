// Fuzzes the loader of the settings block in a camera's user EEPROM: the input
// is the EEPROM image. Whatever loads must dump and load back to the same table.
#include <cstdlib>

#include "fuzz/fuzz_eeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivo;
  ImageEeprom eeprom(data, size);
  ConfigStore store(FuzzParams('e'));
  store.LoadEeprom(&eeprom);
  (void)store.GetIntRange("Gamma", 100, 20, 180);
  (void)store.GetBinary("pgt");

  ImageEeprom first(kCfbzHeaderSize + 2 * kCfbzMaxSize);
  if (store.Dump(&first) != S_OK) return 0;
  ConfigStore back(FuzzParams('e'));
  back.LoadEeprom(&first);
  ImageEeprom second(first.bytes.size());
  if (back.Dump(&second) != S_OK || second.bytes != first.bytes) std::abort();
  return 0;
}
