// Multi-band blending of warped images into one panorama (Burt and Adelson): each image's Laplacian pyramid is
// weighted by the Gaussian pyramid of its mask, the weighted levels are summed, divided by the summed weights
// and collapsed. The levels of 8-bit images are 16-bit integers, those of deeper images floats, the sums
// floats; the collapse rounds each level, so a pixel that one image alone covers comes back as that image's own
// value.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace picproc {

class BandBlender {
 public:
  // The panorama covers the rectangles of the images to come; `bands` Laplacian levels (0: the masks' pixels
  // taken as they are); images of `depth` (CV_8U or CV_16U) with `channels` channels.
  BandBlender(const std::vector<cv::Point>& corners, const std::vector<cv::Size>& sizes, int bands, int depth,
              int channels);
  // One warped image at `tl` with its mask (CV_8U, non-zero inside). `gain`, when not empty, scales the image
  // first: one value, or a map of gains (one channel, any size) stretched over the image.
  void Feed(const cv::Mat& image, const cv::Mat& mask, cv::Point tl, const cv::Mat& gain);
  // The panorama in the images' depth, its samples at most `top`, black where no image lay, into `out` (kept
  // when it has the panorama's size and type: the rows of a DIB, say, bottom row first when `bottomUp`). The
  // levels are released.
  void Blend(cv::Mat& out, double top, bool bottomUp = false);
  cv::Size Size() const { return final_.size(); }

  int Bands() const { return bands_; }

 private:
  cv::Rect final_, roi_;
  int bands_, depth_, channels_, levelType_;
  std::vector<cv::Mat> sum_, weight_;
  std::vector<cv::Mat> level_, levelWeight_;  // an image's levels and weights, room for the largest
  cv::Mat up_;
};

}  // namespace picproc
