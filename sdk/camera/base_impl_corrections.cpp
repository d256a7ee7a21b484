// Dark-field and flat-field correction on the camera object: starting a
// learning run, the status and command values, and writing the learnt result
// to a file and reading it back. A file is checked against the size of the
// correction's own buffers (the processing size, or the size the result was
// learnt at), never against the output size, which differs on some models.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "base/frame_block.h"
#include "camera/base_impl.h"
#include "formats/correction_file.h"
#include "base/log.h"
#include "base/result.h"
#include "pipeline/chain.h"

namespace brivo {

static_assert(std::endian::native == std::endian::little, "correction files hold the buffers' bytes as they are");

namespace {

// RGB and YUV data formats keep three planes.
bool ThreePlanes(uint8_t format) { return (format >= 5 && format <= 8) || format == 11; }

template <typename F>
HRESULT WithPipeline(const PLHlperBase* helper, F&& f) {
  if (!helper) return E_UNEXPECTED;
  if (auto p8 = helper->Pipeline8()) return f(*p8);
  if (auto p16 = helper->Pipeline16()) return f(*p16);
  return E_UNEXPECTED;
}

std::span<const uint8_t> Bytes(const void* p, size_t n) { return {static_cast<const uint8_t*>(p), n}; }

template <typename T>
HRESULT ExportDark(PipeLine<T>& pl, const char* path) {
  ChainState<T>& st = *pl.chain;
  std::lock_guard<std::mutex> lock(st.dark.mutex);
  const DarkField<T>& df = st.dark;
  CorrectionLayout layout{CorrectionKind::kDarkField, 0, 0, static_cast<uint8_t>(pl.sampleBits), sizeof(T), 1};
  std::vector<std::span<const uint8_t>> planes;
  if (df.valid && df.dark) {
    layout.width = static_cast<uint32_t>(df.darkGeometry.width);
    layout.height = static_cast<uint32_t>(df.darkGeometry.height);
    if (size_t{layout.width} * layout.height != df.darkSamples) return E_UNEXPECTED;
    planes.push_back(Bytes(df.dark.get(), df.darkSamples * sizeof(T)));
  } else if (st.rgbDark.present) {
    const RgbDarkField& rd = st.rgbDark;
    const size_t n = static_cast<size_t>(rd.width) * static_cast<size_t>(rd.height);
    if (n == 0 || rd.planes.size() != 3 * n) return E_UNEXPECTED;
    layout = {CorrectionKind::kDarkField,
              static_cast<uint32_t>(rd.width),
              static_cast<uint32_t>(rd.height),
              static_cast<uint8_t>(pl.sampleBits),
              1,
              3};
    for (size_t c = 0; c < 3; ++c) planes.push_back(Bytes(rd.planes.data() + c * n, n));
  } else {
    return E_UNEXPECTED;
  }
  return ExportCorrectionFile(path, layout, planes);
}

template <typename T>
HRESULT ExportFlat(PipeLine<T>& pl, const char* path) {
  std::lock_guard<std::mutex> lock(pl.ffcMutex);
  const FlatField& ff = pl.chain->flat;
  if (!ff.ready) return E_UNEXPECTED;
  const size_t n = static_cast<size_t>(ff.gainWidth) * static_cast<size_t>(ff.gainHeight);
  const uint32_t count = ff.rgb ? 3 : 1;
  if (n == 0 || ff.gains.size() != count * n) return E_UNEXPECTED;
  const CorrectionLayout layout{CorrectionKind::kFlatField,
                                static_cast<uint32_t>(ff.gainWidth),
                                static_cast<uint32_t>(ff.gainHeight),
                                static_cast<uint8_t>(pl.sampleBits),
                                4,
                                count};
  std::vector<std::span<const uint8_t>> planes;
  for (size_t c = 0; c < count; ++c) planes.push_back(Bytes(ff.gains.data() + c * n, n * 4));
  return ExportCorrectionFile(path, layout, planes);
}

// The dark frame a file replaces: the geometry of the result in use, else of
// a run's sums, else the processing size.
template <typename T>
FrameGeometry DarkTarget(const PipeLine<T>& pl, const DarkField<T>& df) {
  if (df.valid && df.dark) return df.darkGeometry;
  if (!df.sums.empty() && df.sumGeometry.width > 0) return df.sumGeometry;
  return FrameGeometry::Of(pl.procWidth, pl.procHeight, nullptr);
}

template <typename T>
HRESULT ImportDark(PipeLine<T>& pl, uint8_t format, const char* path) {
  ChainState<T>& st = *pl.chain;
  DarkField<T>& df = st.dark;
  bool notify = false;
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(df.mutex);
    if (format >= kPixelFormatCount) return E_UNEXPECTED;
    const bool wasPresent = df.valid || st.rgbDark.present;
    std::vector<std::vector<uint8_t>> data;
    if (ThreePlanes(format)) {
      if constexpr (sizeof(T) != 1) {
        return E_UNEXPECTED;  // the RGB and YUV formats run on the 8-bit pipeline only
      } else {
        RgbDarkField& rd = st.rgbDark;
        const bool sized = rd.width > 0 && (rd.present || !rd.sums.empty());
        const CorrectionLayout layout{CorrectionKind::kDarkField,
                                      static_cast<uint32_t>(sized ? rd.width : pl.procWidth),
                                      static_cast<uint32_t>(sized ? rd.height : pl.procHeight),
                                      static_cast<uint8_t>(pl.sampleBits),
                                      1,
                                      3};
        hr = ImportCorrectionFile(path, layout, data);
        if (Failed(hr)) return hr;
        const size_t n = data[0].size();
        std::vector<uint8_t> planes;
        try {
          planes.reserve(3 * n);
        } catch (const std::bad_alloc&) {
          return E_OUTOFMEMORY;
        }
        for (const auto& p : data) planes.insert(planes.end(), p.begin(), p.end());
        rd.planes = std::move(planes);
        rd.width = static_cast<int32_t>(layout.width);
        rd.height = static_cast<int32_t>(layout.height);
        rd.present = true;
      }
    } else {
      const FrameGeometry g = DarkTarget(pl, df);
      const CorrectionLayout layout{CorrectionKind::kDarkField,
                                    static_cast<uint32_t>(g.width),
                                    static_cast<uint32_t>(g.height),
                                    static_cast<uint8_t>(pl.sampleBits),
                                    sizeof(T),
                                    1};
      hr = ImportCorrectionFile(path, layout, data);
      if (Failed(hr)) return hr;
      const size_t samples = data[0].size() / sizeof(T);
      if (!df.dark || df.darkSamples != samples) {
        const size_t bytes = (samples * sizeof(T) + 1023) & ~size_t{1023};
        T* p = static_cast<T*>(AllocFrameBlock(bytes));
        if (!p) return E_OUTOFMEMORY;
        df.dark = std::unique_ptr<T[], void (*)(T*)>(p, [](T* q) { FreeFrameBlock(q); });
        df.darkSamples = samples;
      }
      std::memcpy(df.dark.get(), data[0].data(), data[0].size());
      df.darkGeometry = g;
      // The hot-pixel list came from the frame this one replaces.
      df.defects.clear();
      df.valid = true;
    }
    hr = wasPresent ? S_FALSE : S_OK;
    notify = hr == S_OK;
  }
  if (notify && pl.cb.dfcDone) pl.cb.dfcDone(pl.cb.ctx);
  return hr;
}

template <typename T>
HRESULT ImportFlat(PipeLine<T>& pl, uint8_t format, const char* path) {
  FlatField& ff = pl.chain->flat;
  bool notify = false;
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    if (format >= kPixelFormatCount) return E_UNEXPECTED;
    const uint32_t count = ThreePlanes(format) ? 3 : 1;
    int32_t w = pl.procWidth, h = pl.procHeight;
    if (ff.ready && ff.gainWidth > 0) {
      w = ff.gainWidth;
      h = ff.gainHeight;
    } else if (!ff.sums.empty() && ff.width > 0) {
      w = ff.width;
      h = ff.height;
    }
    const CorrectionLayout layout{CorrectionKind::kFlatField,
                                  static_cast<uint32_t>(w),
                                  static_cast<uint32_t>(h),
                                  static_cast<uint8_t>(pl.sampleBits),
                                  4,
                                  count};
    std::vector<std::vector<uint8_t>> data;
    hr = ImportCorrectionFile(path, layout, data);
    if (Failed(hr)) return hr;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint32_t> gains;
    try {
      gains.resize(count * n);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (size_t c = 0; c < count; ++c) std::memcpy(gains.data() + c * n, data[c].data(), n * 4);
    const bool wasPresent = ff.ready;
    ff.gains = std::move(gains);
    ff.gainWidth = w;
    ff.gainHeight = h;
    ff.rgb = count == 3;
    ff.ready = true;
    hr = wasPresent ? S_FALSE : S_OK;
    notify = hr == S_OK;
  }
  if (notify && pl.cb.ffcDone) pl.cb.ffcDone(pl.cb.ctx);
  return hr;
}

}  // namespace

