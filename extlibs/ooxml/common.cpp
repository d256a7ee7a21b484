/*
 * Holds the shared steps of filling an Office Open XML report template: recognising placeholders,
 * loading and storing the package's XML parts, adding pictures, and replacing fields in text. A
 * part goes through LoadXml, which can also rename its namespace prefixes to the ones the caller
 * expects, is changed as a pugixml tree, and goes back through StoreXml. Memory is counted on the
 * Budget made last on the current thread, reached through a thread-local pointer rather than a
 * parameter. A refusal or a cancellation leaves its reason there, so after a false or empty result
 * the Budget tells a refusal from something merely absent.
 */
#include "common.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "inputguard/budget.h"

namespace ooxml {

// The smaller of 512 MiB and what inputguard grants, so the default never exceeds the latter.
uint64_t DefaultMaxMemory() { return std::min<uint64_t>(512u << 20, inputguard::MemoryBudget()); }

// Gives 0 for a picture placeholder without a number, the number for one with it ("{{IP3}}" gives
// 3), and -1 for other text. Zero therefore means "no number" to ChoosePictures, whose numbers
// count from 1.
int PlaceholderNumber(const std::string& text) {
  if (text == "{{IP}}") return 0;
  if (text.rfind("{{IP", 0) != 0) return -1;
  size_t i = 4;
  unsigned long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n = n * 10 + static_cast<unsigned long>(text[i] - '0');
    // Checked at each digit, so n stays far below the range of int and a long run of digits cannot
    // overflow it.
    if (n > 1000000) return -1;
    ++i;
  }
  return i == 4 ? -1 : static_cast<int>(n);
}

// Gives an index into the pictures for each placeholder, or -1 where there is no such picture. The
// numbers count only if every placeholder has one: {2, 1} gives {1, 0}, but {2, 0} falls back to
// the order of appearance and gives {0, 1}.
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

// Keeps the aspect ratio and also enlarges: 400 x 200 in a 100 x 100 box has the scale min(0.25,
// 0.5) and becomes 100 x 50. A picture of unknown size takes the whole box, which also avoids
// dividing by zero.
std::pair<double, double> FitIntoBox(int w, int h, double boxW, double boxH) {
  if (w <= 0 || h <= 0) return {boxW, boxH};
  double s = std::min(boxW / w, boxH / h);
  return {w * s, h * s};
}

namespace {
// Strict "{{MT" ( "." number )* "}}" with at most two numbers.
bool ParseNumbers(const std::string& t, const char* head, std::vector<long>& nums) {
  std::string h = head;
  // The length check keeps the head and the closing braces from sharing characters, and the substr
  // below from wrapping.
  if (t.rfind(h, 0) != 0 || t.size() < h.size() + 2 || t.compare(t.size() - 2, 2, "}}") != 0) return false;
  std::string mid = t.substr(h.size(), t.size() - h.size() - 2);
  size_t i = 0;
  while (i < mid.size()) {
    if (mid[i] != '.') return false;
    // Steps over the dot; j then runs to the end of the digits.
    size_t j = ++i;
    long v = 0;
    while (j < mid.size() && mid[j] >= '0' && mid[j] <= '9' && j - i < 9) v = v * 10 + (mid[j++] - '0');
    // Refuses an empty number, as in "{{MT.}}", and a tenth digit, which is neither a dot nor the
    // end. Nine digits fit even a 32-bit long. nums may already hold earlier numbers when this
    // returns false.
    if (j == i || (j < mid.size() && mid[j] != '.')) return false;
    nums.push_back(v);
    i = j;
  }
  return true;
}
}  // namespace

// Checks the placeholder against the tables there are: "{{MT.2.3}}" is row 3 of table 2, both kept
// counting from 1. Text of another form, or a number out of range, gives a default-made result.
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
  // p already carries the table number here, so a fresh result is returned instead of p.
  if (n[1] < 1 || static_cast<size_t>(n[1]) > content.tables[n[0] - 1].size()) return {};
  p.kind = TablePlaceholder::kRow;
  p.row = static_cast<int>(n[1]);
  return p;
}

