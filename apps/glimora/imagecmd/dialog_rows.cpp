/*
 * Builds rows of dialog controls through a DialogBuilder. Both row functions keep their calls
 * between BeginRow and EndRow, so the controls land in one row in the order they are added.
 */
#include "imagecmd/dialog_rows.h"

#include <QLabel>
#include <QSlider>

namespace imagecmd {

void LabeledRow(DialogBuilder& b, WStringView label, const std::function<void()>& field, int labelId, int labelWidth) {
  b.BeginRow();
  QLabel* l = b.Label(labelId, label);
  // A width of 0, the default, leaves the label at its natural size.
  if (labelWidth > 0) l->setMinimumWidth(labelWidth);
  field();
  b.EndRow();
}

void SliderRow(DialogBuilder& b, int labelId, WStringView label, int slider, int text, WStringView initial) {
  b.BeginRow();
  b.Label(labelId, label)->setMinimumWidth(72);
  QSlider* s = b.Slider(slider, 0, 0);
  s->setMinimumWidth(260);
  s->setTickPosition(QSlider::TicksBelow);
  QLabel* v = b.Label(text, initial);
  v->setMinimumWidth(40);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  b.EndRow();
}

void Radios(DialogBuilder& b, std::initializer_list<std::pair<int, const char16_t*>> radios) {
  bool first = true;
  // Only the first button is added with the flag true, so one call makes one group.
  for (const auto& [id, text] : radios) {
    b.Radio(id, text, first);
    first = false;
  }
}

}  // namespace imagecmd
