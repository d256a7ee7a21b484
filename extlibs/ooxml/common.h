// Pieces the Word and the Excel filler share: XML parts of the package, relationships, media, field text.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "ooxml/ooxml.h"

namespace ooxml::detail {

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

// The formula with every row reference at or below `row` moved down by `shift` rows, as inserting rows
// there does. References qualified by a sheet name move when it is `sheet`; unqualified ones only when
// `local`. Texts in quotes and references into other workbooks stay as they are.
std::string ShiftFormulaRows(const std::string& formula, const std::string& sheet, bool local, long row, long shift);
void StoreXml(Package& pkg, const std::string& name, const pugi::xml_document& doc);

// "word/document.xml" -> "word/_rels/document.xml.rels".
std::string RelsName(const std::string& part);
// The target part of a relationship id of a part, resolved against the part's folder; empty when missing.
std::string RelTarget(const Package& pkg, const std::string& part, const std::string& id);
// Adds the picture as a new media part in `folder` with a relationship from `part`; its id.
std::string AddPictureRel(Package& pkg, const std::string& part, const std::string& folder, const Picture& pic);

// Replaces each field in every text run group; a field may be split across the texts of the group.
// The texts are edited in place; true when any changed.
bool ReplaceInTexts(std::vector<pugi::xml_node>& texts, const std::string& field, const std::string& value);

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

}  // namespace ooxml::detail
