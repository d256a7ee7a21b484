// A small XML reader for the translation tables: elements with attributes,
// comments, processing instructions, character and entity references. It
// reads the whole document or refuses it (false), as a DOM load does; its
// depth and size are bounded so that any input ends quickly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivo::twain {

struct XmlNode {
  std::string name;  // empty for text and comment nodes
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<XmlNode>> children;

  // The attribute's value (UTF-8), or null when the element has none of that name.
  const std::string* Attribute(std::string_view key) const;
  // The first element of this name in document order (this node included).
  const XmlNode* Find(std::string_view element) const;
};

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);

// Parses a UTF-8 document (a byte-order mark is skipped); null when it is not
// well formed: one root element, every tag closed in order, quoted attributes.
std::unique_ptr<XmlNode> ParseXml(const uint8_t* data, size_t size);

}  // namespace brivo::twain