HRESULT BaseImpl::FfcOnce() {
  if (!started.load() || !helper || !helper->Pipeline()) return E_UNEXPECTED;
  return helper->StartFfc();
}

HRESULT BaseImpl::DfcOnce() {
  if (!started.load() || !helper || !helper->Pipeline()) return E_UNEXPECTED;
  return helper->StartDfc();
}

HRESULT BaseImpl::get_FfcStatus(int* pStatus) {
  if (!pStatus) return E_POINTER;
  if (!helper) return E_UNEXPECTED;
  uint32_t v = 0;
  const HRESULT hr = helper->GetFfcStatus(&v);
  if (!Failed(hr)) *pStatus = static_cast<int>(v);
  return hr;
}

HRESULT BaseImpl::put_FfcStatus(int nStatus) {
  return helper ? helper->SetFfcStatus(static_cast<uint32_t>(nStatus)) : E_UNEXPECTED;
}

HRESULT BaseImpl::get_DfcStatus(int* pStatus) {
  if (!pStatus) return E_POINTER;
  if (!helper) return E_UNEXPECTED;
  uint32_t v = 0;
  const HRESULT hr = helper->GetDfcStatus(&v);
  if (!Failed(hr)) *pStatus = static_cast<int>(v);
  return hr;
}

HRESULT BaseImpl::put_DfcStatus(int nStatus) {
  return helper ? helper->SetDfcStatus(static_cast<uint32_t>(nStatus)) : E_UNEXPECTED;
}

HRESULT BaseImpl::DfcExport(const char* filepath) {
  return WithPipeline(helper, [filepath](auto& pl) { return ExportDark(pl, filepath); });
}

HRESULT BaseImpl::FfcExport(const char* filepath) {
  return WithPipeline(helper, [filepath](auto& pl) { return ExportFlat(pl, filepath); });
}

HRESULT BaseImpl::DfcImport(const char* filepath) {
  const uint8_t format = helper ? helper->format : 0;
  return WithPipeline(helper, [format, filepath](auto& pl) { return ImportDark(pl, format, filepath); });
}

HRESULT BaseImpl::FfcImport(const char* filepath) {
  const uint8_t format = helper ? helper->format : 0;
  return WithPipeline(helper, [format, filepath](auto& pl) { return ImportFlat(pl, format, filepath); });
}

}  // namespace brivo
