// Sequencer lists come from the profile, which other versions and other hands may have written. The first
// byte picks the way in: 0 the bytes as they are; otherwise the bytes after the magic with a right digest,
// so that the entry reading is reached. A list that is read is written and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/sequencer.h"
#include "platform/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  std::vector<uint8_t> bytes;
  if (mode == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = WriteSequencerList({});
    bytes.resize(32);
    bytes.insert(bytes.end(), data, data + size);
    MD5Digest(bytes.data() + 32, bytes.size() - 32, bytes.data() + 16);
  }
  const std::vector<SequencerRecord> list = ReadSequencerList(bytes.data(), bytes.size());
  if (!list.empty()) {
    const std::vector<uint8_t> again = WriteSequencerList(list);
    if (ReadSequencerList(again.data(), again.size()) != list) __builtin_trap();
  }
  return 0;
}
