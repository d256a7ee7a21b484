// Linked into test programs built with ThreadSanitizer only. OpenCV's thread pool (TBB) is not built with the
// checker, which cannot see how the pool's workers hand work over and reports races inside TBB; with one
// thread, OpenCV runs its loops on the calling thread, and the races left to find are ours.
#include <opencv2/core/utility.hpp>

namespace {

struct SerialOpenCV {
  SerialOpenCV() { cv::setNumThreads(1); }
} const serialOpenCV;

}  // namespace
