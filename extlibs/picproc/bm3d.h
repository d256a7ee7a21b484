// Block-matching and 3-D filtering (Dabov et al.): a hard-thresholding pass gives a basic estimate, which
// guides the block matching and the Wiener shrinkage of the second pass. OpenCV's own body is left out of
// Debian's build (it is in the non-free part), so the library has this one.
#pragma once

#include <opencv2/core.hpp>

namespace picproc {

// in and out: CV_8UC1 of one size. sigma: the noise in grey levels; block: 2..32, a power of two; search:
// the side of the square the matching blocks are looked for in (greater than block).
void Bm3dDenoise(const cv::Mat& in, cv::Mat& out, float sigma, int block, int search);

}  // namespace picproc
