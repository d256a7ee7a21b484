// Registration inside the library (the matcher and the live sessions share it).
#pragma once

#include <opencv2/core.hpp>

namespace picproc {

// Warps the moving 24-bit image onto the reference (shift, rotation and scale); false, leaving it as it was,
// when the two cannot be registered.
bool RegisterOnto(const cv::Mat& reference, cv::Mat& moving);
// The entropy of the image's fine detail (its Laplacian's magnitudes): higher for a sharper image.
double DetailEntropy(const cv::Mat& bgr);

}  // namespace picproc
