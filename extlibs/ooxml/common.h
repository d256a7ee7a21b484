// Pieces the Word and the Excel filler share: the budget of a fill, XML parts of the package, walks of their
// trees, relationships, media, field text.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ooxml/ooxml.h"

namespace ooxml::detail {

// The memory one fill may take and the first reason it must stop, kept for its thread while it lives. Every
// allocation of pugixml's trees on that thread counts, with the parts read and made; one past the limit fails,
// so that a tree stops growing, and the fill is refused at its end.
class Budget {
 public:
  explicit Budget(uint64_t limit, const FillProgress* progress = nullptr);
  ~Budget();
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  // Whether the fill must stop, and why.
  bool Failed() const { return !reason_.empty(); }
  const std::string& Why() const { return reason_; }

  // On the budget of this thread, if there is one: false (and the budget failed) when n more bytes do not fit.
  static bool Charge(uint64_t n);
  static void Release(uint64_t n);
  // The first reason of this thread's budget to refuse the fill; a fill that is cancelled is refused too.
  static void Refuse(const std::string& why);
  static bool Refused();
  static std::string Reason();
  // How far the fill has come, from 0 to 100, to whoever wants to know.
  static void Progress(int percent);

 private:
  friend struct Allocator;
  uint64_t limit_, used_ = 0, id_;
  std::string reason_;
  const FillProgress* progress_;
  Budget* previous_;
};

// Calls enter(element) for every element below root in document order, and leave(element) after its children,
// without recursion; enter returns false to pass over the element's children. The walk changes nothing.
template <class Enter, class Leave>
void Walk(pugi::xml_node root, Enter enter, Leave leave) {
  pugi::xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      if (enter(n) && n.first_child()) {
        n = n.first_child();
        continue;
      }
      leave(n);
    }
    for (;;) {
      if (pugi::xml_node s = n.next_sibling()) {
        n = s;
        break;
      }
      n = n.parent();
      if (!n || n == root) return;
      leave(n);
    }
  }
}
template <class Enter>
void Walk(pugi::xml_node root, Enter enter) {
  Walk(root, enter, [](pugi::xml_node) {});
}
// The first element below root of that name in document order.
pugi::xml_node FirstBelow(pugi::xml_node root, const char* name);

// The part parsed; false when it is missing or no XML. A part beyond the limits refuses the fill.
bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc);

// A namespace and the prefix the fillers look its names up by ("" for the default namespace).
struct Namespace {
  const char* uri;
  const char* prefix;
};
// Renames the elements and prefixed attributes of those namespaces to the prefixes given, whatever prefixes
// the writer chose (Excel writes "xdr:wsDr", openpyxl "wsDr" in a default namespace), and declares them on
// the root. A part that already binds one of the prefixes to another namespace is left as it is.
void UsePrefixes(pugi::xml_document& doc, const std::vector<Namespace>& spaces);
bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc, const std::vector<Namespace>& spaces);

// Rows inserted: (row, rows inserted above it), by row from the top. A row at or below several moves by all.
using RowShifts = std::vector<std::pair<long, long>>;
long ShiftedRow(const RowShifts& shifts, long row);
// The formula with every row reference moved as the inserted rows move it. References qualified by a sheet
// name move when it is `sheet`; unqualified ones only when `local`. Texts in quotes and references into other
// workbooks stay as they are.
std::string ShiftFormulaRows(const std::string& formula, const std::string& sheet, bool local, const RowShifts& shifts);
std::string ShiftFormulaRows(const std::string& formula, const std::string& sheet, bool local, long row, long shift);
void StoreXml(Package& pkg, const std::string& name, const pugi::xml_document& doc);

// "word/document.xml" -> "word/_rels/document.xml.rels".
std::string RelsName(const std::string& part);
// The target part of a relationship id of a part, resolved against the part's folder; empty when missing.
std::string RelTarget(const Package& pkg, const std::string& part, const std::string& id);
// Adds the picture as a new media part in `folder` with a relationship from `part`; its id.
std::string AddPictureRel(Package& pkg, const std::string& part, const std::string& folder, const Picture& pic);

// The report's fields by name; a table cell field that is none of them stands for its cell's text, or for an
// empty text when there is no such cell. The content must outlive this.
class Fields {
 public:
  explicit Fields(const ReportContent& content);
  // The value of a field text, or null.
  const std::string* Find(std::string_view text) const;
  size_t Longest() const { return longest_; }

 private:
  const ReportContent& content_;
  std::unordered_map<std::string_view, const std::string*> values_;
  size_t longest_ = 0;
};

// Replaces the fields in the joined text of a group of texts (a paragraph's runs, a cell's), read once from the
// start: a field may be split across them, its value goes where it starts, and values are not read again. The
// texts are edited in place; true when any changed.
bool ReplaceFields(std::vector<pugi::xml_node>& texts, const Fields& fields);

// Whether a text has the form of a table placeholder ("{{MH}}", "{{MT}}", "{{MT.t}}", "{{MT.t.r}}"), whatever
// it refers to.
bool TablePlaceholderForm(const std::string& text);

inline constexpr double kEmuPerPoint = 12700.0;

// A placeholder's box and image number, and what goes in it: the picture it takes (none: null) and that
// picture's fitted size in EMU as attribute texts.
struct Box {
  int number;
  double w, h;  // points
};
struct Fitted {
  const Picture* picture = nullptr;
  std::string cx, cy;
};
std::vector<Fitted> FitPictures(const std::vector<Box>& boxes, const std::vector<Picture>& pictures);

// Runs a fill under its budget: false with the reason when it failed, was refused or ran out of memory.
template <class Fill>
bool Guarded(const Limits& limits, const FillProgress& progress, std::string& why, Fill fill) {
  Budget budget(limits.maxMemory, &progress);
  try {
    const bool ok = fill();
    if (budget.Failed()) {
      why = budget.Why();
      return false;
    }
    return ok;
  } catch (const std::bad_alloc&) {
    why = budget.Failed() ? budget.Why() : "not enough memory to fill the report";
  } catch (const std::exception& e) {
    why = std::string("the report could not be filled: ") + e.what();
  }
  return false;
}

}  // namespace ooxml::detail
