#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "common.h"

namespace ooxml {

using detail::kEmuPerPoint;

namespace {

// The prefixes Word writes, which the filler looks names up by; other writers (Python's ElementTree: "ns0:")
// may choose others.
const std::vector<detail::Namespace> kWordSpaces = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", "wp"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://schemas.openxmlformats.org/drawingml/2006/picture", "pic"},
    {"urn:schemas-microsoft-com:vml", "v"},
    {"urn:schemas-microsoft-com:office:office", "o"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"}};

// The w:t of a paragraph that belong to it and not to a paragraph nested in it (text boxes).
void ParagraphTexts(pugi::xml_node p, std::vector<pugi::xml_node>& out) {
  detail::Walk(p, [&](pugi::xml_node c) {
    const char* n = c.name();
    if (std::strcmp(n, "w:t") == 0) {
      out.push_back(c);
      return false;
    }
    return std::strcmp(n, "w:p") != 0;
  });
}

void CollectParagraphs(pugi::xml_node root, std::vector<pugi::xml_node>& out) {
  detail::Walk(root, [&](pugi::xml_node c) {
    if (std::strcmp(c.name(), "w:p") == 0) out.push_back(c);
    return true;
  });
}

void ReplaceFields(pugi::xml_node root, const detail::Fields& fields) {
  std::vector<pugi::xml_node> paragraphs;
  CollectParagraphs(root, paragraphs);
  std::vector<pugi::xml_node> texts;
  for (auto p : paragraphs) {
    texts.clear();
    ParagraphTexts(p, texts);
    detail::ReplaceFields(texts, fields);
    if (detail::Budget::Refused()) return;
  }
}

// ---- pictures

struct Placeholder {
  pugi::xml_node drawing;  // wp:inline, wp:anchor or (VML) v:shape
  bool vml;
  bool inl;
  int number;
  double w, h;  // points
};

// A length of a VML style ("100pt", "1.5in", "2cm", "40px") in points; 0 when there is none.
double VmlLength(const std::string& style, const char* key) {
  for (size_t at = 0; at < style.size();) {
    size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    std::string decl = style.substr(at, end - at);
    at = end + 1;
    size_t colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string name = decl.substr(0, colon);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != key) continue;
    std::string value = decl.substr(colon + 1);
    char* unit = nullptr;
    double v = std::strtod(value.c_str(), &unit);
    std::string u = unit;
    u.erase(0, u.find_first_not_of(" \t"));
    u.erase(u.find_last_not_of(" \t") + 1);
    static const std::pair<const char*, double> units[] = {{"pt", 1},       {"in", 72},  {"cm", 72 / 2.54}, {"mm", 7.2 / 2.54},
                                                           {"pc", 12},      {"px", 0.75}, {"", 0.75}};
    for (auto& [n, f] : units)
      if (u == n) return std::isfinite(v) ? v * f : 0;
    return 0;
  }
  return 0;
}

// Sets one declaration of a VML style, keeping the others.
std::string WithVmlLength(const std::string& style, const char* key, double points) {
  char value[64];
  std::snprintf(value, sizeof value, "%s:%.2fpt", key, points);
  std::string out;
  bool set = false;
  for (size_t at = 0; at <= style.size();) {
    size_t end = style.find(';', at);
    if (end == std::string::npos) end = style.size();
    std::string decl = style.substr(at, end - at);
    at = end + 1;
    std::string name = decl.substr(0, decl.find(':'));
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name == key) {
      decl = value;
      set = true;
    }
    if (!decl.empty()) out += (out.empty() ? "" : ";") + decl;
  }
  if (!set) out += (out.empty() ? "" : ";") + std::string(value);
  return out;
}

std::string PlaceholderText(pugi::xml_node pr, const char* title, const char* descr) {
  std::string text = pr.attribute(title).value();
  return text.empty() ? pr.attribute(descr).value() : text;
}

// The picture of a DrawingML placeholder (wp:inline or wp:anchor), as Word writes it.
pugi::xml_node DrawingPicture(pugi::xml_node d) {
  return d.child("a:graphic").child("a:graphicData").child("pic:pic");
}

