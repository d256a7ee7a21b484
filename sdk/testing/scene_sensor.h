// The image side of every emulated sensor: what a family's device side has
// programmed (window, sampling, mosaic, depth, exposure, gains, timing) turned
// into the bytes of one frame of a scene, with a stage that moves the field of
// view and a focus that blurs it. Shared by all families; each family only says
// what its registers mean.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/scene.h"
#include "testing/sensor_colour.h"

namespace brivo::testing {

// Colour of the 2x2 cell's sites, named row by row from the top-left of the
// image as sent ("GBRG": G B on the first row, R G on the second).
enum class Mosaic { kGBRG, kRGGB, kBGGR, kGRBG, kMono };

// What the sensor reads out for the next frame, as its registers say.
struct SensorReadout {
  uint32_t arrayWidth = 0, arrayHeight = 0;  // the active pixel array the scene is imaged on
  uint32_t left = 0, top = 0;                // first array column and row read out
  uint32_t width = 0, height = 0;            // samples per row and rows sent
  uint32_t stepX = 1, stepY = 1;             // array pixels per sample (binning or skipping)
  bool binX = false, binY = false;           // average the step's pixels instead of taking the first
  bool flipX = false, flipY = false;         // read out right to left, bottom to top
  Mosaic mosaic = Mosaic::kGBRG;
  uint32_t bits = 8;  // sample depth; above 8 two bytes, little-endian
  double exposureMicros = 10000;
  double gain[4] = {1, 1, 1, 1};  // per site of the 2x2 cell, row by row
  // What the camera's own processor (an ISP) makes of the sites' colours
  // before it sends them: first its white-balance gains on the red, green and
  // blue the sensor saw there, each result held at full scale as the ISP's
  // samples are, then its colour matrix, whose row c gives a site of colour c.
  double ispGain[3] = {1, 1, 1};
  double colour[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double frameMicros = 0;         // readout time of one frame by the programmed timing
  // The level a dark site reads, in 8-bit steps: the offset the sensor adds
  // after its analogue gains (its programmed pedestal or black target, where
  // the device side models it).
  double black8 = 8;
};

// Where the sensor looks, for tests that pan over a slide or step focus.
struct StageSettings {
  enum Path { kStill, kRaster, kLine } path = kStill;
  double x = 0, y = 0;       // top-left of the field of view in scene pixels (kStill)
  double speed = 0;          // scene pixels per frame along the path
  double fieldScale = 0;     // scene pixels per array pixel; 0: as fieldFraction says
  double fieldFraction = 0;  // the field's width as a fraction of the scene's; 0: the scene covers the array
};
struct FocusSettings {
  double position = 0;  // stage height; the scene is sharp at 0
  double sweepFrom = 0, sweepTo = 0;
  uint32_t sweepFrames = 0;  // 0: position stays; else a triangle sweep over this many frames
  double blurPerUnit = 1;    // blur radius (Gaussian sigma, array pixels) per unit of defocus
};
struct NoiseSettings {
  bool on = false;
  uint64_t seed = 1;
  double readNoise = 1.0;   // standard deviation in 8-bit steps
  double fullWell = 10000;  // electrons at full scale and unity gain (shot noise)
};

class SceneSensor {
 public:
  SceneSensor();  // the built-in chart, drawn to fill the array (FitChart)
  explicit SceneSensor(Scene scene);

  void SetScene(Scene scene);
  void SetStage(const StageSettings& s);
  void SetFocus(const FocusSettings& f);
  void SetNoise(const NoiseSettings& n);
  // Exposure x gain that brings a white scene's green to full scale.
  void SetFullScaleExposure(double micros);
  // Relative response of the red, green and blue sites to white light.
  void SetChannelResponse(double r, double g, double b);
  // The sensor's colour: cross-talk and the sites' responses.
  void SetColour(const SensorColour& c);
  // The built-in chart is drawn in the shape of an array of that size, so
  // the whole chart covers it (a scene a test set stays as it is).
  void FitChart(uint32_t arrayWidth, uint32_t arrayHeight);

  // The truth at frame n: the field of view's top-left in scene pixels, the
  // scene pixels per array pixel, the blur radius in array pixels.
  struct View {
    double x, y, scale, blur;
  };
  View ViewAt(uint32_t frame, const SensorReadout& r) const;

  // The bytes of frame n as the camera sends them: the base made for the
  // settings, with the moving disc drawn over its few samples.
  void Render(uint32_t frame, const SensorReadout& r, std::vector<uint8_t>* out);
  // What the sensor itself read at the sites of each colour (0 R, 1 G, 2 B)
  // inside the window of the last rendered frame, before an ISP: the means of
  // its samples above black, as an ISP's statistics see them (the moving
  // disc aside). Zeros where a colour has no site there.
  void SensorMeans(const SensorReadout& r, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                   double mean[3]) const;

 private:
  View ViewLocked(uint32_t frame, const SensorReadout& r) const;
  void BuildField(const SensorReadout& r, const View& v);
  // Row c: a site of colour c from the scene's red, green and blue.
  void SiteMatrixLocked(const SensorReadout& r, double out[9]) const;
  // The levels of every sample for the field and the response to exposure,
  // gain and black level; without noise, the frame's bytes but the disc's.
  void BuildBase(const SensorReadout& r);

  mutable std::mutex lock_;  // guards every field below; tests change settings while frames render
  Scene scene_;
  StageSettings stage_;
  FocusSettings focus_;
  NoiseSettings noise_;
  double fullScaleMicros_ = 20000;
  double response_[3] = {0.8, 1, 0.75};
  double crossTalk_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool curved_ = false;  // 8-bit samples leave through code8_
  uint8_t code8_[256] = {};
  // With a curved response, the 8-bit code of each level at each site of the
  // 2x2 cell: the toe's code scaled by the site's sensitivity.
  uint8_t siteCode_[4][256] = {};
  bool chartFits_ = false;  // the built-in chart, drawn to the array's shape
  // Whether the readout passes an ISP (gains or a matrix other than none).
  static bool ThroughIsp(const SensorReadout& r);
  // A sample's level at a site of colour c from the sensor's red, green and
  // blue levels there, through the readout's ISP, where the sensor and the
  // ISP's samples stop at cap.
  static double IspLevel(const SensorReadout& r, int c, const double sensed[3], double cap);

  // The sites' linear values for the last readout and view (the moving disc
  // aside); through an ISP the sensor's red, green and blue at every sample
  // instead, three values a sample, which the ISP turns into one.
  std::vector<float> field_;
  bool fieldThree_ = false;
  std::string fieldKey_;
  float siteWhite_[3] = {1, 1, 1};  // a white scene's linear value at the sites of each colour
  float sensorWhite_[3] = {1, 1, 1};  // through an ISP: a white scene's red, green and blue before it
  // Made from field_ once per change of it, of exposure, gain, depth or black
  // level: the bytes of a frame without noise, or with noise each sample's
  // level and the deviation of its shot noise.
  std::vector<uint8_t> baseBytes_;
  std::vector<float> baseLevel_, baseShot_;
  std::string baseKey_;
};

// Mosaic from its four-letter code ("GBRG", ..., "MONO"); false for another code.
bool ParseMosaic(const std::string& code, Mosaic* out);
// Colour (0 R, 1 G, 2 B) of the site at (x, y) of an image of that mosaic; -1 for monochrome.
int MosaicColour(Mosaic m, uint32_t x, uint32_t y);

}  // namespace brivo::testing