namespace detail {

// pugixml's memory, counted on the budget of the thread that takes it. Each block carries its size and the
// budget it was counted on, so that it is given back only to that one.
struct alignas(16) BlockHeader {
  // The two fields fill exactly 16 bytes, so the memory handed out behind the header keeps a
  // 16-byte alignment.
  uint64_t size;
  // 0 for a block taken while no budget was active; real ids start at 1.
  uint64_t budget;
};
// The innermost budget of this thread, or null, in which case nothing is limited or counted.
thread_local Budget* tBudget = nullptr;
// Source of the ids. Unlike an address, an id is not used again when a later Budget happens to lie
// where an earlier one did.
std::atomic<uint64_t> gBudgets{0};

struct Allocator {
  // Charges before allocating and gives the charge back if malloc fails. The null result makes
  // pugixml report that it is out of memory, which LoadXml turns into a refusal. The header itself
  // is not counted.
  static void* Allocate(size_t n) {
    Budget* b = tBudget;
    if (b && !Budget::Charge(n)) return nullptr;
    void* p = std::malloc(n + sizeof(BlockHeader));
    if (!p) {
      if (b) Budget::Release(n);
      return nullptr;
    }
    auto* h = static_cast<BlockHeader*>(p);
    h->size = n;
    h->budget = b ? b->id_ : 0;
    return h + 1;
  }
  static void Deallocate(void* p) {
    if (!p) return;
    auto* h = static_cast<BlockHeader*>(p) - 1;
    // A block may outlive its budget or be freed under a nested one; it is then freed without
    // crediting a budget that never paid for it.
    if (tBudget && h->budget == tBudget->id_) Budget::Release(h->size);
    std::free(h);
  }
};
// Before any tree is made: a block must be freed by the allocator that made it.
const bool kCounted = (pugi::set_memory_management_functions(Allocator::Allocate, Allocator::Deallocate), true);

// Budgets nest: the new one takes over the thread until its destructor restores the previous one.
// They must therefore be destroyed in reverse order, on the thread that made them.
Budget::Budget(uint64_t limit, const FillProgress* progress)
    : limit_(limit), id_(++gBudgets), progress_(progress), previous_(tBudget) {
  (void)kCounted;
  tBudget = this;
}
Budget::~Budget() { tBudget = previous_; }

bool Budget::Charge(uint64_t n) {
  Budget* b = tBudget;
  if (!b) return true;
  // Compares with what is left instead of adding n to used_, as the sum could overflow. With a
  // limit of 100 and 90 used, 10 passes and 11 is refused, leaving used_ as it was.
  if (n > b->limit_ - std::min(b->used_, b->limit_)) {
    Refuse("the filled report would need more than " + std::to_string(b->limit_ >> 20) + " MiB");
    return false;
  }
  b->used_ += n;
  return true;
}
// Credits whichever budget is current, so a caller must release under the same one it charged.
void Budget::Release(uint64_t n) {
  if (Budget* b = tBudget) b->used_ -= std::min(n, b->used_);
}
// The first reason stays, as later failures mostly follow from it. An empty reason gets a general
// text, because Refused() takes a non-empty reason as its sign.
void Budget::Refuse(const std::string& why) {
  if (Budget* b = tBudget; b && b->reason_.empty()) b->reason_ = why.empty() ? std::string("the report cannot be filled") : why;
}
// Also polls the caller's cancel callback. Once it says yes the reason is stored, so the
// cancellation holds and the callback is not asked again.
bool Budget::Refused() {
  Budget* b = tBudget;
  if (!b) return false;
  if (b->reason_.empty() && b->progress_ && b->progress_->cancelled && b->progress_->cancelled()) b->reason_ = "cancelled";
  return !b->reason_.empty();
}
void Budget::Progress(int percent) {
  if (Budget* b = tBudget; b && b->progress_ && b->progress_->report) b->progress_->report(std::clamp(percent, 0, 100));
}
std::string Budget::Reason() { return tBudget ? tBudget->reason_ : std::string(); }

// The test of found inside the callback keeps the first match even if Walk visits further elements
// after a false. The result is an empty node if nothing matches.
pugi::xml_node FirstBelow(pugi::xml_node root, const char* name) {
  pugi::xml_node found;
  Walk(root, [&](pugi::xml_node n) {
    if (!found && std::strcmp(n.name(), name) == 0) found = n;
    return !found;
  });
  return found;
}

// False with no reason on the budget means the part is absent or not well-formed; if Read gave a
// reason, it is passed on as a refusal.
bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc) {
  std::string bytes, why;
  if (!pkg.Read(name, bytes, why)) {
    if (!why.empty()) Budget::Refuse(why);
    return false;
  }
  // The raw bytes and the tree exist together while parsing, so the bytes are charged for that
  // time on top of the tree's own blocks.
  if (!Budget::Charge(bytes.size())) return false;
  // Keeps text that is only white space when it is an element's sole content, so a run holding a
  // single space does not lose it.
  const auto result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  Budget::Release(bytes.size());
  // If the budget refused the block, Charge has already left its reason and this changes nothing;
  // if malloc failed, it supplies the general one.
  if (result.status == pugi::status_out_of_memory) Budget::Refuse({});
  return static_cast<bool>(result);
}

