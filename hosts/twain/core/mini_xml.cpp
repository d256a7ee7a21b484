/*
 * Parses a document in one forward pass over a byte range and builds a tree of XmlNode, giving
 * null at the first thing it does not accept. ParseXml starts a Reader, whose Document handles
 * what surrounds the root and whose Element calls itself for nested elements. The methods share
 * the cursor p_, which does not move back, so a failure ends the parse instead of trying another
 * reading. Text decodes references and leaves the cursor on its stop character for the caller to
 * consume.
 */
#include "core/mini_xml.h"

#include <cctype>
#include <cstring>

namespace brivo::twain {

namespace {

// Bounds the recursion of Element, and with it the depth Find later descends. The root is depth 0,
// so 65 nested levels are accepted.
constexpr int kMaxDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  // isalnum needs a non-negative value, hence the cast; bytes of multi-byte UTF-8 characters are
  // accepted in names unchecked.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == ':' || c == '-' || c == '.' || u >= 0x80;
}

class Reader {
 public:
  Reader(const char* p, const char* end) : p_(p), end_(end) {}

  std::unique_ptr<XmlNode> Document() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    std::unique_ptr<XmlNode> root;
    for (;;) {
      SkipSpace();
      if (p_ == end_) break;
      if (*p_ != '<') return nullptr;  // text outside the root
      // The longer openings are tested first, since a comment also starts with the two characters
      // of a declaration.
      if (Starts("<?")) {
        if (!SkipPast("?>")) return nullptr;
      } else if (Starts("<!--")) {
        if (!SkipPast("-->")) return nullptr;
      } else if (Starts("<!")) {
        if (root || !SkipPast(">")) return nullptr;  // a document type declaration
      } else {
        if (root) return nullptr;  // a second root
        root = Element(0);
        if (!root) return nullptr;
      }
    }
    // Still null when the input held no element.
    return root;
  }

 private:
  bool Starts(const char* s) const {
    const size_t n = std::strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  bool SkipPast(const char* s) {
    const size_t n = std::strlen(s);
    for (; static_cast<size_t>(end_ - p_) >= n; ++p_)
      if (std::memcmp(p_, s, n) == 0) {
        p_ += n;
        return true;
      }
    return false;
  }
  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }
  bool Name(std::string* out) {
    const char* start = p_;
    while (p_ != end_ && IsNameChar(*p_)) ++p_;
    out->assign(start, p_);
    return !out->empty();
  }
  // Text up to the stop character with references decoded.
  bool Text(char stop, std::string* out) {
    // Reaching the end of input also counts as success, so callers check for it themselves.
    while (p_ != end_ && *p_ != stop) {
      if (*p_ == '<' && stop != '<') return false;
      if (*p_ != '&') {
        *out += *p_++;
        continue;
      }
      const char* semi = static_cast<const char*>(std::memchr(p_, ';', static_cast<size_t>(end_ - p_)));
      // Allows at most 11 characters between the ampersand and the semicolon.
      if (!semi || semi - p_ > 12) return false;
      const std::string ref(p_ + 1, semi);
      p_ = semi + 1;
      if (ref == "amp") *out += '&';
      else if (ref == "lt") *out += '<';
      else if (ref == "gt") *out += '>';
      else if (ref == "quot") *out += '"';
      else if (ref == "apos") *out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        uint32_t cp = 0;
        for (char c : digits) {
          const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c)) ? (std::tolower(c) - 'a' + 10)
                                                                               : -1;
          if (d < 0) return false;
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
          // Checked after each digit, so cp cannot overflow 32 bits however many digits follow.
          if (cp > 0x10FFFF) return false;
        }
        // Zero and the UTF-16 surrogates are not valid characters in XML.
        if (cp == 0 || (cp >= 0xD800 && cp < 0xE000)) return false;
        AppendUtf8(*out, cp);
      } else {
        return false;  // an entity this reader does not know
      }
    }
    return true;
  }
  // Expects the cursor on the opening bracket and leaves it just past the element's end.
  std::unique_ptr<XmlNode> Element(int depth) {
    if (depth > kMaxDepth) return nullptr;
    ++p_;  // '<'
    auto node = std::make_unique<XmlNode>();
    if (!Name(&node->name)) return nullptr;
    for (;;) {
      // Noted before the space is skipped, because an attribute must be set off by white space:
      // a="1"b="2" is refused.
      const bool spaced = p_ != end_ && IsSpace(*p_);
      SkipSpace();
      if (p_ == end_) return nullptr;
      if (Starts("/>")) {
        p_ += 2;
        return node;
      }
      if (*p_ == '>') {
        ++p_;
        break;
      }
      std::string key, value;
      if (!spaced || !Name(&key)) return nullptr;
      SkipSpace();
      if (p_ == end_ || *p_ != '=') return nullptr;
      ++p_;
      SkipSpace();
      if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return nullptr;
      const char quote = *p_++;
      if (!Text(quote, &value) || p_ == end_) return nullptr;
      ++p_;
      for (const auto& a : node->attributes)
        if (a.first == key) return nullptr;  // an attribute given twice
      node->attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content up to the matching end tag.
    for (;;) {
      if (p_ == end_) return nullptr;
      if (Starts("</")) {
        p_ += 2;
        std::string name;
        if (!Name(&name) || name != node->name) return nullptr;
        SkipSpace();
        if (p_ == end_ || *p_ != '>') return nullptr;
        ++p_;
        return node;
      }
      if (Starts("<!--")) {
        if (!SkipPast("-->")) return nullptr;
        // An unnamed node keeps the comment's place among the children; its text is not stored.
        node->children.push_back(std::make_unique<XmlNode>());
      } else if (Starts("<![CDATA[")) {
        if (!SkipPast("]]>")) return nullptr;
        node->children.push_back(std::make_unique<XmlNode>());
      } else if (Starts("<?")) {
        // Processing instructions leave no node behind.
        if (!SkipPast("?>")) return nullptr;
      } else if (*p_ == '<') {
        auto child = Element(depth + 1);
        if (!child) return nullptr;
        node->children.push_back(std::move(child));
      } else {
        // Decoded to check its references, then dropped: the tree keeps an unnamed node without
        // the text.
        std::string text;
        if (!Text('<', &text)) return nullptr;
        node->children.push_back(std::make_unique<XmlNode>());
      }
    }
  }

  const char* p_;
  const char* end_;
};

}  // namespace

// Does not check the code point itself; Text has already refused surrogates and values above
// 0x10FFFF. As an example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The pointer refers into this node, so it is valid while the node lives and its attributes stay
// unchanged.
const std::string* XmlNode::Attribute(std::string_view key) const {
  for (const auto& a : attributes)
    if (a.first == key) return &a.second;
  return nullptr;
}

const XmlNode* XmlNode::Find(std::string_view element) const {
  // The test for an empty name keeps text and comment nodes from matching a search for an empty
  // string.
  if (!name.empty() && name == element) return this;
  for (const auto& c : children)
    if (const XmlNode* n = c->Find(element)) return n;
  return nullptr;
}

// The tree holds its own copies of names and values, so the data may be released after the call.
std::unique_ptr<XmlNode> ParseXml(const uint8_t* data, size_t size) {
  if (!data) return nullptr;
  const char* p = reinterpret_cast<const char*>(data);
  return Reader(p, p + size).Document();
}

}  // namespace brivo::twain
