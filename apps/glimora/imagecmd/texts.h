// The image commands' texts that are formats: a translation must hold exactly the numbered places its
// English text holds, or the English text is used instead.
#pragma once

#include <initializer_list>

#include "platform/wstr.h"

namespace imagecmd {

// The highest numbered place ("%1".."%9") of a text and whether every place up to it is there; -1 for a
// text with a place out of order or a lone "%" before a digit it does not name.
int NumberedPlaces(WStringView text);
// The translated format of the key filled with the arguments; the English format when the translation's
// places differ from it.
WString FormatText(const char* key, std::initializer_list<WStringView> args);

}  // namespace imagecmd
