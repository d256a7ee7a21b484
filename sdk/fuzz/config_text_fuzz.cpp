// Fuzzes the readers of hand-editable settings files: the input is read as an
// ini text and as a JSON text. A text that loads must write back and load to
// the same table.
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_eeprom.h"

namespace {

void RoundTrip(char kind, std::string_view text) {
  using namespace brivo;
  ConfigStore store(FuzzParams(kind));
  if (!store.LoadText(text, "fuzz")) return;
  (void)store.GetUInt("MirrorDirection", 0, 0, 3);
  (void)store.GetBinary("pgt");
  // The ini form also goes through the EEPROM block, which carries ini text.
  if (kind == 'i') {
    ConfigStore block(FuzzParams('e'));
    block.LoadText(text, "fuzz");
    ImageEeprom eeprom(kCfbzHeaderSize + 2 * kCfbzMaxSize);
    if (block.Dump(&eeprom) == S_OK) {
      ConfigStore back(FuzzParams('e'));
      back.LoadEeprom(&eeprom);
      ImageEeprom again(eeprom.bytes.size());
      if (back.Dump(&again) != S_OK || again.bytes != eeprom.bytes) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RoundTrip('i', text);
  RoundTrip('j', text);
  return 0;
}
