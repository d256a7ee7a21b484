#include <algorithm>
#include <cstdio>
#include <map>

#include "common.h"

namespace ooxml {

using detail::kEmuPerPoint;

namespace {

const std::vector<detail::Namespace> kSheetSpaces = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", ""},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"}};
const std::vector<detail::Namespace> kDrawingSpaces = {
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", "xdr"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"}};
const std::vector<detail::Namespace> kChartSpaces = {{"http://schemas.openxmlformats.org/drawingml/2006/chart", "c"}};

constexpr int kScanRows = 128;
constexpr int kScanColumns = 26;  // A to Z

bool ParseRef(const char* ref, int& col, long& row) {
  col = 0;
  row = 0;
  const char* p = ref;
  while (*p >= 'A' && *p <= 'Z' && col < 100000) col = col * 26 + (*p++ - 'A' + 1);
  if (p == ref) return false;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && row < 10000000) row = row * 10 + (*p++ - '0');
  return p != digits && *p == '\0' && row > 0;
}

std::string ColumnName(int col) {
  std::string s;
  for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
  return s;
}

std::string Ref(int col, long row) { return ColumnName(col) + std::to_string(row); }

std::string InlineText(pugi::xml_node holder) {
  std::string s;
  if (auto t = holder.child("t")) s += t.text().get();
  for (auto r : holder.children("r")) s += r.child("t").text().get();
  return s;
}

class Sheet {
 public:
  Sheet(pugi::xml_document& doc, const std::vector<std::string>& shared) : shared_(shared) {
    data_ = doc.child("worksheet").child("sheetData");
    root_ = doc.child("worksheet");
  }
  bool Valid() const { return static_cast<bool>(data_); }

  pugi::xml_node Row(long r, bool create) {
    pugi::xml_node before;
    for (auto row : data_.children("row")) {
      long n = row.attribute("r").as_llong();
      if (n == r) return row;
      if (n > r) {
        before = row;
        break;
      }
    }
    if (!create) return {};
    auto row = before ? data_.insert_child_before("row", before) : data_.append_child("row");
    row.append_attribute("r") = static_cast<long long>(r);
    return row;
  }

  pugi::xml_node Cell(int col, long r, bool create) {
    auto row = Row(r, create);
    if (!row) return {};
    pugi::xml_node before;
    for (auto c : row.children("c")) {
      int cc;
      long rr;
      if (!ParseRef(c.attribute("r").value(), cc, rr)) continue;
      if (cc == col) return c;
      if (cc > col) {
        before = c;
        break;
      }
    }
    if (!create) return {};
    auto c = before ? row.insert_child_before("c", before) : row.append_child("c");
    c.append_attribute("r") = Ref(col, r).c_str();
    return c;
  }

  // The text a cell shows when it holds a text (not for numbers or formulas); false for none.
  bool Text(pugi::xml_node c, std::string& out) const {
    if (!c || c.child("f")) return false;
    std::string t = c.attribute("t").value();
    if (t == "s") {
      long i = c.child("v").text().as_llong(-1);
      if (i < 0 || static_cast<size_t>(i) >= shared_.size()) return false;
      out = shared_[i];
      return true;
    }
    if (t == "inlineStr") {
      out = InlineText(c.child("is"));
      return true;
    }
    if (t == "str") {
      out = c.child("v").text().get();
      return true;
    }
    return false;
  }

  static void SetText(pugi::xml_node c, const std::string& text) {
    for (const char* n : {"v", "is", "f"})
      while (auto x = c.child(n)) c.remove_child(x);
    c.remove_attribute("t");
    c.append_attribute("t") = "inlineStr";
    auto t = c.append_child("is").append_child("t");
    t.append_attribute("xml:space") = "preserve";
    t.text().set(text.c_str());
  }

  void Write(int col, long r, const std::string& text) {
    if (col < 1 || col > kScanColumns) return;  // no address past Z
    SetText(Cell(col, r, true), text);
  }

  void WriteRow(int col, long r, const std::vector<std::string>& texts) {
    for (size_t k = 0; k < texts.size(); ++k) Write(col + static_cast<int>(k), r, texts[k]);
  }

