#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
  for (auto c : p.children()) {
    std::string n = c.name();
    if (n == "w:t") {
      out.push_back(c);
    } else if (n != "w:p") {
      ParagraphTexts(c, out);
    }
  }
}

void CollectParagraphs(pugi::xml_node n, std::vector<pugi::xml_node>& out) {
  for (auto c : n.children()) {
    if (std::string(c.name()) == "w:p") out.push_back(c);
    CollectParagraphs(c, out);
  }
}

void ReplaceFields(pugi::xml_document& doc, const ReportContent& content) {
  std::vector<pugi::xml_node> paragraphs;
  CollectParagraphs(doc, paragraphs);
  for (auto p : paragraphs) {
    std::vector<pugi::xml_node> texts;
    ParagraphTexts(p, texts);
    for (const auto& [field, value] : content.fields) detail::ReplaceInTexts(texts, field, value);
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

// Every picture placeholder in document order: DrawingML pictures (inline or anchored) and the VML pictures of
// older templates ("w:pict" with a "v:shape" around a "v:imagedata"; floating when positioned absolutely).
// A VML fallback of a DrawingML picture is the same picture again and is skipped.
void CollectPlaceholders(pugi::xml_node root, std::vector<Placeholder>& out) {
  auto found = root.select_nodes("//wp:inline | //wp:anchor | //w:pict//v:shape");
  found.sort();
  for (auto x : found) {
    auto d = x.node();
    std::string name = d.name();
    if (name == "v:shape") {
      auto data = d.child("v:imagedata");
      if (!data || !data.attribute("r:id") || d.select_node("ancestor::mc:Fallback")) continue;
      std::string text = PlaceholderText(d, "title", "alt");
      if (text.empty()) text = data.attribute("o:title").value();
      int number = PlaceholderNumber(text);
      std::string style = d.attribute("style").value();
      double w = VmlLength(style, "width"), h = VmlLength(style, "height");
      if (number < 0 || !(w > 0 && h > 0)) continue;
      out.push_back({d, true, style.find("position:absolute") == std::string::npos, number, w, h});
      continue;
    }
    int number = PlaceholderNumber(PlaceholderText(d.child("wp:docPr"), "title", "descr"));
    if (number < 0) continue;
    if (!d.select_node(".//pic:pic//a:blip")) continue;
    auto ext = d.child("wp:extent");
    double w = ext.attribute("cx").as_double() / kEmuPerPoint, h = ext.attribute("cy").as_double() / kEmuPerPoint;
    if (!(w > 0 && h > 0)) continue;
    out.push_back({d, false, name == "wp:inline", number, w, h});
  }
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
    d.select_node(".//pic:pic//a:blip").node().attribute("r:embed") = id.c_str();
    if (auto e = d.select_node(".//pic:pic/pic:spPr/a:xfrm/a:ext").node()) {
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

std::string CellText(pugi::xml_node tc) {
  std::string s;
  for (auto p : tc.children("w:p")) {
    std::vector<pugi::xml_node> texts;
    ParagraphTexts(p, texts);
    for (auto t : texts) s += t.text().get();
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
  pugi::xml_node run = p.select_node(".//w:r").node();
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

void ClearRowTexts(pugi::xml_node tr) {
  for (auto tc : tr.children("w:tc")) SetCellText(tc, "");
}

void WriteRow(pugi::xml_node tr, size_t column, const std::vector<std::string>& texts) {
  auto cells = Children(tr, "w:tc");
  for (size_t k = 0; k < texts.size() && column + k < cells.size(); ++k) SetCellText(cells[column + k], texts[k]);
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

// Widens the table for a placeholder in its last column: that column shares its width with n - 1 new
// columns at the right end, in every row.
void SplitLastColumn(pugi::xml_node tbl, pugi::xml_node tc, size_t column, size_t n) {
  if (n < 2) return;
  long w = CellWidth(tbl, tc, column);
  long part = w / static_cast<long>(n);
  auto grid = tbl.child("w:tblGrid");
  auto cols = Children(grid, "w:gridCol");
  if (!cols.empty()) {
    cols.back().attribute("w:w") = static_cast<long long>(part);
    for (size_t k = 1; k < n; ++k) grid.append_copy(cols.back());
  }
  for (auto tr : tbl.children("w:tr")) {
    auto cells = Children(tr, "w:tc");
    if (cells.empty()) continue;
    SetWidth(cells.back(), part);
    pugi::xml_node prev = cells.back();
    for (size_t k = 1; k < n; ++k) {
      prev = tr.insert_copy_after(cells.back(), prev);
      SetCellText(prev, "");
    }
  }
}

void ExpandTables(pugi::xml_document& doc, const ReportContent& content) {
  size_t visible = content.headers.size();
  for (auto x : doc.select_nodes("//w:tbl")) {
    auto tbl = x.node();
    auto rows = Children(tbl, "w:tr");
    for (size_t ri = rows.size(); ri-- > 0;) {
      auto tr = rows[ri];
      auto cells = Children(tr, "w:tc");
      for (size_t ci = 0; ci < cells.size(); ++ci) {
        auto ph = ParseTablePlaceholder(CellText(cells[ci]), content);
        if (ph.kind == TablePlaceholder::kNone) continue;
        if (ci + 1 == cells.size()) SplitLastColumn(tbl, cells[ci], ci, visible);
        std::vector<const std::vector<std::string>*> out;
        if (ph.kind == TablePlaceholder::kAll) {
          for (auto& t : content.tables)
            for (auto& r : t) out.push_back(&r);
        } else if (ph.kind == TablePlaceholder::kTable) {
          for (auto& r : content.tables[ph.table - 1]) out.push_back(&r);
        } else if (ph.kind == TablePlaceholder::kRow) {
          out.push_back(&content.tables[ph.table - 1][ph.row - 1]);
        } else {
          out.push_back(&content.headers);
        }
        // New rows go before the placeholder's, formatted as it and empty, so that it ends up last.
        std::vector<pugi::xml_node> targets;
        for (size_t k = 1; k < out.size(); ++k) {
          auto copy = tbl.insert_copy_before(tr, tr);
          ClearRowTexts(copy);
          targets.push_back(copy);
        }
        targets.push_back(tr);
        for (size_t k = 0; k < out.size(); ++k) WriteRow(targets[k], ci, *out[k]);
        break;
      }
    }
  }
}

}  // namespace

bool FillWord(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
              std::string& why) {
  Package pkg;
  if (!pkg.Open(templatePath, why)) return false;
  const std::string main = "word/document.xml";
  pugi::xml_document doc;
  if (!detail::LoadXml(pkg, main, doc, kWordSpaces)) {
    why = templatePath + ": no Word document";
    return false;
  }
  ReplaceFields(doc, content);
  FillPictures(pkg, main, doc, content);
  bool anyRows = false;
  for (auto& t : content.tables) anyRows = anyRows || !t.empty();
  if (anyRows) ExpandTables(doc, content);
  detail::StoreXml(pkg, main, doc);
  // Headers and footers carry date and unit fields too.
  for (const auto& [name, bytes] : std::map<std::string, std::string>(pkg.Parts())) {
    if (name.rfind("word/header", 0) != 0 && name.rfind("word/footer", 0) != 0) continue;
    if (name.find("_rels") != std::string::npos) continue;
    pugi::xml_document hf;
    if (!detail::LoadXml(pkg, name, hf, kWordSpaces)) continue;
    ReplaceFields(hf, content);
    detail::StoreXml(pkg, name, hf);
  }
  return pkg.Save(outPath, why);
}

}  // namespace ooxml