// Every picture placeholder in document order: DrawingML pictures (inline or anchored) and the VML pictures of
// older templates ("w:pict" with a "v:shape" around a "v:imagedata"; floating when positioned absolutely).
// A VML fallback of a DrawingML picture is the same picture again and is skipped.
void CollectPlaceholders(pugi::xml_node root, std::vector<Placeholder>& out) {
  enum : uint8_t { kInPict = 1, kInFallback = 2 };
  std::vector<uint8_t> inside{0};  // by depth
  detail::Walk(
      root,
      [&](pugi::xml_node d) {
        uint8_t f = inside.back();
        const std::string name = d.name();
        if (name == "w:pict") f |= kInPict;
        if (name == "mc:Fallback") f |= kInFallback;
        inside.push_back(f);
        if (name == "v:shape" && (f & kInPict)) {
          auto data = d.child("v:imagedata");
          if (!data || !data.attribute("r:id") || (f & kInFallback)) return true;
          std::string text = PlaceholderText(d, "title", "alt");
          if (text.empty()) text = data.attribute("o:title").value();
          int number = PlaceholderNumber(text);
          std::string style = d.attribute("style").value();
          double w = VmlLength(style, "width"), h = VmlLength(style, "height");
          if (number >= 0 && w > 0 && h > 0)
            out.push_back({d, true, style.find("position:absolute") == std::string::npos, number, w, h});
          return true;
        }
        if (name != "wp:inline" && name != "wp:anchor") return true;
        int number = PlaceholderNumber(PlaceholderText(d.child("wp:docPr"), "title", "descr"));
        if (number < 0 || !DrawingPicture(d).child("pic:blipFill").child("a:blip")) return true;
        auto ext = d.child("wp:extent");
        double w = ext.attribute("cx").as_double() / kEmuPerPoint, h = ext.attribute("cy").as_double() / kEmuPerPoint;
        if (w > 0 && h > 0) out.push_back({d, false, name == "wp:inline", number, w, h});
        return true;
      },
      [&](pugi::xml_node) { inside.pop_back(); });
  // Inline pictures come first, then the floating ones.
  std::stable_partition(out.begin(), out.end(), [](const Placeholder& p) { return p.inl; });
}

void FillPictures(Package& pkg, const std::string& part, pugi::xml_document& doc, const ReportContent& content) {
  std::vector<Placeholder> list;
  CollectPlaceholders(doc, list);
  std::vector<detail::Box> boxes;
  for (auto& p : list) boxes.push_back({p.number, p.w, p.h});
  auto fitted = detail::FitPictures(boxes, content.pictures);
  for (size_t k = 0; k < list.size(); ++k) {
    if (!fitted[k].picture) continue;
    const Picture& pic = *fitted[k].picture;
    const std::string& cx = fitted[k].cx;
    const std::string& cy = fitted[k].cy;
    std::string id = detail::AddPictureRel(pkg, part, "word/media", pic);
    auto d = list[k].drawing;
    // The placeholder is now our picture: its title no longer names a placeholder.
    if (list[k].vml) {
      auto [w, h] = FitIntoBox(pic.width, pic.height, list[k].w, list[k].h);
      std::string style = WithVmlLength(WithVmlLength(d.attribute("style").value(), "width", w), "height", h);
      d.attribute("style") = style.c_str();
      auto data = d.child("v:imagedata");
      data.attribute("r:id") = id.c_str();
      for (auto [node, attr] : {std::pair{d, "title"}, {d, "alt"}, {data, "o:title"}})
        if (PlaceholderNumber(node.attribute(attr).value()) >= 0) node.remove_attribute(attr);
      continue;
    }
    d.child("wp:extent").attribute("cx") = cx.c_str();
    d.child("wp:extent").attribute("cy") = cy.c_str();
    DrawingPicture(d).child("pic:blipFill").child("a:blip").attribute("r:embed") = id.c_str();
    if (auto e = DrawingPicture(d).child("pic:spPr").child("a:xfrm").child("a:ext")) {
      e.attribute("cx") = cx.c_str();
      e.attribute("cy") = cy.c_str();
    }
    auto pr = d.child("wp:docPr");
    pr.remove_attribute("title");
    pr.remove_attribute("descr");
  }
}

// ---- tables

std::vector<pugi::xml_node> Children(pugi::xml_node n, const char* name) {
  std::vector<pugi::xml_node> v;
  for (auto c : n.children(name)) v.push_back(c);
  return v;
}

