// Moving the row references of Excel formulas when rows are inserted above them.
#include <cctype>

#include "common.h"

namespace ooxml::detail {

namespace {

constexpr long kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
// A character that may stand inside a name, a function or a number: a reference does not start or end there.
bool NamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\' || (c & 0x80); }

bool SameSheet(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

// A row number at f[i] (after an optional "$"), ended where no name goes on; its end and value.
bool RowAt(const std::string& f, size_t i, size_t& end, long& row) {
  if (i < f.size() && f[i] == '$') ++i;
  size_t j = i;
  row = 0;
  while (j < f.size() && Digit(f[j]) && j - i < 8) row = row * 10 + (f[j++] - '0');
  if (j == i || row < 1 || row > kMaxRow || (j < f.size() && (NamePart(f[j]) || f[j] == '('))) return false;
  end = j;
  return true;
}

// A cell reference ("B7", "$B$7") at f[i]: the end of its column letters and of the whole.
bool CellAt(const std::string& f, size_t i, size_t& rowStart, size_t& end, long& row) {
  size_t j = i;
  if (j < f.size() && f[j] == '$') ++j;
  int col = 0;
  size_t letters = j;
  while (j < f.size() && Upper(f[j]) && j - letters < 3) col = col * 26 + (f[j++] - 'A' + 1);
  if (j == letters || col > kMaxColumn) return false;
  rowStart = j;
  return RowAt(f, j, end, row);
}

}  // namespace

long ShiftedRow(const RowShifts& shifts, long row) {
  long out = row;
  for (const auto& [at, by] : shifts) {
    if (at > row) break;
    out += by;
  }
  return out;
}

std::string ShiftFormulaRows(const std::string& f, const std::string& sheet, bool local, long row, long shift) {
  return ShiftFormulaRows(f, sheet, local, RowShifts{{row, shift}});
}

std::string ShiftFormulaRows(const std::string& f, const std::string& sheet, bool local, const RowShifts& shifts) {
  std::string out;
  out.reserve(f.size() + 8);
  auto moved = [&](long r) { return std::to_string(ShiftedRow(shifts, r)); };
  bool mine = local;  // whether the reference about to come is on the sheet
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c == '"') {  // a text: "" stands for one quote
      size_t j = i + 1;
      while (j < f.size() && !(f[j] == '"' && (j + 1 >= f.size() || f[j + 1] != '"'))) j += f[j] == '"' ? 2 : 1;
      j = std::min(j + 1, f.size());
      out.append(f, i, j - i);
      i = j;
      mine = local;
      continue;
    }
    if (c == '[') {  // another workbook, or a table's column: nothing in it is a row of this sheet
      size_t j = f.find(']', i);
      j = j == std::string::npos ? f.size() : j + 1;
      out.append(f, i, j - i);
      i = j;
      mine = false;
      continue;
    }
    bool boundary = i == 0 || !NamePart(f[i - 1]);
    if (boundary && (c == '\'' || std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
      // A sheet name before "!": quoted ('' stands for one quote) or plain.
      std::string name;
      size_t j = i;
      if (c == '\'') {
        for (++j; j < f.size(); ++j) {
          if (f[j] == '\'') {
            if (j + 1 < f.size() && f[j + 1] == '\'') {
              name += '\'';
              ++j;
              continue;
            }
            break;
          }
          name += f[j];
        }
        ++j;
      } else {
        while (j < f.size() && NamePart(f[j])) name += f[j++];
      }
      if (j < f.size() && f[j] == '!') {
        // After "]" the sheet is another workbook's; "A:C!" spans sheets.
        mine = (i == 0 || f[i - 1] != ']') && name.find(':') == std::string::npos && SameSheet(name, sheet);
        out.append(f, i, j + 1 - i);
        i = j + 1;
        continue;
      }
      if (c == '\'') {  // a quote that names no sheet: copied as it is
        out.append(f, i, std::min(j, f.size()) - i);
        i = std::min(j, f.size());
        continue;
      }
    }
    if (boundary && (c == '$' || Upper(c))) {
      size_t rowStart, end;
      long r;
      if (CellAt(f, i, rowStart, end, r)) {
        if (mine) {
          out.append(f, i, rowStart - i);
          if (f[rowStart] == '$') out += '$';
          out += moved(r);
        } else {
          out.append(f, i, end - i);
        }
        i = end;
        if (i >= f.size() || f[i] != ':') mine = local;
        continue;
      }
    }
    if (boundary && (c == '$' || Digit(c))) {  // whole rows, "3:5"
      size_t end1, end2;
      long r1, r2;
      if (RowAt(f, i, end1, r1) && end1 < f.size() && f[end1] == ':' && RowAt(f, end1 + 1, end2, r2)) {
        if (mine) {
          out += (c == '$' ? "$" : "") + moved(r1) + ":" + (f[end1 + 1] == '$' ? "$" : "") + moved(r2);
        } else {
          out.append(f, i, end2 - i);
        }
        i = end2;
        mine = local;
        continue;
      }
    }
    if (NamePart(c)) {  // the rest of a name, a function or a number
      size_t j = i;
      while (j < f.size() && NamePart(f[j])) ++j;
      out.append(f, i, j - i);
      i = j;
      continue;
    }
    out += c;
    if (c != ':' && c != '$') mine = local;
    ++i;
  }
  return out;
}

}  // namespace ooxml::detail
