// Every text key the program's code names has a text in English and in German, so that no message box or
// control shows a raw key.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each "ids_..." literal of the program's sources with the first file naming it. Tests, screenshot and fuzz
// programs are left out; a literal followed by + starts a key made at run time (its texts are looked up by
// the code that makes it).
std::map<std::string, std::string> KeysInCode() {
  const fs::path top = GLIMORA_SOURCE_DIR;
  const std::regex literal(R"re("(ids_[A-Za-z0-9_]+)"(\s*\+)?)re");
  std::map<std::string, std::string> keys;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      if (name == "shot" || name == "fuzz" || name == "testing" || name == "lang") it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if ((ext != ".cpp" && ext != ".h") || name.ends_with("_test.cpp")) continue;
    const std::string text = ReadFile(it->path());
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
      if (!(*m)[2].matched) keys.emplace((*m)[1].str(), fs::relative(it->path(), top).string());
  }
  return keys;
}

TEST(Texts, EveryKeyTheCodeNamesHasAnEnglishAndAGermanText) {
  const std::map<std::string, std::string> keys = KeysInCode();
  ASSERT_GT(keys.size(), 300u);  // the walk found the sources
  for (const char* language : {"en", "de"}) {
    // Each file alone, as the only one loaded: English is no fallback here.
    const std::string file = ReadFile(fs::path(GLIMORA_SOURCE_DIR) / "lang" / (std::string(language) + ".xml"));
    ASSERT_EQ(i18n_load_memory(file, {}), 0) << language;
    std::vector<std::string> missing;
    for (const auto& [key, where] : keys)
      if (!i18n_has(key.c_str()) || !*i18n_string(key.c_str())) missing.push_back(key + " (" + where + ")");
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << language << ": keys without a text:" << list;
  }
  i18n_load_memory({}, {});
}

}  // namespace