// The start of a cell's text, enough to tell a placeholder: at most `limit` characters and one more.
std::string CellText(pugi::xml_node tc, size_t limit) {
  std::string s;
  std::vector<pugi::xml_node> texts;
  for (auto p : tc.children("w:p")) {
    texts.clear();
    ParagraphTexts(p, texts);
    for (auto t : texts) {
      s += t.text().get();
      if (s.size() > limit) return s.substr(0, limit + 1);
    }
  }
  return s;
}

// One paragraph with one run holding the text, keeping the first paragraph's and run's formats.
void SetCellText(pugi::xml_node tc, const std::string& text) {
  auto p = tc.child("w:p");
  if (!p) p = tc.append_child("w:p");
  for (auto q = p.next_sibling("w:p"); q;) {
    auto next = q.next_sibling("w:p");
    tc.remove_child(q);
    q = next;
  }
  pugi::xml_node run = detail::FirstBelow(p, "w:r");
  pugi::xml_node rpr = run ? run.child("w:rPr") : pugi::xml_node();
  std::vector<pugi::xml_node> drop;
  for (auto c : p.children())
    if (std::string(c.name()) != "w:pPr") drop.push_back(c);
  auto r = p.append_child("w:r");
  if (rpr) r.append_copy(rpr);
  for (auto c : drop) p.remove_child(c);
  auto t = r.append_child("w:t");
  t.append_attribute("xml:space") = "preserve";
  t.text().set(text.c_str());
}

// Writes the texts into the row's cells from `column` on (as far as the row goes); with `clear` the row's other
// cells become empty.
void WriteRow(pugi::xml_node tr, size_t column, const std::vector<std::string>& texts, bool clear) {
  static const std::string kEmpty;
  size_t k = 0;
  for (auto tc : tr.children("w:tc")) {
    if (k >= column && k - column < texts.size()) {
      SetCellText(tc, texts[k - column]);
    } else if (clear) {
      SetCellText(tc, kEmpty);
    }
    ++k;
  }
}

long CellWidth(pugi::xml_node tbl, pugi::xml_node tc, size_t column) {
  long w = tc.child("w:tcPr").child("w:tcW").attribute("w:w").as_llong();
  if (w > 0) return w;
  auto cols = Children(tbl.child("w:tblGrid"), "w:gridCol");
  return column < cols.size() ? cols[column].attribute("w:w").as_llong() : 0;
}

void SetWidth(pugi::xml_node tc, long w) {
  auto pr = tc.child("w:tcPr");
  if (!pr) pr = tc.prepend_child("w:tcPr");
  auto tw = pr.child("w:tcW");
  if (!tw) tw = pr.prepend_child("w:tcW");
  tw.remove_attribute("w:w");
  tw.remove_attribute("w:type");
  tw.append_attribute("w:w") = static_cast<long long>(w);
  tw.append_attribute("w:type") = "dxa";
}

// The width a section gives its text, in twentieths of a point: the page less its margins; 0 when unknown.
long TextWidth(pugi::xml_node sectPr) {
  const long page = sectPr.child("w:pgSz").attribute("w:w").as_llong();
  auto mar = sectPr.child("w:pgMar");
  const long w = page - mar.attribute("w:left").as_llong() - mar.attribute("w:right").as_llong() - mar.attribute("w:gutter").as_llong();
  return page > 0 && w > 0 ? w : 0;
}

// The text width of each table of the body: its section's, given by the section break after it (in a
// paragraph's properties) or by the body's last section.
std::unordered_map<const void*, long> SectionWidths(pugi::xml_node body) {
  std::unordered_map<const void*, long> out;
  long width = TextWidth(body.child("w:sectPr"));
  std::vector<pugi::xml_node> children;
  for (auto c : body.children()) children.push_back(c);
  for (size_t k = children.size(); k-- > 0;) {
    auto c = children[k];
    const std::string name = c.name();
    if (name == "w:p") {
      if (auto sp = c.child("w:pPr").child("w:sectPr")) width = TextWidth(sp);
    } else if (name == "w:tbl") {
      out[c.internal_object()] = width;
    }
  }
  return out;
}