namespace {

// Tells whether the attribute declares a namespace and, if so, sets prefix: "xmlns" gives the
// empty prefix, "xmlns:w" gives "w".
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

// The namespaces in scope of the element a walk is at: for each prefix the bindings from the outermost in, so
// that entering and leaving an element costs what it declares, however deep the part nests.
class Scope {
 public:
  void Enter(pugi::xml_node n) {
    // Pushed even for an element that declares nothing, so that each Leave has its own entry to
    // pop.
    auto& mine = declared_.emplace_back();
    std::string prefix;
    for (auto a : n.attributes())
      if (Declaration(a, prefix)) {
        // The pointer leads into the document, so declarations must not be changed or removed
        // during the walk.
        bound_[prefix].push_back(a.value());
        mine.push_back(prefix);
      }
  }
  void Leave() {
    for (const std::string& p : declared_.back()) bound_[p].pop_back();
    declared_.pop_back();
  }
  const char* Find(const std::string& prefix) const {
    auto it = bound_.find(prefix);
    return it == bound_.end() || it->second.empty() ? nullptr : it->second.back();
  }

 private:
  std::unordered_map<std::string, std::vector<const char*>> bound_;
  std::vector<std::vector<std::string>> declared_;
};

// Calls fn(element, scope of its namespaces) for every element in document order, without recursion.
template <class Fn>
void ForEachElement(pugi::xml_node root, Fn fn) {
  Scope scope;
  Walk(
      root,
      [&](pugi::xml_node n) {
        // Entered before fn runs, because an element's own declarations already apply to its own
        // name.
        scope.Enter(n);
        fn(n, scope);
        return true;
      },
      [&](pugi::xml_node) { scope.Leave(); });
}

}  // namespace

// Renames elements and attributes of the given namespaces to fixed prefixes, so that later code
// can search by plain names: if "w" is wanted and the file binds "ns0" to the same URI, "ns0:p"
// becomes "w:p".
void UsePrefixes(pugi::xml_document& doc, const std::vector<Namespace>& spaces) {
  auto root = doc.document_element();
  if (!root) return;
  // If a wanted prefix is bound to another URI anywhere in the part, renamed names could fall into
  // that namespace, so the document is then left as it is.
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
    // A name without a colon is looked up under the empty prefix, which is the default namespace.
    const char* uri = scope.Find(colon ? std::string(name, colon) : std::string());
    if (!uri) return -1;
    for (size_t k = 0; k < spaces.size(); ++k)
      if (std::strcmp(uri, spaces[k].uri) == 0) return static_cast<int>(k);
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
      // Declarations stay, as names of other namespaces and the scope's stored pointers still
      // depend on them.
      if (Declaration(a, prefix)) continue;
      int k = which(a.name(), scope, true, local);
      // Without a prefix an attribute would leave its namespace, so it keeps the one it has.
      if (k < 0 || !*spaces[k].prefix) continue;
      rename(a, spaces[k].prefix, local);
      used[k] = true;
    }
  });
  for (size_t k = 0; k < spaces.size(); ++k) {
    if (!used[k]) continue;
    std::string decl = *spaces[k].prefix ? std::string("xmlns:") + spaces[k].prefix : std::string("xmlns");
    // A declaration already on the root has the right URI, since the clash check above has passed.
    if (!root.attribute(decl.c_str())) root.append_attribute(decl.c_str()) = spaces[k].uri;
  }
}

bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc, const std::vector<Namespace>& spaces) {
  if (!LoadXml(pkg, name, doc)) return false;
  UsePrefixes(doc, spaces);
  return true;
}

void StoreXml(Package& pkg, const std::string& name, const pugi::xml_document& doc) {
  // Counted as it is written: the parts put are held until the package is saved.
  struct Writer : pugi::xml_writer {
    std::string out;
    bool full = false;
    void write(const void* data, size_t size) override {
      // After the first refused chunk the rest is dropped, so a truncated part is never put into
      // the package.
      if (full || !Budget::Charge(size)) {
        full = true;
        return;
      }
      out.append(static_cast<const char*>(data), size);
    }
  } w;
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  if (!w.full) pkg.Put(name, std::move(w.out));
}

