/*
 * Builds the rows of the balance dialogs and turns Qt slider signals into the WM_HSCROLL messages
 * their handlers expect. The builders only add controls; ForwardSliders looks them up by id, so it
 * has to run once they exist.
 */
#include "camera/balance_widgets.h"

#include <QSlider>

#include "camera/balance.h"

using namespace balance_ids;

void SliderRow(DialogBuilder& b, const char16_t* label, int slider, int value, int lo, int hi) {
  b.BeginRow();
  b.Label(IDC_STATIC, label);
  b.Slider(slider, lo, hi);
  b.Label(value, u"0");
  b.EndRow();
}

void ForwardSliders(CDialog& d, std::initializer_list<int> ids, bool ends) {
  for (int id : ids)
    if (auto* s = d.ControlAs<QSlider>(id)) {
      QObject::connect(s, &QSlider::valueChanged, s, [&d, s, id, ends] {
        ::SendMessage(d.m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 0);
        // While the mouse holds the slider, the end is left to sliderReleased; without the check
        // every step of a drag would count as an end.
        if (ends && !s->isSliderDown()) ::SendMessage(d.m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 1);
      });
      if (ends)
        QObject::connect(s, &QSlider::sliderReleased, s,
                         [&d, id] { ::SendMessage(d.m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 1); });
    }
}

void SetSlider(CDialog& d, int slider, int value, int position, int lo, int hi, bool enabled) {
  if (auto* s = d.ControlAs<QSlider>(slider)) {
    // The range goes first because QSlider clamps the value to its current range: 200 set while
    // the maximum is still 63 would end as 63. A changed value also emits valueChanged, so on a
    // forwarded slider it sends WM_HSCROLL too.
    s->setRange(lo, hi);
    s->setValue(position);
    s->setEnabled(enabled);
  }
  d.SetDlgItemInt(value, position);
}

bool Ticked(const CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }

void GainRows(DialogBuilder& b, bool green) {
  SliderRow(b, u"Red:", kRedSlider, kRedValue, kWbGainMin, kWbGainMax);
  if (green) SliderRow(b, u"Green:", kGreenSlider, kGreenValue, kWbGainMin, kWbGainMax);
  SliderRow(b, u"Blue:", kBlueSlider, kBlueValue, kWbGainMin, kWbGainMax);
}

void ModeRadios(DialogBuilder& b) {
  b.BeginRow();
  b.Radio(kGlobalAuto, u"Global Auto", true);
  b.Radio(kManual, u"Manual");
  b.Radio(kRoi, u"ROI");
  b.EndRow();
}

void Buttons(DialogBuilder& b, int onePush, const char16_t* onePushText, int defaults) {
  b.BeginRow();
  if (onePush) b.Button(onePush, onePushText);
  b.Button(defaults, u"Defaults");
  b.EndRow();
}

