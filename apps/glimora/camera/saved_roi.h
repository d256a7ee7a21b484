// The regions of interest the camera dialogs save for a model: profile binary section "Roi", key the model
// name; stored as a 32-bit version (1), a 32-bit count and each rectangle as four 32-bit integers (left,
// top, right, bottom), little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capdeck/capdeck.h"
#include "platform/wstr.h"

class CWinApp;

constexpr uint32_t kSavedRoiVersion = 1;
constexpr uint32_t kSavedRoiMax = 64;

std::vector<uint8_t> EncodeSavedRois(const std::vector<CapdeckRect>& rects);
// Nothing for data of another version, a count above kSavedRoiMax, or a size that does not match the count.
std::optional<std::vector<CapdeckRect>> DecodeSavedRois(const uint8_t* data, size_t size);

std::vector<CapdeckRect> LoadSavedRois(const CWinApp& app, WStringView model);
bool StoreSavedRois(CWinApp& app, WStringView model, const std::vector<CapdeckRect>& rects);
