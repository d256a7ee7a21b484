// Object records from outside: a layer block of any format version and the measurement clipboard block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/manager.h"
#include "measure/records.h"
#include "measure/shape.h"
#include "platform/clipboard.h"
#include "widgets/msgbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptedMessageBoxes boxes;
  static MemoryClipboard clipboard;
  SetMessageBoxes(&boxes);
  SetClipboard(&clipboard);
  boxes.shown.clear();
  if (size < 1) return 0;
  // Maps any byte to a format version from 1 to 18; 20, for example, gives 20 % 18 + 1 = 3.
  const int version = data[0] % 18 + 1;
  CMeasureManager m(nullptr, nullptr);
  m.SetImageRect(RECT{0, 0, 1000, 1000});
  CLayer* l = m.NewLayer(nullptr);
  RecordReader r(data + 1, size - 1);
  l->ReadLayer(r, version);
  // Whatever the reader accepted must also be writable, so every object is serialised again and
  // the bytes dropped.
  for (auto& o : l->objects) {
    std::vector<uint8_t> out;
    RecordWriter w(out);
    o->WriteRecord(w, 0, 0);
  }
  // The same bytes now serve as a clipboard block, pasted into the layer that already holds the
  // objects read above.
  clipboard.SetData(kMeasureClipboardFormat, std::vector<uint8_t>(data + 1, data + size));
  l->Paste();
  return 0;
}
