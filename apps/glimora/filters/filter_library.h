// The one place the filters reach the image-processing library: its filter calls behind an interface, so
// that tests see which call is made with which arguments.
#pragma once

namespace filters {

class IFilterLibrary {
 public:
  virtual ~IFilterLibrary() = default;
  virtual int Nlm(void* dib, float strength, float colorStrength, int templateWindow, int searchWindow) = 0;
  virtual int Bm3d(void* dib, float strength, int templateWindow, int searchWindow) = 0;
  virtual int Bilateral(void* dib, int valueDomain, int spaceDomain) = 0;
  virtual int Clahe(void* dib, int strength) = 0;
  virtual int UnsharpMask(void* dib, int radius, int threshold, int amount) = 0;
  virtual int Llc(void* dib, int level) = 0;
  virtual int EdgePreservingSmooth(void* dib, int kind, int spatialSigma, int rangeSigma) = 0;
  virtual int DetailEnhance(void* dib, int spatialSigma, int rangeSigma) = 0;
  virtual int Awf(void* dib) = 0;
  virtual int LaplacianSharpen(void* dib) = 0;
  virtual int Amsr(void* dib) = 0;
  virtual int Deinterlace(void* dib) = 0;
};

// The library itself, or what tests put in its place (null: the library again).
IFilterLibrary& FilterLibrary();
void SetFilterLibrary(IFilterLibrary* library);

}  // namespace filters
