// Rows the image dialogs' templates are made of.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

#include "widgets/resource.h"

namespace imagecmd {

// A label and what `field` adds after it, in one row.
void LabeledRow(DialogBuilder& b, WStringView label, const std::function<void()>& field, int labelId = -1,
                int labelWidth = 0);
// A label, a slider and its value text in one row.
void SliderRow(DialogBuilder& b, int labelId, WStringView label, int slider, int text, WStringView initial = u"0");
// Radio buttons of one group (the first starts it).
void Radios(DialogBuilder& b, std::initializer_list<std::pair<int, const char16_t*>> radios);

}  // namespace imagecmd
