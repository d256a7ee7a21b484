// Pieces the Word and the Excel filler share: XML parts of the package, relationships, media, field text.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "ooxml/ooxml.h"

namespace ooxml::detail {

bool LoadXml(const Package& pkg, const std::string& name, pugi::xml_document& doc);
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
