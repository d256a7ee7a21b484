// Narrow texts of the old files and records are in a code page (CP1252 unless configured otherwise);
// conversions go through iconv. Bytes that the code page cannot map become U+FFFD / '?', never lost silently
// in length: each input character gives one output character.
#pragma once

#include <string>
#include <string_view>

#include "platform/wstr.h"

// The code page of the old files ("CP1252" by default).
const std::string& LegacyCodePage();
void SetLegacyCodePage(const std::string& name);

// Narrow text in the code page (the legacy one when none is named) to UTF-16, up to its first NUL.
WString NarrowToW(std::string_view bytes, const char* codePage = nullptr);
// UTF-16 to the code page; characters it lacks become '?'.
std::string WToNarrow(WStringView text, const char* codePage = nullptr);
