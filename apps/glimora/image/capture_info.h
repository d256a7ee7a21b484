// What accompanies an image from the live source: exposure and gain, binning and pixel size, temperatures,
// dates, the camera's model and serial number, and the user's metadata texts. Texts are kept whole (UTF-8);
// where a file format has a field of fixed size, its writer says how it fits them.
#pragma once

#include <cstdint>
#include <string>

struct CaptureInfo {
  int32_t exposureNumerator = 0;    // exposure = numerator ÷ denominator seconds
  int32_t exposureDenominator = 0;  // 1 000 000 (microseconds), 1000, or a power of two
  uint32_t gain = 0;
  int32_t binning = 0;
  float pixelSizeX = 0, pixelSizeY = 0;  // micrometres
  int32_t latitude = 0, longitude = 0;   // degrees × 1 000 000
  uint64_t timestamp = 0;
  uint32_t frameNumber = 0;
  uint8_t writeImageId = 0;
  std::string dateOriginal;   // "%Y-%m-%dT%H:%M:%S"
  std::string dateDigitized;
  std::string model, serial;
  std::string copyright, observer, comment, description;
  std::string sensorTemperature, targetTemperature;  // "%.1f" °C
  std::string object, imageType;
  uint8_t mono = 0;

  // The exposure in seconds: numerator ÷ denominator when both are at least 1, else 0.
  double ExposureSeconds() const {
    return exposureNumerator >= 1 && exposureDenominator >= 1
               ? static_cast<double>(exposureNumerator) / exposureDenominator
               : 0.0;
  }
};
