#include "common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace ooxml {

int PlaceholderNumber(const std::string& text) {
  if (text == "{{IP}}") return 0;
  if (text.rfind("{{IP", 0) != 0) return -1;
  size_t i = 4;
  unsigned long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n = n * 10 + static_cast<unsigned long>(text[i] - '0');
    if (n > 1000000) return -1;
    ++i;
  }
  return i == 4 ? -1 : static_cast<int>(n);
}

std::vector<int> ChoosePictures(const std::vector<int>& numbers, size_t pictureCount) {
  bool numbered = !numbers.empty();
  for (int n : numbers) numbered = numbered && n >= 1;
  std::vector<int> out;
  for (size_t k = 0; k < numbers.size(); ++k) {
    size_t idx = numbered ? static_cast<size_t>(numbers[k] - 1) : k;
    out.push_back(idx < pictureCount ? static_cast<int>(idx) : -1);
  }
  return out;
}

std::pair<double, double> FitIntoBox(int w, int h, double boxW, double boxH) {
  if (w <= 0 || h <= 0) return {boxW, boxH};
  double s = std::min(boxW / w, boxH / h);
  return {w * s, h * s};
}

namespace {
// Strict "{{MT" ( "." number )* "}}" with at most two numbers.
bool ParseNumbers(const std::string& t, const char* head, std::vector<long>& nums) {
  std::string h = head;
  if (t.rfind(h, 0) != 0 || t.size() < h.size() + 2 || t.compare(t.size() - 2, 2, "}}") != 0) return false;
  std::string mid = t.substr(h.size(), t.size() - h.size() - 2);
  size_t i = 0;
  while (i < mid.size()) {
    if (mid[i] != '.') return false;
    size_t j = ++i;
    long v = 0;
    while (j < mid.size() && mid[j] >= '0' && mid[j] <= '9' && j - i < 9) v = v * 10 + (mid[j++] - '0');
    if (j == i || (j < mid.size() && mid[j] != '.')) return false;
    nums.push_back(v);
    i = j;
  }
  return true;
}
}  // namespace

TablePlaceholder ParseTablePlaceholder(const std::string& text, const ReportContent& content) {
  TablePlaceholder p;
  if (text == "{{MH}}") {
    p.kind = TablePlaceholder::kHeader;
    return p;
  }
  std::vector<long> n;
  if (!ParseNumbers(text, "{{MT", n) || n.size() > 2) return p;
  if (n.empty()) {
    p.kind = TablePlaceholder::kAll;
    return p;
  }
  if (n[0] < 1 || static_cast<size_t>(n[0]) > content.tables.size()) return p;
  p.table = static_cast<int>(n[0]);
  if (n.size() == 1) {
    p.kind = TablePlaceholder::kTable;
    return p;
  }
  if (n[1] < 1 || static_cast<size_t>(n[1]) > content.tables[n[0] - 1].size()) return {};
  p.kind = TablePlaceholder::kRow;
  p.row = static_cast<int>(n[1]);
  return p;
}

namespace detail {

bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc) {
  const std::string* bytes = pkg.Part(name);
  return bytes && doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
}

namespace {

using Scope = std::map<std::string, std::string>;  // prefix -> namespace
// Real parts declare a handful; a hostile one declaring a new prefix on each of many nested elements would
// make every level's scope grow.
constexpr size_t kMaxPrefixes = 256;

bool Declaration(const pugi::xml_attribute& a, std::string& prefix) {
  const char* n = a.name();
  if (std::strcmp(n, "xmlns") == 0) {
    prefix.clear();
    return true;
  }
  if (std::strncmp(n, "xmlns:", 6) != 0) return false;
  prefix = n + 6;
  return true;
}

// Calls fn(element, scope of its namespaces) for every element in document order, without recursion (a
// hostile part may nest deeply).
template <class Fn>
void ForEachElement(pugi::xml_node root, Fn fn) {
  struct Frame {
    pugi::xml_node node;
    std::shared_ptr<const Scope> scope;
  };
  std::vector<Frame> todo;
  auto none = std::make_shared<const Scope>();
  for (auto c = root.last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element) todo.push_back({c, none});
  while (!todo.empty()) {
    Frame f = std::move(todo.back());
    todo.pop_back();
    std::shared_ptr<const Scope> scope = f.scope;
    std::unique_ptr<Scope> own;
    std::string prefix;
    for (auto a : f.node.attributes()) {
      if (!Declaration(a, prefix)) continue;
      if (!own) own = std::make_unique<Scope>(*f.scope);
      if (own->size() < kMaxPrefixes || own->count(prefix)) (*own)[prefix] = a.value();
    }
    if (own) scope = std::move(own);
    fn(f.node, *scope);
    for (auto c = f.node.last_child(); c; c = c.previous_sibling())
      if (c.type() == pugi::node_element) todo.push_back({c, scope});
  }
}

}  // namespace