  // n - 1 rows inserted above row r, all formatted as row r, which ends up at r + n - 1.
  void InsertRows(long r, size_t n, pugi::xml_document* drawing) {
    if (n <= 1) return;
    long shift = static_cast<long>(n - 1);
    for (auto row : data_.children("row")) {
      long rr = row.attribute("r").as_llong();
      if (rr < r) continue;
      row.attribute("r") = static_cast<long long>(rr + shift);
      for (auto c : row.children("c")) {
        int cc;
        long cr;
        if (ParseRef(c.attribute("r").value(), cc, cr)) c.attribute("r") = Ref(cc, cr + shift).c_str();
      }
    }
    ShiftReferences(r, shift);
    if (auto d = root_.child("dimension")) root_.remove_child(d);
    if (drawing) {
      for (auto a : drawing->child("xdr:wsDr").children()) {
        for (const char* side : {"xdr:from", "xdr:to"}) {
          auto row = a.child(side).child("xdr:row");
          if (row && row.text().as_llong() >= r - 1) row.text().set(static_cast<long long>(row.text().as_llong() + shift));
        }
      }
    }
    auto source = Row(r + shift, false);
    if (!source) return;
    for (long k = 0; k < shift; ++k) {
      auto copy = data_.insert_copy_before(source, source);
      copy.attribute("r") = static_cast<long long>(r + k);
      for (auto c : copy.children("c")) {
        int cc;
        long cr;
        if (ParseRef(c.attribute("r").value(), cc, cr)) c.attribute("r") = Ref(cc, r + k).c_str();
        for (const char* child : {"v", "is", "f"})
          while (auto x = c.child(child)) c.remove_child(x);
        c.remove_attribute("t");
      }
    }
  }

  // Every reference of the sheet to its own rows at or below r moves down with them: formulas (also those
  // above r), the ranges of shared and array formulas, merged cells, conditional formats, validations and
  // links. The workbook's names and the other sheets follow in FillExcel from Shifts().
  void ShiftReferences(long r, long shift) {
    auto move = [&](pugi::xml_attribute a) {
      if (a) a.set_value(detail::ShiftFormulaRows(a.value(), "", true, r, shift).c_str());
    };
    auto moveText = [&](pugi::xml_node n) {
      if (n && *n.text().get()) n.text().set(detail::ShiftFormulaRows(n.text().get(), name_, true, r, shift).c_str());
    };
    for (auto row : data_.children("row"))
      for (auto c : row.children("c")) {
        auto f = c.child("f");
        moveText(f);
        move(f.attribute("ref"));
      }
    for (auto m : root_.child("mergeCells").children("mergeCell")) move(m.attribute("ref"));
    for (auto cf : root_.children("conditionalFormatting")) {
      move(cf.attribute("sqref"));
      for (auto rule : cf.children("cfRule"))
        for (auto f : rule.children("formula")) moveText(f);
    }
    for (auto dv : root_.child("dataValidations").children("dataValidation")) {
      move(dv.attribute("sqref"));
      moveText(dv.child("formula1"));
      moveText(dv.child("formula2"));
    }
    for (auto h : root_.child("hyperlinks").children("hyperlink")) move(h.attribute("ref"));
    move(root_.child("autoFilter").attribute("ref"));
    shifts_.push_back({r, shift});
  }
  const std::vector<std::pair<long, long>>& Shifts() const { return shifts_; }
  void SetName(std::string name) { name_ = std::move(name); }

  std::vector<pugi::xml_node> TextCells() {
    std::vector<pugi::xml_node> v;
    for (auto row : data_.children("row"))
      for (auto c : row.children("c")) v.push_back(c);
    return v;
  }

 private:
  const std::vector<std::string>& shared_;
  pugi::xml_node data_, root_;
  std::string name_;
  std::vector<std::pair<long, long>> shifts_;  // (row, rows inserted above it), in the order inserted
};

std::vector<std::string> SharedStrings(const Package& pkg) {
  std::vector<std::string> out;
  pugi::xml_document doc;
  if (!detail::LoadXml(pkg, "xl/sharedStrings.xml", doc, kSheetSpaces)) return out;
  for (auto si : doc.child("sst").children("si")) out.push_back(InlineText(si));
  return out;
}

void ReplaceFields(Sheet& sheet, const ReportContent& content) {
  for (auto c : sheet.TextCells()) {
    std::string text;
    if (!sheet.Text(c, text)) continue;
    std::string before = text;
    for (const auto& [field, value] : content.fields) {
      if (field.empty()) continue;
      for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
    }
    if (text != before) Sheet::SetText(c, text);
  }
}

