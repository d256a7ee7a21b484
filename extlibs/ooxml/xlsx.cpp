#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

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

// The texts of a string item (shared, or a cell's inline string) in order: its own and those of its runs.
std::vector<pugi::xml_node> ItemTexts(pugi::xml_node item) {
  std::vector<pugi::xml_node> out;
  for (auto c : item.children()) {
    if (std::strcmp(c.name(), "t") == 0) out.push_back(c);
    if (std::strcmp(c.name(), "r") == 0)
      if (auto t = c.child("t")) out.push_back(t);
  }
  return out;
}

// The start of an item's text: at most `limit` characters and one more.
std::string ItemText(pugi::xml_node item, size_t limit) {
  std::string s;
  for (auto t : ItemTexts(item)) {
    s += t.text().get();
    if (s.size() > limit) return s.substr(0, limit + 1);
  }
  return s;
}

// The workbook's shared strings. An item whose fields are replaced becomes a new item once, and the cells of the
// sheet that is filled point at it; cells of other sheets keep the old one.
class SharedStrings {
 public:
  explicit SharedStrings(const Package& pkg) {
    if (!detail::LoadXml(pkg, kPart, doc_, kSheetSpaces)) return;
    for (auto si : doc_.child("sst").children("si")) items_.push_back(si);
  }
  pugi::xml_node Item(long i) const { return i >= 0 && static_cast<size_t>(i) < items_.size() ? items_[i] : pugi::xml_node(); }
  // The index of item i with its fields replaced; -1 when it holds none.
  long Replaced(long i, const detail::Fields& fields) {
    auto it = replaced_.find(i);
    if (it != replaced_.end()) return it->second;
    long out = -1;
    pugi::xml_node item = Item(i);
    if (item && ItemText(item, SIZE_MAX).find("{{") != std::string::npos) {
      pugi::xml_node copy = doc_.child("sst").append_copy(item);
      auto texts = ItemTexts(copy);
      if (detail::ReplaceFields(texts, fields)) {
        out = static_cast<long>(items_.size());
        items_.push_back(copy);
      } else {
        doc_.child("sst").remove_child(copy);
      }
    }
    replaced_[i] = out;
    return out;
  }
  void Store(Package& pkg) {
    if (items_.empty() || replaced_.empty()) return;
    if (auto u = doc_.child("sst").attribute("uniqueCount")) u = static_cast<unsigned long long>(items_.size());
    detail::StoreXml(pkg, kPart, doc_);
  }

 private:
  static constexpr const char* kPart = "xl/sharedStrings.xml";
  pugi::xml_document doc_;
  std::vector<pugi::xml_node> items_;
  std::unordered_map<long, long> replaced_;
};

using NodeSet = std::unordered_set<const void*>;

// The start of the text a cell shows when it holds a text (not for numbers or formulas); empty for none.
std::string CellText(pugi::xml_node c, const SharedStrings& shared, size_t limit) {
  if (!c || c.child("f")) return {};
  const std::string t = c.attribute("t").value();
  if (t == "s") return ItemText(shared.Item(c.child("v").text().as_llong(-1)), limit);
  if (t == "inlineStr") return ItemText(c.child("is"), limit);
  if (t == "str") return std::string(c.child("v").text().get()).substr(0, limit + 1);
  return {};
}

// Fills the text fields of every text cell of a sheet; the cells changed are told in `changed`.
void ReplaceFields(pugi::xml_node sheetData, SharedStrings& shared, const detail::Fields& fields, NodeSet& changed) {
  for (auto row : sheetData.children("row")) {
    if (detail::Budget::Refused()) return;
    for (auto c : row.children("c")) {
      if (c.child("f")) continue;
      const std::string t = c.attribute("t").value();
      bool did = false;
      if (t == "s") {
        const long k = shared.Replaced(c.child("v").text().as_llong(-1), fields);
        if (k >= 0) did = c.child("v").text().set(static_cast<long long>(k));
      } else if (t == "inlineStr") {
        auto texts = ItemTexts(c.child("is"));
        did = detail::ReplaceFields(texts, fields);
      } else if (t == "str") {
        std::vector<pugi::xml_node> texts{c.child("v")};
        did = texts[0] && detail::ReplaceFields(texts, fields);
      }
      if (did) changed.insert(c.internal_object());
    }
  }
}