void UsePrefixes(pugi::xml_document& doc, const std::vector<Namespace>& spaces) {
  auto root = doc.document_element();
  if (!root) return;
  bool clash = false;
  ForEachElement(doc, [&](pugi::xml_node n, const Scope&) {
    std::string prefix;
    for (auto a : n.attributes())
      if (Declaration(a, prefix))
        for (const Namespace& s : spaces) clash = clash || (prefix == s.prefix && std::strcmp(a.value(), s.uri) != 0);
  });
  if (clash) return;
  std::vector<bool> used(spaces.size());
  // The namespace a name's prefix stands for in scope, as an index into spaces; -1 for another.
  auto which = [&](const char* name, const Scope& scope, bool attribute, const char*& local) {
    const char* colon = std::strchr(name, ':');
    local = colon ? colon + 1 : name;
    if (!colon && attribute) return -1;  // unprefixed attributes are in no namespace
    auto it = scope.find(colon ? std::string(name, colon) : std::string());
    if (it == scope.end()) return -1;
    for (size_t k = 0; k < spaces.size(); ++k)
      if (it->second == spaces[k].uri) return static_cast<int>(k);
    return -1;
  };
  auto rename = [](auto thing, const char* prefix, const char* local) {
    std::string name = *prefix ? std::string(prefix) + ":" + local : std::string(local);
    if (name != thing.name()) thing.set_name(name.c_str());
  };
  ForEachElement(doc, [&](pugi::xml_node n, const Scope& scope) {
    const char* local;
    if (int k = which(n.name(), scope, false, local); k >= 0) {
      rename(n, spaces[k].prefix, local);
      used[k] = true;
    }
    std::string prefix;
    for (auto a : n.attributes()) {
      if (Declaration(a, prefix)) continue;
      int k = which(a.name(), scope, true, local);
      if (k < 0 || !*spaces[k].prefix) continue;
      rename(a, spaces[k].prefix, local);
      used[k] = true;
    }
  });
  for (size_t k = 0; k < spaces.size(); ++k) {
    if (!used[k]) continue;
    std::string decl = *spaces[k].prefix ? std::string("xmlns:") + spaces[k].prefix : std::string("xmlns");
    if (!root.attribute(decl.c_str())) root.append_attribute(decl.c_str()) = spaces[k].uri;
  }
}

bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc, const std::vector<Namespace>& spaces) {
  if (!LoadXml(pkg, name, doc)) return false;
  UsePrefixes(doc, spaces);
  return true;
}

void StoreXml(Package& pkg, const std::string& name, const pugi::xml_document& doc) {
  std::ostringstream os;
  doc.save(os, "", pugi::format_raw, pugi::encoding_utf8);
  pkg.Put(name, os.str());
}

std::string RelsName(const std::string& part) {
  size_t slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

namespace {
std::string Resolve(const std::string& part, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  size_t slash = part.rfind('/');
  std::vector<std::string> segs;
  std::string base = slash == std::string::npos ? "" : part.substr(0, slash);
  std::stringstream ss(base + "/" + target);
  std::string s;
  while (std::getline(ss, s, '/')) {
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      if (!segs.empty()) segs.pop_back();
    } else {
      segs.push_back(s);
    }
  }
  std::string out;
  for (auto& x : segs) out += (out.empty() ? "" : "/") + x;
  return out;
}
}  // namespace

std::string RelTarget(const Package& pkg, const std::string& part, const std::string& id) {
  pugi::xml_document rels;
  if (!LoadXml(pkg, RelsName(part), rels)) return {};
  for (auto r : rels.child("Relationships").children("Relationship"))
    if (id == r.attribute("Id").value()) return Resolve(part, r.attribute("Target").value());
  return {};
}