// How wide each visible column wants to be: the longest word of its header and of its cells, in characters,
// within bounds so that no column takes all.
std::vector<long> ColumnWeights(const ReportContent& content, size_t columns) {
  std::vector<long> w(columns, 4);
  auto take = [&](size_t k, const std::string& text) {
    long word = 0;
    for (unsigned char c : text) {
      if (c == ' ' || c == '\t' || c == '\n') {
        word = 0;
      } else if ((c & 0xc0) != 0x80) {  // a character starts
        w[k] = std::min<long>(std::max(w[k], ++word), 16);
      }
    }
  };
  for (size_t k = 0; k < columns && k < content.headers.size(); ++k) take(k, content.headers[k]);
  for (const auto& t : content.tables)
    for (const auto& r : t)
      for (size_t k = 0; k < columns && k < r.size(); ++k) take(k, r[k]);
  return w;
}

// Widens the table for a placeholder in its last column: that column and n - 1 new ones at the right end, in
// every row. When the section's text width is known they share what the other columns leave of it, each by
// how wide its words are, so that the table is as wide as the text and no word breaks where it need not;
// otherwise (or when the others leave nothing) they share the column's own width equally.
void SplitLastColumn(pugi::xml_node tbl, pugi::xml_node tc, size_t column, size_t n, long textWidth,
                     const std::vector<long>& weights) {
  if (n < 2) return;
  auto grid = tbl.child("w:tblGrid");
  auto cols = Children(grid, "w:gridCol");
  long others = 0;
  for (size_t k = 0; k + 1 < cols.size(); ++k) others += cols[k].attribute("w:w").as_llong();
  const bool toText = textWidth > 0 && !cols.empty() && textWidth > others;
  const long share = toText ? textWidth - others : CellWidth(tbl, tc, column);
  std::vector<long> widths(n, share / static_cast<long>(n));
  if (toText) {
    long sum = 0, given = 0;
    for (size_t k = 0; k < n; ++k) sum += k < weights.size() ? weights[k] : 4;
    for (size_t k = 0; k < n; ++k) given += widths[k] = share * (k < weights.size() ? weights[k] : 4) / sum;
    widths.back() += share - given;  // the whole text width
  }
  if (!cols.empty()) {
    cols.back().attribute("w:w") = static_cast<long long>(widths[0]);
    for (size_t k = 1; k < n; ++k) grid.append_copy(cols.back()).attribute("w:w") = static_cast<long long>(widths[k]);
    auto tblW = tbl.child("w:tblPr").child("w:tblW");
    if (tblW && toText) {
      tblW.remove_attribute("w:w");
      tblW.remove_attribute("w:type");
      tblW.append_attribute("w:w") = static_cast<long long>(textWidth);
      tblW.append_attribute("w:type") = "dxa";
    }
  }
  static const std::string kEmpty;
  for (auto tr : tbl.children("w:tr")) {
    pugi::xml_node last;
    for (auto c : tr.children("w:tc")) last = c;
    if (!last) continue;
    SetWidth(last, widths[0]);
    pugi::xml_node prev = last;
    for (size_t k = 1; k < n; ++k) {
      prev = tr.insert_copy_after(last, prev);
      SetWidth(prev, widths[k]);
      SetCellText(prev, kEmpty);
    }
  }
}

// A table placeholder of the template, found before any field is filled: what fields bring is never one.
struct TableSpot {
  pugi::xml_node tbl, tr, tc;
  size_t column;
  TablePlaceholder ph;
};

// Per table in document order, the rows from the last up; in a row the first placeholder, after the cells that
// are placeholders in form but refer to nothing (kind kNone). With no rows to fill, every one refers to nothing.
std::vector<TableSpot> FindTableSpots(pugi::xml_node root, const ReportContent& content) {
  std::vector<TableSpot> out;
  bool rows = false;
  for (auto& t : content.tables) rows = rows || !t.empty();
  std::vector<pugi::xml_node> tables;
  detail::Walk(root, [&](pugi::xml_node n) {
    if (std::strcmp(n.name(), "w:tbl") == 0) tables.push_back(n);
    return true;
  });
  for (auto tbl : tables) {
    auto tableRows = Children(tbl, "w:tr");
    for (size_t ri = tableRows.size(); ri-- > 0;) {
      size_t ci = 0;
      for (auto tc : tableRows[ri].children("w:tc")) {
        const std::string text = CellText(tc, 40);
        if (detail::TablePlaceholderForm(text)) {
          const TablePlaceholder ph = rows ? ParseTablePlaceholder(text, content) : TablePlaceholder{};
          out.push_back({tbl, tableRows[ri], tc, ci, ph});
          if (ph.kind != TablePlaceholder::kNone) break;  // the rest of the row is where it writes
        }
        ++ci;
      }
    }
  }
  return out;
}