void ClearValue(pugi::xml_node c) {
  for (const char* n : {"v", "is", "f"})
    while (auto x = c.child(n)) c.remove_child(x);
  c.remove_attribute("t");
}

void SetText(pugi::xml_node c, const std::string& text) {
  ClearValue(c);
  c.append_attribute("t") = "inlineStr";
  auto t = c.append_child("is").append_child("t");
  t.append_attribute("xml:space") = "preserve";
  t.text().set(text.c_str());
}

// The cells of a row with their columns: a cell without a reference follows the one before.
std::vector<std::pair<int, pugi::xml_node>> RowCells(pugi::xml_node row) {
  std::vector<std::pair<int, pugi::xml_node>> out;
  int col = 0;
  for (auto c : row.children("c")) {
    int cc;
    long rr;
    col = ParseRef(c.attribute("r").value(), cc, rr) ? cc : col + 1;
    out.push_back({col, c});
  }
  return out;
}

// A table placeholder of the first sheet's scan and what it writes: rows of texts from its cell rightwards,
// one sheet row each, rows inserted above its row for all but the last.
struct Spot {
  long row;
  int col;
  pugi::xml_node cell, rowNode;
  std::vector<const std::vector<std::string>*> rows;
  bool inserts = false;
};

class FirstSheet {
 public:
  FirstSheet(pugi::xml_document& doc, const SharedStrings& shared) : shared_(shared) {
    root_ = doc.child("worksheet");
    data_ = root_.child("sheetData");
    long number = 0;
    for (auto row : data_.children("row")) {
      const long r = row.attribute("r").as_llong(0);
      number = r > 0 ? r : number + 1;
      rows_.push_back({row, number});
    }
  }
  bool Valid() const { return static_cast<bool>(data_); }
  pugi::xml_node Data() const { return data_; }

  // Scan rows 128 to 1, columns A to Z, of the texts the template had (cells a field changed are not looked at):
  // the placeholders, and those with nothing to fill them with.
  void Scan(const ReportContent& content, const NodeSet& changed) {
    std::vector<pugi::xml_node> byNumber(kScanRows + 1);
    for (const auto& r : rows_)
      if (r.number <= kScanRows && !byNumber[r.number]) byNumber[r.number] = r.node;
    std::vector<const std::vector<std::string>*> all;
    for (auto& t : content.tables)
      for (auto& r : t) all.push_back(&r);
    const int width = std::max<int>(1, static_cast<int>(content.headers.size()));
    for (long r = kScanRows; r >= 1; --r) {
      if (!byNumber[r]) continue;
      std::vector<pugi::xml_node> cells(kScanColumns + 1);
      for (auto [col, c] : RowCells(byNumber[r]))
        if (col <= kScanColumns && !cells[col]) cells[col] = c;
      for (int c = 1; c <= kScanColumns; ++c) {
        pugi::xml_node cell = cells[c];
        if (!cell || changed.count(cell.internal_object())) continue;
        const std::string text = CellText(cell, shared_, 40);
        if (!detail::TablePlaceholderForm(text)) continue;
        const TablePlaceholder ph = ParseTablePlaceholder(text, content);
        Spot s{r, c, cell, byNumber[r], {}};
        if (all.empty() || ph.kind == TablePlaceholder::kNone) {  // nothing to fill it with
          spots_.push_back(s);
          continue;
        }
        if (ph.kind == TablePlaceholder::kHeader) {
          s.rows = {&content.headers};
        } else if (ph.kind == TablePlaceholder::kRow) {
          s.rows = {&content.tables[ph.table - 1][ph.row - 1]};
        } else {
          s.rows = ph.kind == TablePlaceholder::kAll ? all : std::vector<const std::vector<std::string>*>();
          if (ph.kind == TablePlaceholder::kTable)
            for (auto& row : content.tables[ph.table - 1]) s.rows.push_back(&row);
          s.inserts = s.rows.size() > 1;
        }
        spots_.push_back(s);
        // The rest of the row after a row or a table is not scanned: what the placeholder wrote is never read,
        // and after rows went in above, the cells right of it are empty copies.
        if (ph.kind == TablePlaceholder::kRow || ph.kind == TablePlaceholder::kTable || s.inserts) break;
        c += width - 1;
      }
    }
  }