std::string AddPictureRel(Package& pkg, const std::string& part, const std::string& folder, const Picture& pic) {
  std::string relsName = RelsName(part);
  pugi::xml_document rels;
  if (!LoadXml(pkg, relsName, rels)) {
    auto root = rels.append_child("Relationships");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
  }
  auto root = rels.child("Relationships");
  int n = 1;
  auto taken = [&](const std::string& id) {
    for (auto r : root.children("Relationship"))
      if (id == r.attribute("Id").value()) return true;
    return false;
  };
  while (taken("rIdBr" + std::to_string(n))) ++n;
  std::string id = "rIdBr" + std::to_string(n);
  int m = 1;
  std::string media;
  do media = folder + "/brivo" + std::to_string(m++) + "." + pic.extension;
  while (pkg.Has(media));
  pkg.Put(media, pic.bytes);
  auto r = root.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  // The target relative to the part's folder.
  std::string partDir = part.substr(0, part.rfind('/') + 1);
  std::string common = partDir;
  std::string up;
  while (!common.empty() && media.rfind(common, 0) != 0) {
    common.pop_back();
    common = common.substr(0, common.rfind('/') + 1);
    up += "../";
  }
  std::string target = up + media.substr(common.size());
  r.append_attribute("Target") = target.c_str();
  StoreXml(pkg, relsName, rels);

  pugi::xml_document types;
  if (LoadXml(pkg, "[Content_Types].xml", types)) {
    auto t = types.child("Types");
    bool have = false;
    for (auto d : t.children("Default")) {
      std::string e = d.attribute("Extension").value();
      for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      have = have || e == pic.extension;
    }
    if (!have) {
      auto d = t.prepend_child("Default");
      d.append_attribute("Extension") = pic.extension.c_str();
      d.append_attribute("ContentType") = ("image/" + pic.extension).c_str();
      StoreXml(pkg, "[Content_Types].xml", types);
    }
  }
  return id;
}

std::vector<Fitted> FitPictures(const std::vector<Box>& boxes, const std::vector<Picture>& pictures) {
  std::vector<int> numbers;
  for (auto& b : boxes) numbers.push_back(b.number);
  auto choice = ChoosePictures(numbers, pictures.size());
  std::vector<Fitted> out(boxes.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    if (choice[k] < 0) continue;
    const Picture& pic = pictures[choice[k]];
    auto [w, h] = FitIntoBox(pic.width, pic.height, boxes[k].w, boxes[k].h);
    out[k] = {&pic, std::to_string(static_cast<long long>(w * kEmuPerPoint + 0.5)),
              std::to_string(static_cast<long long>(h * kEmuPerPoint + 0.5))};
  }
  return out;
}

bool ReplaceInTexts(std::vector<pugi::xml_node>& texts, const std::string& field, const std::string& value) {
  if (field.empty() || texts.empty()) return false;
  std::vector<std::string> parts;
  for (auto& t : texts) parts.push_back(t.text().get());
  bool changed = false;
  size_t from = 0;  // in the joined text, past the last replacement
  for (;;) {
    std::string joined;
    std::vector<size_t> start;
    for (auto& p : parts) {
      start.push_back(joined.size());
      joined += p;
    }
    size_t at = joined.find(field, from);
    if (at == std::string::npos) break;
    size_t end = at + field.size();
    size_t i = 0;
    while (i + 1 < parts.size() && start[i + 1] <= at) ++i;
    size_t j = i;
    while (j + 1 < parts.size() && start[j + 1] < end) ++j;
    std::string head = parts[i].substr(0, at - start[i]);
    std::string tail = parts[j].substr(end - start[j]);
    for (size_t k = i; k <= j; ++k) parts[k].clear();
    parts[i] = head + value + (i == j ? tail : "");
    if (i != j) parts[j] = tail;
    from = at + value.size();
    changed = true;
  }
  if (!changed) return false;
  for (size_t k = 0; k < texts.size(); ++k) {
    if (parts[k] == texts[k].text().get()) continue;
    texts[k].text().set(parts[k].c_str());
    if (!texts[k].attribute("xml:space")) texts[k].append_attribute("xml:space") = "preserve";
  }
  return true;
}

}  // namespace detail
}  // namespace ooxml