// "word/document.xml" gives "word/_rels/document.xml.rels", and an empty part name gives the
// package's own "_rels/.rels".
std::string RelsName(const std::string& part) {
  size_t slash = part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

namespace {
// Turns a relationship target into a package name: "../media/a.png" seen from "word/document.xml"
// gives "media/a.png". A leading slash counts from the package root, and a ".." above the root is
// ignored.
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

// Puts the picture into the package, relates it to the part and registers its file type, then
// returns the new relationship id for the drawing to refer to. pic.extension must be in lower case
// and also serve as the image subtype, since both the comparison and the content type below use it
// as it stands.
std::string AddPictureRel(Package& pkg, const std::string& part, const std::string& folder, const Picture& pic) {
  std::string relsName = RelsName(part);
  pugi::xml_document rels;
  if (!LoadXml(pkg, relsName, rels)) {
    auto root = rels.append_child("Relationships");
    root.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
  }
  auto root = rels.child("Relationships");
  int n = 1;
  // Ids must be unique within a relationships part, so those in use are gathered before the first
  // free number is sought.
  std::unordered_set<std::string> taken;
  for (auto r : root.children("Relationship")) taken.insert(r.attribute("Id").value());
  while (taken.count("rIdBr" + std::to_string(n))) ++n;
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
  // Climbs until the folder contains the picture: from "ppt/slides/" to "ppt/media/x.png" it drops
  // "slides/", adds one "../" and ends with "../media/x.png". An empty common folder ends the loop
  // at the latest.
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
    // One Default entry covers all files of an extension, so it is added just for the first
    // picture of its kind.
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

// The result runs parallel to boxes; a box without a picture keeps a default-made entry. The
// entries point into pictures, which must outlive them.
std::vector<Fitted> FitPictures(const std::vector<Box>& boxes, const std::vector<Picture>& pictures) {
  std::vector<int> numbers;
  for (auto& b : boxes) numbers.push_back(b.number);
  auto choice = ChoosePictures(numbers, pictures.size());
  std::vector<Fitted> out(boxes.size());
  for (size_t k = 0; k < boxes.size(); ++k) {
    if (choice[k] < 0) continue;
    const Picture& pic = pictures[choice[k]];
    auto [w, h] = FitIntoBox(pic.width, pic.height, boxes[k].w, boxes[k].h);
    // Adding a half before the cast rounds to the nearest whole EMU, as the extents are written as
    // integers.
    out[k] = {&pic, std::to_string(static_cast<long long>(w * kEmuPerPoint + 0.5)),
              std::to_string(static_cast<long long>(h * kEmuPerPoint + 0.5))};
  }
  return out;
}

// Keeps a reference to content and pointers to its values, so content must outlive this object and
// stay unchanged.
Fields::Fields(const ReportContent& content) : content_(content) {
  values_.reserve(content.fields.size());
  for (const auto& [field, value] : content.fields) {
    // The first "}}" must be the end of the name, because ReplaceFields pairs a "{{" with the
    // first "}}" after it and could never find another kind.
    if (field.size() < 4 || field.compare(0, 2, "{{") != 0 || field.find("}}") != field.size() - 2) continue;
    // Of fields with the same name the first one counts.
    if (values_.emplace(field, &value).second) longest_ = std::max(longest_, field.size());
  }
  // The longest cell field has 5 + 9 + 1 + 10 + 1 + 9 + 2 = 37 characters, so 40 lets it through
  // ReplaceFields' length check.
  longest_ = std::max<size_t>(longest_, 40);  // a table cell field
}

namespace {
// "{{MT." t "." ["-"] r "." c "}}" with at most nine digits a number: the three numbers.
bool CellField(std::string_view t, long n[3]) {
  // The shortest form, "{{MT.1.1.1}}", has 12 characters.
  if (t.size() < 12 || t.substr(0, 5) != "{{MT." || t.substr(t.size() - 2) != "}}") return false;
  t = t.substr(5, t.size() - 7);
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    const bool minus = k == 1 && i < t.size() && t[i] == '-';
    i += minus;
    size_t j = i;
    long v = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9' && j - i < 9) v = v * 10 + (t[j++] - '0');
    // The first two numbers must be followed by a dot, the third by the end of the text.
    if (j == i || (k < 2 ? j >= t.size() || t[j] != '.' : j != t.size())) return false;
    n[k] = minus ? -v : v;
    i = j + 1;
  }
  return true;
}
}  // namespace

// Null means the text is no field and stays as written; a pointer to the empty string means a cell
// field without a cell, which is replaced by nothing.
const std::string* Fields::Find(std::string_view text) const {
  static const std::string kEmpty;
  if (auto it = values_.find(text); it != values_.end()) return it->second;
  long n[3];
  if (!CellField(text, n)) return nullptr;
  // Table t, row r (from the end when negative), visible column c, all from 1; no such cell: empty.
  if (n[0] < 1 || static_cast<size_t>(n[0]) > content_.tables.size()) return &kEmpty;
  const auto& rows = content_.tables[n[0] - 1];
  const long count = static_cast<long>(rows.size());
  // With 5 rows, 2 gives index 1, -1 gives 4, and -6 gives -1, which the next line turns into an
  // empty value.
  const long r = n[1] > 0 ? n[1] - 1 : count + n[1];
  if (n[1] == 0 || r < 0 || r >= count) return &kEmpty;
  const auto& row = rows[static_cast<size_t>(r)];
  return n[2] >= 1 && static_cast<size_t>(n[2]) <= row.size() ? &row[n[2] - 1] : &kEmpty;
}

// A field may be split over several text nodes, so they are searched as one string. The value goes
// into the node where the field starts: "Hi {{na" and "me}}!" with the value "Bo" become "Hi Bo"
// and "!". Inserted values are not searched again.
bool ReplaceFields(std::vector<pugi::xml_node>& texts, const Fields& fields) {
  if (texts.empty()) return false;
  std::string joined;
  std::vector<size_t> start;
  for (auto& t : texts) {
    start.push_back(joined.size());
    joined += t.text().get();
  }
  start.push_back(joined.size());
  struct Match {
    size_t at, end;
    const std::string* value;
  };
  std::vector<Match> found;
  // Each "{{" with the first "}}" after it; the "}}" is looked for again only once passed, so that the text is
  // read once.
  size_t close = 0;
  bool haveClose = false;
  for (size_t i = joined.find("{{"); i != std::string::npos;) {
    if (!haveClose || close < i + 2) {
      close = joined.find("}}", i + 2);
      haveClose = true;
    }
    if (close == std::string::npos) break;
    const size_t end = close + 2;
    // Nothing longer can be a field, so a stray "{{" far from its "}}" costs no lookup.
    if (end - i <= fields.Longest()) {
      if (const std::string* v = fields.Find(std::string_view(joined).substr(i, end - i))) {
        found.push_back({i, end, v});
        i = joined.find("{{", end);
        continue;
      }
    }
    // Advances by one character, so that in "{{{name}}" the field starting at the second brace is
    // still found.
    i = joined.find("{{", i + 1);
  }
  if (found.empty()) return false;
  size_t m = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    const size_t from = start[k], to = start[k + 1];
    if (m >= found.size() || found[m].at >= to) continue;  // untouched
    std::string out;
    size_t p = from;
    while (p < to) {
      if (m < found.size() && found[m].at < to) {
        // False when the field began in an earlier node, which already holds the value; this node
        // then just loses its share of the field.
        if (found[m].at >= p) {
          out.append(joined, p, found[m].at - p);
          out += *found[m].value;
        }
        p = std::min(found[m].end, to);
        // A field ending exactly at this node's end is finished here; otherwise m stays, so the
        // next node drops the remainder.
        if (found[m].end <= to) {
          ++m;
          continue;
        }
        break;  // the field goes on in the next text
      }
      out.append(joined, p, to - p);
      p = to;
    }
    texts[k].text().set(out.c_str());
    // A value or the text left around it may begin or end with spaces, which could otherwise be
    // dropped when the document is read.
    if (!texts[k].attribute("xml:space")) texts[k].append_attribute("xml:space") = "preserve";
  }
  return true;
}

// Checks the form alone: "{{MT.9}}" passes even if the report has fewer tables, where
// ParseTablePlaceholder would not accept it.
bool TablePlaceholderForm(const std::string& text) {
  if (text == "{{MH}}" || text == "{{MT}}") return true;
  std::vector<long> n;
  return ParseNumbers(text, "{{MT", n) && !n.empty() && n.size() <= 2;
}

}  // namespace detail
}  // namespace ooxml
