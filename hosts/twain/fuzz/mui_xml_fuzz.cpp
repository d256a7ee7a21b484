// Fuzzes the reader of the translation tables: the input is read as the
// English table and then as a translation of it, and its text is filled with
// arguments as a translated message is (the map's lookups need the module's
// resources, which the unit tests cover).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mini_xml.h"
#include "core/mui.h"

using namespace brivo::twain;

namespace {

// Depth and children of a parsed document, walked without recursion limits
// of its own: the reader bounds them.
size_t Count(const XmlNode& node, int depth) {
  if (depth > 10000) std::abort();
  size_t n = 1;
  for (const auto& child : node.children) n += Count(*child, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto doc = ParseXml(data, size)) (void)Count(*doc, 0);
  // The places of a translated text are filled from the text itself.
  const std::u16string text = Utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)MuiFill(text, {u"12", u"34"});
  (void)MuiFill(text, {});
  MuiResetForTest();
  if (MuiParseXml(data, size, true)) (void)MuiParseXml(data, size, false);
  return 0;
}
