// Filling Word (.docx) and Excel (.xlsx) report templates without Office: the template is read as its zip
// package, its XML parts are edited and the filled copy is written to a new file. Texts are UTF-8 and are
// escaped by the XML writer wherever they go.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ooxml {

// The memory a fill may take unless told otherwise: 512 MiB, or the budget of opening outside data
// (inputguard::MemoryBudget, a quarter of the memory) when that is less.
uint64_t DefaultMaxMemory();

// What one fill may take. A template holds text, styles and a few pictures: the limits are far above what a
// user's template needs and far below what the machine has.
struct Limits {
  // An XML part the fill reads (the document, a sheet, its shared strings ...), unpacked.
  uint64_t maxParsedPart = 32u << 20;
  // The parts read, their trees and the parts made of them, together. A parsed tree takes up to about twenty
  // times its text, and a table grows by a copy of its row for each measurement.
  uint64_t maxMemory = DefaultMaxMemory();
  uint64_t maxEntries = 100000;
};

// How a fill on a worker tells how far it has come and learns that it is to stop; either may be empty. A fill
// that is stopped writes nothing and fails with the reason "cancelled".
struct FillProgress {
  std::function<void(int percent)> report;  // from 0 to 100, from the filling thread
  std::function<bool()> cancelled;
};

// A zip package by part name. Opening reads the directory only: a part is read when asked for (up to the
// limit of a parsed part), and parts that are not asked for or put go from the template's zip to the saved
// file as they are packed, never held. Entries whose names no well-formed package has (empty, "." or ".."
// segments, a backslash, a drive, an absolute path, control characters, escaped separators, a second entry
// of the same name in another case) are left out.
class Package {
 public:
  Package();
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // False with the reason when the file is no readable zip package.
  bool Open(const std::string& path, std::string& why, const Limits& limits = {});
  bool Has(const std::string& name) const;
  // The bytes of a part, those put or else the template's. False when there is none; false with the reason
  // when it is larger than a parsed part may be, or damaged.
  bool Read(const std::string& name, std::string& bytes, std::string& why) const;
  void Put(const std::string& name, std::string bytes);
  void Remove(const std::string& name);
  // The parts' names: the template's in its order, then those put that it did not have.
  std::vector<std::string> Names() const;
  // Writes every part to a temporary file beside the path, then renames it over the path; on failure the
  // file at the path stays as it was and the temporary file is gone. The progress, if given, goes from `from`
  // to 100.
  bool Save(const std::string& path, std::string& why, const FillProgress* progress = nullptr, int from = 0) const;

  static bool WellFormedName(const std::string& name);

 private:
  struct Source;
  std::unique_ptr<Source> source_;
  std::vector<std::string> order_;  // the template's parts
  std::map<std::string, std::string> put_;
  std::map<std::string, bool> removed_;
  Limits limits_;
};

// A picture for a placeholder: the bytes of an image file of the given extension ("png", "bmp", "jpeg")
// and its size in pixels.
struct Picture {
  std::string bytes;
  std::string extension;
  int width = 0;
  int height = 0;
};

// What a report puts into a template. A field is a text "{{name}}"; the texts of a template are read once from
// the start, each field found is replaced by its value (the first of the list with its name), and what a value
// brings is never read again. A table cell field "{{MT.t.r.c}}" not in the list is the text of visible column
// c of row r of table t (all from 1; a negative r counts from the last row), or empty when there is no such
// cell. Tables hold the texts of the visible columns only; headers are those columns' header texts.
struct ReportContent {
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<Picture> pictures;
  std::vector<std::vector<std::vector<std::string>>> tables;
  std::vector<std::string> headers;
};

// The image number a placeholder picture's title or description names: 0 for "{{IP}}", n for "{{IP" n ...;
// -1 for any other text.
int PlaceholderNumber(const std::string& text);

// Which picture each placeholder takes (-1: none), from their image numbers in list order.
std::vector<int> ChoosePictures(const std::vector<int>& numbers, size_t pictureCount);

// The size in points of a picture of w x h pixels fitted into a box, its aspect ratio kept.
std::pair<double, double> FitIntoBox(int w, int h, double boxW, double boxH);

// The table placeholder a cell's whole text is, by kind.
struct TablePlaceholder {
  enum Kind { kNone, kAll, kTable, kRow, kHeader } kind = kNone;
  int table = 0;  // from 1
  int row = 0;    // from 1
};
TablePlaceholder ParseTablePlaceholder(const std::string& text, const ReportContent& content);

// Fill a copy of the template at `templatePath` and write it to `outPath`. False with the reason when the
// template cannot be read, a part it needs is beyond the limits, the filled copy would outgrow them, or the
// copy cannot be written; nothing is then written. A picture or table placeholder that cannot be filled is
// left as it stands; a table placeholder with no rows to take becomes empty.
bool FillWord(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
              std::string& why, const Limits& limits = {}, const FillProgress& progress = {});
bool FillExcel(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
               std::string& why, const Limits& limits = {}, const FillProgress& progress = {});

}  // namespace ooxml
