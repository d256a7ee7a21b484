// The library's tables, and the reader the fuzz target drives.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace i18n_internal {

struct DialogTexts {
  std::optional<std::u16string> caption;
  std::map<int, std::u16string> byId;
  std::map<std::u16string, std::u16string> byText;
};

struct Tables {
  std::string code;
  std::unordered_map<std::string, std::u16string> strings;
  std::unordered_map<std::string, DialogTexts> dialogs;
  std::map<int, std::u16string> commands;
  std::map<std::u16string, std::u16string> popups;
};

// Adds the entries of one language document to the tables (later entries win); false, with the tables left
// as they were, when the bytes are not a language file.
bool Parse(std::string_view bytes, Tables& into);

}  // namespace i18n_internal