void FillPictures(Package& pkg, const std::string& part, pugi::xml_document& drawing, const ReportContent& content) {
  struct Holder {
    pugi::xml_node anchor, pic;
    int number;
    double w, h;
  };
  std::vector<Holder> list;
  for (auto a : drawing.child("xdr:wsDr").children()) {
    auto pic = a.child("xdr:pic");
    if (!pic) continue;
    auto pr = pic.child("xdr:nvPicPr").child("xdr:cNvPr");
    std::string text = pr.attribute("title").value();
    if (text.empty()) text = pr.attribute("descr").value();
    int number = PlaceholderNumber(text);
    if (number < 0) continue;
    auto ext = pic.child("xdr:spPr").child("a:xfrm").child("a:ext");
    if (!ext) ext = a.child("xdr:ext");
    double w = ext.attribute("cx").as_double() / kEmuPerPoint, h = ext.attribute("cy").as_double() / kEmuPerPoint;
    if (!(w > 0 && h > 0) || !pic.child("xdr:blipFill").child("a:blip")) continue;
    list.push_back({a, pic, number, w, h});
  }
  std::vector<detail::Box> boxes;
  for (auto& p : list) boxes.push_back({p.number, p.w, p.h});
  auto fitted = detail::FitPictures(boxes, content.pictures);
  for (size_t k = 0; k < list.size(); ++k) {
    if (!fitted[k].picture) continue;
    const Picture& pic = *fitted[k].picture;
    const std::string& cx = fitted[k].cx;
    const std::string& cy = fitted[k].cy;
    auto a = list[k].anchor;
    auto p = list[k].pic;
    p.child("xdr:blipFill").child("a:blip").attribute("r:embed") = detail::AddPictureRel(pkg, part, "xl/media", pic).c_str();
    auto xfrm = p.child("xdr:spPr").child("a:xfrm");
    if (auto e = xfrm.child("a:ext")) {
      e.attribute("cx") = cx.c_str();
      e.attribute("cy") = cy.c_str();
    }
    // A picture between two cells would stretch to them: it keeps its top-left cell and gets its own size.
    if (std::string(a.name()) == "xdr:twoCellAnchor") {
      a.set_name("xdr:oneCellAnchor");
      a.remove_attribute("editAs");
      if (auto to = a.child("xdr:to")) a.remove_child(to);
      auto e = a.insert_child_after("xdr:ext", a.child("xdr:from"));
      e.append_attribute("cx") = cx.c_str();
      e.append_attribute("cy") = cy.c_str();
    } else if (auto e = a.child("xdr:ext")) {
      e.attribute("cx") = cx.c_str();
      e.attribute("cy") = cy.c_str();
    }
    auto pr = p.child("xdr:nvPicPr").child("xdr:cNvPr");
    pr.remove_attribute("title");
    pr.remove_attribute("descr");
  }
}

void ScanTables(Sheet& sheet, const ReportContent& content, pugi::xml_document* drawing) {
  std::vector<const std::vector<std::string>*> all;
  for (auto& t : content.tables)
    for (auto& r : t) all.push_back(&r);
  for (long r = kScanRows; r >= 1; --r) {
    for (int c = 1; c <= kScanColumns; ++c) {
      std::string text;
      if (!sheet.Text(sheet.Cell(c, r, false), text) || text.empty()) continue;
      auto ph = ParseTablePlaceholder(text, content);
      if (ph.kind == TablePlaceholder::kHeader) {
        sheet.WriteRow(c, r, content.headers);
      } else if (ph.kind == TablePlaceholder::kRow) {
        sheet.WriteRow(c, r, content.tables[ph.table - 1][ph.row - 1]);
        break;
      } else if (ph.kind == TablePlaceholder::kTable) {
        const auto& t = content.tables[ph.table - 1];
        sheet.InsertRows(r, t.size(), drawing);
        for (size_t k = 0; k < t.size(); ++k) sheet.WriteRow(c, r + static_cast<long>(k), t[k]);
        break;
      } else if (ph.kind == TablePlaceholder::kAll) {
        sheet.InsertRows(r, all.size(), drawing);
        for (size_t k = 0; k < all.size(); ++k) sheet.WriteRow(c, r + static_cast<long>(k), *all[k]);
      }
    }
  }
}

