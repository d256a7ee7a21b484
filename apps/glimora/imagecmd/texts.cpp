/*
 * Fills translated formats with arguments, guarding against translations whose numbered places do
 * not fit. FormatText looks the key up in a small table of English formats and compares the place
 * counts of both texts. When they differ, the English format is filled instead. A key outside the
 * table has nothing to be compared with, so its translation is used unchecked.
 */
#include "imagecmd/texts.h"

#include <array>
#include <cstring>

#include "i18n/i18n.h"

namespace imagecmd {

namespace {

// The English formats, as the English language file has them.
struct FormatKey {
  const char* key;
  const char16_t* english;
};
constexpr std::array<FormatKey, 3> kFormats = {{
    {"ids_pdcolorquantize", u"Color Quantize: %1 bits"},
    {"ids_pdsavefailed", u"%1 could not be saved. %2"},
    {"ids_pdkernelfilefailed", u"The kernel file %1 could not be written."},
}};

}  // namespace

int NumberedPlaces(WStringView text) {
  bool seen[10] = {};
  int highest = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    const char16_t next = text[i + 1];
    // Skipping both signs keeps the "1" of "%%1" from counting as a place.
    if (next == u'%') {
      ++i;
      continue;
    }
    if (next >= u'1' && next <= u'9') {
      const int n = next - u'0';
      seen[n] = true;
      highest = std::max(highest, n);
      ++i;
    }
  }
  // A gap fails: "%2 only" has highest 2 but never saw 1.
  for (int n = 1; n <= highest; ++n)
    if (!seen[n]) return -1;
  return highest;
}

WString FormatText(const char* key, std::initializer_list<WStringView> args) {
  const char16_t* english = nullptr;
  for (const FormatKey& f : kFormats)
    if (!std::strcmp(f.key, key)) english = f.english;
  // Held in a variable because `format` is only a view of it.
  const WString translated = i18n_string(key);
  WStringView format = translated;
  if (english && NumberedPlaces(translated) != NumberedPlaces(english)) format = english;
  return i18n_format(format, args);
}

}  // namespace imagecmd