  // Inserts the rows, moves every row below them and what refers to them, and writes the placeholders' texts.
  void Apply(pugi::xml_document* drawing) {
    std::unordered_map<const void*, size_t> insertAt;  // row node -> spot
    for (size_t k = 0; k < spots_.size(); ++k)
      if (spots_[k].inserts && !insertAt.count(spots_[k].rowNode.internal_object())) {
        insertAt[spots_[k].rowNode.internal_object()] = k;
        shifts_.push_back({spots_[k].row, static_cast<long>(spots_[k].rows.size()) - 1});
      }
    std::sort(shifts_.begin(), shifts_.end());
    // Each spot's sheet rows, top to bottom, with their numbers.
    std::vector<std::vector<std::pair<pugi::xml_node, long>>> targets(spots_.size());
    size_t done = 0;
    for (const auto& r : rows_) {
      if (detail::Budget::Refused()) return;
      if (++done % 1024 == 0) detail::Budget::Progress(20 + static_cast<int>(30 * done / rows_.size()));
      const long moved = detail::ShiftedRow(shifts_, r.number);
      if (auto it = insertAt.find(r.node.internal_object()); it != insertAt.end()) {
        Spot& s = spots_[it->second];
        const long first = moved - static_cast<long>(s.rows.size()) + 1;
        for (long k = 0; k + 1 < static_cast<long>(s.rows.size()) && !detail::Budget::Refused(); ++k) {
          if (k % 256 == 255) detail::Budget::Progress(20 + static_cast<int>(30 * (k + 1) / static_cast<long>(s.rows.size())));
          auto copy = data_.insert_copy_before(r.node, r.node);
          for (auto c : copy.children("c")) ClearValue(c);
          Number(copy, first + k, true);
          targets[it->second].push_back({copy, first + k});
        }
        Number(r.node, moved, true);
        targets[it->second].push_back({r.node, moved});
      } else if (moved != r.number) {
        Number(r.node, moved, static_cast<bool>(r.node.attribute("r")));
      }
    }
    if (detail::Budget::Refused()) return;
    for (size_t k = 0; k < spots_.size(); ++k) {
      Spot& s = spots_[k];
      ClearValue(s.cell);
      if (s.inserts) {
        if (insertAt.at(s.rowNode.internal_object()) != k) continue;  // a second table in a row already grown
        for (size_t i = 0; i < s.rows.size() && i < targets[k].size() && !detail::Budget::Refused(); ++i) {
          if (i % 256 == 255) detail::Budget::Progress(50 + static_cast<int>(20 * (i + 1) / s.rows.size()));
          Write(targets[k][i].first, targets[k][i].second, s.col, *s.rows[i]);
        }
      } else if (!s.rows.empty()) {
        Write(s.rowNode, detail::ShiftedRow(shifts_, s.row), s.col, *s.rows[0]);
      }
    }
    if (shifts_.empty()) return;
    ShiftReferences();
    if (auto d = root_.child("dimension")) root_.remove_child(d);
    if (drawing)
      for (auto a : drawing->child("xdr:wsDr").children())
        for (const char* side : {"xdr:from", "xdr:to"})
          if (auto row = a.child(side).child("xdr:row"))
            row.text().set(static_cast<long long>(detail::ShiftedRow(shifts_, row.text().as_llong() + 1) - 1));
  }