// Rows inserted into the first sheet: its tables, the workbook's names, the other sheets' formulas and the
// charts that refer to its rows move with them, and Excel works the values out again when it opens the file.
void FollowShifts(Package& pkg, pugi::xml_document& wb, const std::vector<std::string>& sheets, const Sheet& first,
                  pugi::xml_document& firstDoc) {
  const std::string name = wb.child("workbook").child("sheets").child("sheet").attribute("name").value();
  auto shifted = [&](std::string f, bool local = false) {
    for (auto [row, shift] : first.Shifts()) f = detail::ShiftFormulaRows(f, name, local, row, shift);
    return f;
  };
  for (auto part : firstDoc.child("worksheet").child("tableParts").children("tablePart")) {
    const std::string table = detail::RelTarget(pkg, sheets[0], part.attribute("r:id").value());
    pugi::xml_document doc;
    if (table.empty() || !detail::LoadXml(pkg, table, doc, kSheetSpaces)) continue;
    for (auto ref : {doc.child("table").attribute("ref"), doc.child("table").child("autoFilter").attribute("ref")})
      if (ref) ref.set_value(shifted(ref.value(), true).c_str());
    detail::StoreXml(pkg, table, doc);
  }
  auto workbook = wb.child("workbook");
  for (auto n : workbook.child("definedNames").children("definedName")) n.text().set(shifted(n.text().get()).c_str());
  auto calc = workbook.child("calcPr");
  if (!calc) {
    pugi::xml_node after;  // calcPr follows these in a workbook
    for (const char* n : {"sheets", "functionGroups", "externalReferences", "definedNames"})
      if (auto x = workbook.child(n)) after = x;
    calc = after ? workbook.insert_child_after("calcPr", after) : workbook.append_child("calcPr");
  }
  if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
  calc.attribute("fullCalcOnLoad") = "1";
  detail::StoreXml(pkg, "xl/workbook.xml", wb);

  for (size_t k = 1; k < sheets.size(); ++k) {
    pugi::xml_document doc;
    if (sheets[k].empty() || sheets[k] == sheets[0] || !detail::LoadXml(pkg, sheets[k], doc, kSheetSpaces)) continue;
    bool changed = false;
    for (auto row : doc.child("worksheet").child("sheetData").children("row"))
      for (auto c : row.children("c"))
        if (auto f = c.child("f"); f && *f.text().get()) {
          std::string to = shifted(f.text().get());
          changed = changed || to != f.text().get();
          f.text().set(to.c_str());
        }
    if (changed) detail::StoreXml(pkg, sheets[k], doc);
  }
  std::vector<std::string> charts;
  for (const auto& part : pkg.Parts())
    if (part.first.rfind("xl/charts/chart", 0) == 0 && part.first.find('/', 10) == std::string::npos) charts.push_back(part.first);
  for (const std::string& chart : charts) {
    pugi::xml_document doc;
    if (!detail::LoadXml(pkg, chart, doc, kChartSpaces)) continue;
    bool changed = false;
    for (auto x : doc.select_nodes("//c:f")) {
      std::string to = shifted(x.node().text().get());
      changed = changed || to != x.node().text().get();
      x.node().text().set(to.c_str());
    }
    if (changed) detail::StoreXml(pkg, chart, doc);
  }
}

}  // namespace

bool FillExcel(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
               std::string& why) {
  Package pkg;
  if (!pkg.Open(templatePath, why)) return false;
  pugi::xml_document wb;
  const std::string wbPart = "xl/workbook.xml";
  if (!detail::LoadXml(pkg, wbPart, wb, kSheetSpaces)) {
    why = templatePath + ": no Excel workbook";
    return false;
  }
  std::vector<std::string> sheets;
  for (auto s : wb.child("workbook").child("sheets").children("sheet"))
    sheets.push_back(detail::RelTarget(pkg, wbPart, s.attribute("r:id").value()));
  if (sheets.empty() || sheets[0].empty()) {
    why = templatePath + ": no sheet";
    return false;
  }
  size_t active = wb.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_uint(0);
  if (active >= sheets.size() || sheets[active].empty()) active = 0;
  auto shared = SharedStrings(pkg);

  // Text fields on the sheet that is active when the workbook opens.
  if (active != 0) {
    pugi::xml_document doc;
    if (detail::LoadXml(pkg, sheets[active], doc, kSheetSpaces)) {
      Sheet s(doc, shared);
      if (s.Valid()) {
        ReplaceFields(s, content);
        detail::StoreXml(pkg, sheets[active], doc);
      }
    }
  }
  pugi::xml_document doc;
  if (!detail::LoadXml(pkg, sheets[0], doc, kSheetSpaces) || !Sheet(doc, shared).Valid()) {
    why = templatePath + ": damaged sheet";
    return false;
  }
  Sheet first(doc, shared);
  first.SetName(wb.child("workbook").child("sheets").child("sheet").attribute("name").value());
  if (active == 0) ReplaceFields(first, content);

  std::string drawingPart;
  if (auto d = doc.child("worksheet").child("drawing"))
    drawingPart = detail::RelTarget(pkg, sheets[0], d.attribute("r:id").value());
  pugi::xml_document drawing;
  bool haveDrawing = !drawingPart.empty() && detail::LoadXml(pkg, drawingPart, drawing, kDrawingSpaces);
  if (haveDrawing) FillPictures(pkg, drawingPart, drawing, content);

  bool anyRows = false;
  for (auto& t : content.tables) anyRows = anyRows || !t.empty();
  if (anyRows) ScanTables(first, content, haveDrawing ? &drawing : nullptr);
  detail::StoreXml(pkg, sheets[0], doc);
  if (haveDrawing) detail::StoreXml(pkg, drawingPart, drawing);
  if (!first.Shifts().empty()) FollowShifts(pkg, wb, sheets, first, doc);
  return pkg.Save(outPath, why);
}

}  // namespace ooxml
