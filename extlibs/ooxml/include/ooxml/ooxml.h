// Filling Word (.docx) and Excel (.xlsx) report templates without Office: the template is read as its zip
// package, its XML parts are edited and the filled copy is written to a new file. Texts are UTF-8 and are
// escaped by the XML writer wherever they go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ooxml {

// The parts of a zip package by name. Reading bounds every part and the whole so that a hostile file
// cannot make us allocate without limit.
class Package {
 public:
  static constexpr uint64_t kMaxPart = 256u << 20;
  static constexpr uint64_t kMaxTotal = 1024u << 20;
  static constexpr uint64_t kMaxEntries = 100000;

  // False with the reason when the file is no readable zip package.
  bool Open(const std::string& path, std::string& why);
  bool Has(const std::string& name) const { return parts_.count(name) != 0; }
  const std::string* Part(const std::string& name) const;
  void Put(const std::string& name, std::string bytes) { parts_[name] = std::move(bytes); }
  void Remove(const std::string& name) { parts_.erase(name); }
  const std::map<std::string, std::string>& Parts() const { return parts_; }
  // Writes every part to a temporary file beside the path, then renames it over the path; on failure the
  // file at the path stays as it was and the temporary file is gone.
  bool Save(const std::string& path, std::string& why) const;

 private:
  std::map<std::string, std::string> parts_;
};

// A picture for a placeholder: the bytes of an image file of the given extension ("png", "bmp", "jpeg")
// and its size in pixels.
struct Picture {
  std::string bytes;
  std::string extension;
  int width = 0;
  int height = 0;
};

// What a report puts into a template. Fields are replaced in list order, each everywhere it stands.
// Tables hold the texts of the visible columns only; headers are those columns' header texts.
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
// template cannot be read or the copy cannot be written; a field, picture or table that cannot be filled is
// left as it stands.
bool FillWord(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
              std::string& why);
bool FillExcel(const std::string& templatePath, const std::string& outPath, const ReportContent& content,
               std::string& why);

}  // namespace ooxml