  const detail::RowShifts& Shifts() const { return shifts_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The cells the fill wrote: rows and columns from 1; none when bottom is 0.
  struct Area {
    long top = LONG_MAX, bottom = 0;
    int left = INT_MAX, right = 0;
  };
  const Area& Filled() const { return filled_; }

 private:
  struct RowRef {
    pugi::xml_node node;
    long number;
  };

  // A row's number and its cells' references; a row without a number keeps none unless told.
  static void Number(pugi::xml_node row, long number, bool explicitly) {
    if (explicitly) {
      if (!row.attribute("r")) row.append_attribute("r");
      row.attribute("r") = static_cast<long long>(number);
    }
    for (auto [col, c] : RowCells(row))
      if (auto r = c.attribute("r")) r = Ref(col, number).c_str();
  }

  // The texts into the row from column col on; columns past Z are not written. Every cell of the row gets its
  // reference, so that a new one does not move those that follow.
  void Write(pugi::xml_node row, long number, int col, const std::vector<std::string>& texts) {
    if (!texts.empty() && col <= kScanColumns) {
      filled_.top = std::min(filled_.top, number);
      filled_.bottom = std::max(filled_.bottom, number);
      filled_.left = std::min(filled_.left, col);
      filled_.right = std::max(filled_.right, std::min(kScanColumns, col + static_cast<int>(texts.size()) - 1));
    }
    auto cells = RowCells(row);
    for (auto [cc, c] : cells) {
      if (!c.attribute("r")) c.append_attribute("r");
      c.attribute("r") = Ref(cc, number).c_str();
    }
    size_t at = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
      const int want = col + static_cast<int>(k);
      if (want > kScanColumns) break;
      while (at < cells.size() && cells[at].first < want) ++at;
      pugi::xml_node c;
      if (at < cells.size() && cells[at].first == want) {
        c = cells[at].second;
      } else {
        c = at < cells.size() ? row.insert_child_before("c", cells[at].second) : row.append_child("c");
        c.append_attribute("r") = Ref(want, number).c_str();
      }
      SetText(c, texts[k]);
    }
  }

  // Every reference of the sheet to its own rows below inserted ones moves down with them: formulas, the
  // ranges of shared and array formulas, merged cells, conditional formats, validations and links. The
  // workbook's names and the other sheets follow in FillExcel.
  void ShiftReferences() {
    auto move = [&](pugi::xml_attribute a) {
      if (a) a.set_value(detail::ShiftFormulaRows(a.value(), "", true, shifts_).c_str());
    };
    auto moveText = [&](pugi::xml_node n) {
      if (n && *n.text().get()) n.text().set(detail::ShiftFormulaRows(n.text().get(), name_, true, shifts_).c_str());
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
  }

  const SharedStrings& shared_;
  pugi::xml_node root_, data_;
  std::vector<RowRef> rows_;
  std::vector<Spot> spots_;
  detail::RowShifts shifts_;
  std::string name_;
  Area filled_;
};

// The sizes of a sheet's columns and rows in EMU, as Excel lays them out: a column of width w characters of
// the default font is trunc(w * 7 + 5) pixels wide, a row as high as it says; the rest have the sheet's
// defaults.
class SheetGeometry {
 public:
  explicit SheetGeometry(pugi::xml_node worksheet) {
    auto fmt = worksheet.child("sheetFormatPr");
    const double base = fmt.attribute("baseColWidth").as_double(8);
    defaultColumn_ = Column(fmt.attribute("defaultColWidth").as_double(base + 0.43));
    defaultRow_ = Points(fmt.attribute("defaultRowHeight").as_double(15));
    if (defaultColumn_ <= 0) defaultColumn_ = Column(8.43);
    if (defaultRow_ <= 0) defaultRow_ = Points(15);
    for (auto c : worksheet.child("cols").children("col")) {
      const long lo = c.attribute("min").as_llong(0), hi = std::min<long long>(c.attribute("max").as_llong(0), kMaxColumn);
      if (lo >= 1 && hi >= lo && hi - lo < kMaxColumn) spans_.push_back({lo, hi, c.attribute("hidden").as_bool() ? 0 : Column(c.attribute("width").as_double(0))});
    }
    long number = 0;
    for (auto row : worksheet.child("sheetData").children("row")) {
      const long r = row.attribute("r").as_llong(0);
      number = r > 0 ? r : number + 1;
      if (auto ht = row.attribute("ht")) heights_[number] = row.attribute("hidden").as_bool() ? 0 : Points(ht.as_double(15));
    }
  }
  long long ColumnWidth(long col) const {  // from 1
    for (const auto& s : spans_)
      if (col >= s.lo && col <= s.hi) return s.width;
    return defaultColumn_;
  }
  long long RowHeight(long row) const {  // from 1
    auto it = heights_.find(row);
    return it == heights_.end() ? defaultRow_ : it->second;
  }

