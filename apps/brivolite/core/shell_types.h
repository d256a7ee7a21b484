// Records the main window keeps in its settings and shares with the panels and dialogs.
#pragma once

#include <QColor>
#include <QString>

// Default pens and calibrations are the measurement model's records.
#include "measure_types.h"

// IO-control record of the trigger options, 16 32-bit integers in this order.
struct IOParam {
  int lineSelection = 0;
  int gpioMode = 0;
  int unused = 0;
  int outputInverter = 0;
  int inputActivation = 0;
  int debouncerTimeIso = 0;  // "DebouncerTime_ISO"
  int debouncerTimeG0 = 0;   // "DebouncerTime_G0"
  int triggerDelay = 0;      // "TriggerDelay"
  int outputMode = 0;
  int strobeDelayMode = 0;
  int strobeDelayTime = 0;  // "StrobeDelayTime"
  int strobeDuration = 0;   // "StrobeDuration"
  int userValue = 0;        // "UserValue"
  int counterSource = 0;
  int counterValue = 0;  // "CounterValue"
  int pwmSource = 0;

  bool operator==(const IOParam&) const = default;
};

// What happens to triggered images: 0 shown in the live view, 1 a new image tab, 2 saved to a file.
enum eTriggerShowMode : int { eTriggerShowLive = 0, eTriggerShowTab = 1, eTriggerShowSave = 2 };