void ExpandTables(pugi::xml_node body, const std::vector<TableSpot>& spots, const ReportContent& content) {
  static const std::string kEmpty;
  const size_t visible = content.headers.size();
  size_t total = 0;
  for (auto& t : content.tables) total += t.size();
  const auto widths = SectionWidths(body);
  const auto weights = ColumnWeights(content, visible);
  // The rows to write, for the progress from 20 to 70.
  size_t work = 1, done = 0;
  for (const TableSpot& s : spots)
    work += s.ph.kind == TablePlaceholder::kAll ? total : s.ph.kind == TablePlaceholder::kTable ? content.tables[s.ph.table - 1].size() : 1;
  auto wrote = [&] {
    if (++done % 256 == 0) detail::Budget::Progress(20 + static_cast<int>(50 * done / work));
  };
  for (TableSpot s : spots) {
    if (detail::Budget::Refused()) return;
    if (total == 0 || s.ph.kind == TablePlaceholder::kNone) {  // nothing to fill it with
      SetCellText(s.tc, kEmpty);
      continue;
    }
    if (!s.tc.next_sibling("w:tc")) {
      auto w = widths.find(s.tbl.internal_object());
      SplitLastColumn(s.tbl, s.tc, s.column, visible, w == widths.end() ? 0 : w->second, weights);
    }
    std::vector<const std::vector<std::string>*> out;
    if (s.ph.kind == TablePlaceholder::kAll) {
      for (auto& t : content.tables)
        for (auto& r : t) out.push_back(&r);
    } else if (s.ph.kind == TablePlaceholder::kTable) {
      for (auto& r : content.tables[s.ph.table - 1]) out.push_back(&r);
    } else if (s.ph.kind == TablePlaceholder::kRow) {
      out.push_back(&content.tables[s.ph.table - 1][s.ph.row - 1]);
    } else {
      out.push_back(&content.headers);
    }
    if (out.empty()) {
      SetCellText(s.tc, kEmpty);
      continue;
    }
    // New rows go before the placeholder's, formatted as it and empty but for their data, so that it ends up
    // last.
    for (size_t k = 0; k + 1 < out.size() && !detail::Budget::Refused(); ++k) {
      WriteRow(s.tbl.insert_copy_before(s.tr, s.tr), s.column, *out[k], true);
      wrote();
    }
    SetCellText(s.tc, kEmpty);
    WriteRow(s.tr, s.column, *out.back(), false);
    wrote();
  }
}

}  // namespace

bool FillWord(const std::string& templatePath, const std::string& outPath, const ReportContent& content, std::string& why,
              const Limits& limits, const FillProgress& progress) {
  return detail::Guarded(limits, progress, why, [&] {
    Package pkg;
    if (!pkg.Open(templatePath, why, limits)) return false;
    const std::string main = "word/document.xml";
    pugi::xml_document doc;
    if (!detail::LoadXml(pkg, main, doc, kWordSpaces)) {
      if (!detail::Budget::Refused()) why = templatePath + ": no Word document";
      return false;
    }
    detail::Budget::Progress(10);
    const detail::Fields fields(content);
    const auto spots = FindTableSpots(doc, content);
    ReplaceFields(doc, fields);
    FillPictures(pkg, main, doc, content);
    detail::Budget::Progress(20);
    ExpandTables(doc.child("w:document").child("w:body"), spots, content);
    detail::StoreXml(pkg, main, doc);
    doc.reset();
    // Headers and footers carry date and unit fields too.
    for (const std::string& name : pkg.Names()) {
      if (detail::Budget::Refused()) break;
      if (name.rfind("word/header", 0) != 0 && name.rfind("word/footer", 0) != 0) continue;
      if (name.find("_rels") != std::string::npos) continue;
      pugi::xml_document hf;
      if (!detail::LoadXml(pkg, name, hf, kWordSpaces)) continue;
      ReplaceFields(hf, fields);
      detail::StoreXml(pkg, name, hf);
    }
    detail::Budget::Progress(75);
    return !detail::Budget::Refused() && pkg.Save(outPath, why, &progress, 75);
  });
}

}  // namespace ooxml