  static constexpr long kMaxColumn = 16384, kMaxRow = 1048576;

 private:
  static long long Points(double pt) { return std::isfinite(pt) && pt > 0 ? static_cast<long long>(std::min(pt, 1e6) * 12700) : 0; }
  static long long Column(double chars) {
    return std::isfinite(chars) && chars > 0 ? static_cast<long long>(std::trunc(std::min(chars, 1e4) * 7 + 5) * 9525) : 0;
  }
  struct Span {
    long lo, hi;
    long long width;
  };
  std::vector<Span> spans_;
  std::unordered_map<long, long long> heights_;
  long long defaultColumn_, defaultRow_;
};

// A picture the fill placed that would cover cells it filled goes below them, in its own columns, to the first
// rows from the second below them where it covers no cell that holds anything.
void PlacePictures(const std::vector<pugi::xml_node>& anchors, pugi::xml_node worksheet, const FirstSheet::Area& filled) {
  if (filled.bottom == 0 || anchors.empty()) return;
  const SheetGeometry geometry(worksheet);
  // The cells that hold something, by row.
  std::unordered_map<long, std::vector<int>> held;
  long number = 0;
  for (auto row : worksheet.child("sheetData").children("row")) {
    const long r = row.attribute("r").as_llong(0);
    number = r > 0 ? r : number + 1;
    for (auto [col, c] : RowCells(row))
      if (c.child("v") || c.child("is") || c.child("f")) held[number].push_back(col);
  }
  // The last column or row (from 1) that a picture from `from` reaches into; a picture of a hostile size stops
  // at the sheet's end or a long way after its start.
  auto span = [](long from, long long offset, long long size, long limit, auto length) {
    long to = from;
    const long stop = std::min<long>(limit, from + 100000);
    for (long long end = offset + size, at = length(to); at < end && to < stop; at += length(++to)) {
    }
    return to;
  };
  for (auto a : anchors) {
    if (std::strcmp(a.name(), "xdr:oneCellAnchor") != 0) continue;
    auto from = a.child("xdr:from");
    auto ext = a.child("xdr:ext");
    const long col = from.child("xdr:col").text().as_llong(0) + 1, row = from.child("xdr:row").text().as_llong(0) + 1;
    const long long cx = ext.attribute("cx").as_llong(0), cy = ext.attribute("cy").as_llong(0);
    if (col < 1 || row < 1 || cx <= 0 || cy <= 0) continue;
    auto width = [&](long c) { return geometry.ColumnWidth(c); };
    auto height = [&](long r) { return geometry.RowHeight(r); };
    const long lastCol = span(col, from.child("xdr:colOff").text().as_llong(0), cx, SheetGeometry::kMaxColumn, width);
    const long lastRow = span(row, from.child("xdr:rowOff").text().as_llong(0), cy, SheetGeometry::kMaxRow, height);
    if (lastRow < filled.top || row > filled.bottom || lastCol < filled.left || col > filled.right) continue;
    long top = filled.bottom + 2;
    for (int tries = 0; tries < 64; ++tries) {  // each try passes a row that holds something
      const long bottom = span(top, 0, cy, SheetGeometry::kMaxRow, height);
      long blocked = 0;
      for (long r = top; r <= bottom && !blocked; ++r)
        if (auto it = held.find(r); it != held.end())
          for (int c : it->second)
            if (c >= col && c <= lastCol) blocked = r;
      if (!blocked) break;
      top = blocked + 1;
    }
    from.child("xdr:row").text().set(static_cast<long long>(top - 1));
    from.child("xdr:rowOff").text().set(0);
  }
}

// The anchors of the pictures placed.
std::vector<pugi::xml_node> FillPictures(Package& pkg, const std::string& part, pugi::xml_document& drawing,
                                         const ReportContent& content) {
  std::vector<pugi::xml_node> placed;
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
    placed.push_back(a);
  }
  return placed;
}

