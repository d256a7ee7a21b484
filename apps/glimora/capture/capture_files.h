// The vocabulary the capture pages share for where captured files go: the offered file types, a type's
// identifier, the name formats and subfolder schemes, the sample path, and the checks of the folders and
// AVI paths entered in the pages.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/wstr.h"
#include "shell/helpers.h"

class CDialog;

// The language's text of a key; the key's word ("ids_time" reads "time") when the language has none.
WString CaptureKeyText(const char* key);
// The text of a key, or the English given while no language file has the key.
WString TextOr(const char* key, WStringView english);

// "ext (description)" of every writable format that carries the capture record (every writable one in
// the astronomy edition), then "fit (FITS)" (astronomy) or "bmp (BMP)" (standard, when bmp is on).
std::vector<WString> FillCaptureFileTypes(bool astronomy, bool bmp);
// The image-file library's identifier of a type text ("JPG (JPEG)", ".png"), 0 when empty or unknown.
uint32_t FileTypeIdOf(WStringView typeText);
// The six time patterns of the name-format combo (the numbered format is appended by each page).
const std::vector<WString>& TimeNameFormats();
// The subfolder scheme labels of the edition's "Sub:" combo.
std::vector<WString> SubfolderSchemeLabels(bool astronomy, const std::function<WString(const char*)>& key);

// The sample path of a naming page: folder (trimmed) with the scheme's subfolders, then prefix, name part
// ("%04u" of number for the numbered format, else the time pattern) and extension. nullopt when the prefix
// holds a forbidden character.
struct SampleInput {
  WString folder;
  int scheme = 0;
  bool astronomy = false;
  WString target;
  WString prefix;
  int nameFormat = 4;
  uint32_t number = 1;
  WString extension;
};
std::optional<WString> CaptureSamplePath(const SampleInput& in, const LocalTime* time = nullptr);

// A folder or AVI path typed into a page: a relative text is taken below base; an empty text, or one that
// does not make an absolute path, is refused (nullopt).
std::optional<WString> ResolveBrowsePath(WStringView text, const WString& base);
// The folder made when missing and checked for writing and reading; false when it cannot be used.
bool EnsureWritableFolder(const WString& path);
// The page-side checks with their messages: the control focused and the key's text shown on failure.
bool ValidateFolderControl(CDialog& dlg, int control, const WString& base, WString& out);
// A page's refusal: the control focused and the key's text in an information box; false.
bool RefuseField(CDialog& dlg, int control, const char* key);
// A whole number of a field within [lo, hi]; "ids_integerinvalid" or "ids_outofrange" and nullopt otherwise.
std::optional<int> RangedField(CDialog& dlg, int control, int lo, int hi);
// An AVI path: ".avi" added when it has another ending, a Yes/No question before replacing a file.
bool ValidateAviPath(CDialog& dlg, int control, const WString& base, WString& out);
