// How each colour camera's sensor sees colour: the light of one colour leaks
// into the sites of the others (cross-talk), and the red, green and blue
// sites differ in sensitivity. The facts are the maker's calibration of each
// model: its default colour matrix undoes the cross-talk, its starting
// white-balance gains undo the sensitivities. So the emulated sensor's
// cross-talk is the inverse of the model's matrix (its rows made to sum to 1,
// as the camera's processing uses it), its sensitivities the inverse of
// those gains and its 8-bit response the inverse of the model's linear table:
// a camera's default processing gives the scene's colours back. That
// processing balances the raw codes and then straightens them through the
// table, so a curved sensor's 8-bit codes take the sensitivities after the
// toe (the inverse of the two steps in the other order).
#pragma once
#include <cstdint>

namespace brivo::testing {

struct SensorColour {
  // Row c: how much of the scene's red, green and blue a site of colour c
  // takes up. Rows sum to 1, so grey stays grey.
  double crossTalk[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Sensitivity of the red, green and blue sites; the most sensitive is 1.
  double response[3] = {1, 1, 1};
  // The 8-bit code the sensor sends for each linear 8-bit level: a CCD's toe,
  // which the model's 8-bit linear table undoes. Straight when not curved.
  bool curved = false;
  uint8_t code8[256] = {};
};

// The sensor of a product; an ideal one (no cross-talk, equal sites) for a
// monochrome model or a model without colour facts.
SensorColour ColourOfProduct(uint16_t productId, const char* modelCode);

// a x b of 3 x 3 matrices, row by row; the inverse of m (false when singular).
void Multiply3(const double a[9], const double b[9], double out[9]);
bool Invert3(const double m[9], double out[9]);

}  // namespace brivo::testing
