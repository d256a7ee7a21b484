// Translated texts of the data source's windows and messages. The module
// carries one XML table per language (resources of type "MUI" named by the
// language code; "EN" is the reference); they are read once per process into
// one map ordered by id, and a window is translated by comparing its English
// text with the map. Translated texts are never format strings: their places
// ("%1".."%9", or printf-like conversions taken in turn) are filled in one pass
// with arguments the caller has already written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brivo::twain {

// The language code of a Windows language identifier ("DE" for 1031, "HANS"
// for 2052), or null when the table has none (English among them).
const char* MuiLanguageCode(uint16_t langId);

// Loads the tables once per process (language 0: the user's UI language).
void MuiInit(uint16_t langId);
// Finds and parses one "MUI" resource; reference true for the English pass.
bool MuiLoadResource(const char* code, bool reference);
// Parses one table from memory into the map.
bool MuiParseXml(const uint8_t* data, size_t size, bool reference);
// Backslash-r, -n and -t as carriage return, line feed and tab.
void MuiUnescape(std::u16string& text);
// Replaces a window's English text by its translation.
void MuiTranslateWindow(void* window);
// Child-window enumeration callback: translates one child, answers true.
bool MuiTranslateChildProc(void* window, intptr_t param);
// The translation of an English text, or the text itself.
std::u16string MuiString(uint16_t langId, std::u16string_view text);
// Whether the map holds any entry (the reference table was read).
bool MuiHasTable();

// Fills the places of a text: "%%" is a percent sign, "%1".."%9" the
// argument of that number, any other conversion ("%u", "%.1f", "%s") the next
// argument in turn; a place without an argument becomes empty.
std::u16string MuiFill(std::u16string_view text, std::initializer_list<std::u16string_view> args);
// Arguments written from numbers: with a number of decimals ("%.1f"), or whole.
std::u16string MuiDecimal(double value, int decimals);
std::u16string MuiInteger(long long value);

// A message box with the translated, filled text and the translated caption
// ("Error" when caption is null); answers the box's result.
int MuiMessageBox(uint16_t langId, void* owner, std::u16string_view text, const char16_t* caption, uint32_t type,
                  std::initializer_list<std::u16string_view> args = {});

// UTF-8 to UTF-16 (ill-formed bytes become U+FFFD) and ASCII literals.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view text);

// Forgets the map, so that a test can load other tables.
void MuiResetForTest();

}  // namespace brivo::twain