// Rows inserted into the first sheet: its tables, the workbook's names, the other sheets' formulas and the
// charts that refer to its rows move with them, and Excel works the values out again when it opens the file.
void FollowShifts(Package& pkg, pugi::xml_document& wb, const std::vector<std::string>& sheets, const detail::RowShifts& shifts,
                  pugi::xml_document& firstDoc) {
  const std::string name = wb.child("workbook").child("sheets").child("sheet").attribute("name").value();
  auto shifted = [&](std::string f, bool local = false) {
    return detail::ShiftFormulaRows(f, name, local, shifts);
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
  for (const auto& part : pkg.Names())
    if (part.rfind("xl/charts/chart", 0) == 0 && part.find('/', 10) == std::string::npos) charts.push_back(part);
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

bool FillExcel(const std::string& templatePath, const std::string& outPath, const ReportContent& content, std::string& why,
               const Limits& limits, const FillProgress& progress) {
  return detail::Guarded(limits, progress, why, [&] {
    Package pkg;
    if (!pkg.Open(templatePath, why, limits)) return false;
    pugi::xml_document wb;
    const std::string wbPart = "xl/workbook.xml";
    if (!detail::LoadXml(pkg, wbPart, wb, kSheetSpaces)) {
      if (!detail::Budget::Refused()) why = templatePath + ": no Excel workbook";
      return false;
    }
    std::vector<std::string> sheets;
    for (auto s : wb.child("workbook").child("sheets").children("sheet"))
      sheets.push_back(detail::RelTarget(pkg, wbPart, s.attribute("r:id").value()));
    if (sheets.empty() || sheets[0].empty()) {
      if (!detail::Budget::Refused()) why = templatePath + ": no sheet";
      return false;
    }
    size_t active = wb.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_uint(0);
    if (active >= sheets.size() || sheets[active].empty()) active = 0;
    SharedStrings shared(pkg);
    const detail::Fields fields(content);
    NodeSet changed;

    // Text fields on the sheet that is active when the workbook opens.
    if (active != 0) {
      pugi::xml_document doc;
      if (detail::LoadXml(pkg, sheets[active], doc, kSheetSpaces) && doc.child("worksheet").child("sheetData")) {
        ReplaceFields(doc.child("worksheet").child("sheetData"), shared, fields, changed);
        detail::StoreXml(pkg, sheets[active], doc);
      }
      changed.clear();
    }
    pugi::xml_document doc;
    if (!detail::LoadXml(pkg, sheets[0], doc, kSheetSpaces) || !FirstSheet(doc, shared).Valid()) {
      if (!detail::Budget::Refused()) why = templatePath + ": damaged sheet";
      return false;
    }
    detail::Budget::Progress(10);
    if (active == 0) ReplaceFields(doc.child("worksheet").child("sheetData"), shared, fields, changed);
    FirstSheet first(doc, shared);
    first.SetName(wb.child("workbook").child("sheets").child("sheet").attribute("name").value());

    std::string drawingPart;
    if (auto d = doc.child("worksheet").child("drawing"))
      drawingPart = detail::RelTarget(pkg, sheets[0], d.attribute("r:id").value());
    pugi::xml_document drawing;
    bool haveDrawing = !drawingPart.empty() && detail::LoadXml(pkg, drawingPart, drawing, kDrawingSpaces);
    std::vector<pugi::xml_node> placed;
    if (haveDrawing) placed = FillPictures(pkg, drawingPart, drawing, content);

    detail::Budget::Progress(20);
    first.Scan(content, changed);
    first.Apply(haveDrawing ? &drawing : nullptr);
    PlacePictures(placed, doc.child("worksheet"), first.Filled());
    shared.Store(pkg);
    detail::StoreXml(pkg, sheets[0], doc);
    if (haveDrawing) detail::StoreXml(pkg, drawingPart, drawing);
    if (!first.Shifts().empty()) FollowShifts(pkg, wb, sheets, first.Shifts(), doc);
    detail::Budget::Progress(75);
    return !detail::Budget::Refused() && pkg.Save(outPath, why, &progress, 75);
  });
}

}  // namespace ooxml
