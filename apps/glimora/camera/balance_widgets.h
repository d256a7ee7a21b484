// The rows and slider plumbing the balance dialogs share.
#pragma once

#include <initializer_list>

#include "widgets/dialog.h"
#include "widgets/resource.h"

// Control ids of the balance templates.
namespace balance_ids {
inline constexpr int kTempSlider = 1170, kTempValue = 1180, kTintSlider = 1183, kTintValue = 1188, kWhiteBalance = 1158,
              kTtDefaults = 1164, kHint = 1138;
inline constexpr int kRedSlider = 1451, kGreenSlider = 1452, kBlueSlider = 1453, kRedValue = 1454, kGreenValue = 1455,
              kBlueValue = 1456, kGainDefaults = 1460;
inline constexpr int kGlobalAuto = 1162, kManual = 1461, kRoi = 1463;
inline constexpr int kBlackBalance = 1566, kBbDefaults = 1568;
}  // namespace balance_ids

// A labelled slider with its value text at the right.
void SliderRow(DialogBuilder& b, const char16_t* label, int slider, int value, int lo, int hi);
// Sliders send WM_HSCROLL with their id, as the system's trackbars do; with `ends`, a second one with lParam 1
// marks the end of a move (the mouse let go, or a step by keyboard).
void ForwardSliders(CDialog& d, std::initializer_list<int> ids, bool ends = false);
void SetSlider(CDialog& d, int slider, int value, int position, int lo, int hi, bool enabled);
bool Ticked(const CDialog& d, int id);
// Red, (green,) blue slider rows; the Global Auto, Manual and ROI radios; a row of one push and defaults.
void GainRows(DialogBuilder& b, bool green);
void ModeRadios(DialogBuilder& b);
void Buttons(DialogBuilder& b, int onePush, const char16_t* onePushText, int defaults);
