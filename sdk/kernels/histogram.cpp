#include "kernels/histogram.h"

#include <algorithm>
#include <cstring>

#include "kernels/layout.h"

namespace brivo {

namespace {

template <typename T, int RI, int BI>
void CalcPipelineHistogram(const HistogramParams& pl, bool mono, const T* image, int width,
                           int height, bool store, uint32_t* histY, uint32_t* histR,
                           uint32_t* histG, uint32_t* histB) {
    std::memset(histY, 0, 256 * sizeof(uint32_t));
    if (!mono) {
        std::memset(histR, 0, 256 * sizeof(uint32_t));
        std::memset(histG, 0, 256 * sizeof(uint32_t));
        std::memset(histB, 0, 256 * sizeof(uint32_t));
    }
    const int shift = sizeof(T) == 1 ? 0 : std::clamp(pl.bits - 8, 0, 8);
    const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
    const size_t pitch = RowPitchOf<T>(width, pl.spp);
    const size_t n = static_cast<size_t>(pl.spp);
    // Bins beyond 255 (samples above the depth) land in bin 255.
    auto bin = [shift](unsigned v) { return std::min(v >> shift, 255u); };
    for (int y = 0; y < height; ++y) {
        const T* p = ImageRow(image, pitch, y);
        if (mono) {
            for (int x = 0; x < width; ++x, p += n) ++histY[bin(p[0])];
            continue;
        }
        const double* lr = pl.lumR;
        const double* lg = pl.lumG;
        const double* lb = pl.lumB;
        for (int x = 0; x < width; ++x, p += n) {
            const unsigned r = p[RI];
            const unsigned g = p[1];
            const unsigned b = p[BI];
            const double lum = lr[std::min(r, max)] + lg[std::min(g, max)] + lb[std::min(b, max)];
            ++histY[bin(static_cast<unsigned>(lum))];
            ++histR[bin(r)];
            ++histG[bin(g)];
            ++histB[bin(b)];
        }
    }
    if (!store || pl.fractions == nullptr) return;
    const double area = static_cast<double>(pl.processingWidth) * pl.processingHeight;
    if (area <= 0) return;
    std::unique_lock<std::mutex> lock;
    if (pl.histMutex != nullptr) lock = std::unique_lock<std::mutex>(*pl.histMutex);
    const uint32_t* src[4] = {histY, mono ? histY : histR, mono ? histY : histG,
                              mono ? histY : histB};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 256; ++i) {
            pl.fractions[k][i] = static_cast<float>(src[k][i] / area);
        }
    }
}

template <typename T, int RI, int BI>
void CountHistogram(const HistogramParams& pl, const T* image, int width, int height, bool mono,
                    int32_t* counts, HistogramCountCallback callback, void* ctx) {
    const int bits = std::clamp(pl.bits, 1, static_cast<int>(sizeof(T) * 8));
    const size_t bins = size_t{1} << bits;
    const unsigned top = static_cast<unsigned>(bins - 1);
    std::memset(counts, 0, (mono ? 1 : 3) * bins * sizeof(int32_t));
    const size_t pitch = RowPitchOf<T>(width, pl.spp);
    const size_t n = static_cast<size_t>(pl.spp);
    int32_t* c0 = counts;
    int32_t* c1 = counts + bins;
    int32_t* c2 = counts + 2 * bins;
    for (int y = 0; y < height; ++y) {
        const T* p = ImageRow(image, pitch, y);
        if (mono) {
            for (int x = 0; x < width; ++x, p += n) ++c0[std::min<unsigned>(p[0], top)];
        } else {
            for (int x = 0; x < width; ++x, p += n) {
                ++c0[std::min<unsigned>(p[RI], top)];
                ++c1[std::min<unsigned>(p[1], top)];
                ++c2[std::min<unsigned>(p[BI], top)];
            }
        }
    }
    if (callback != nullptr) {
        callback(counts, static_cast<uint32_t>(bits) + (mono ? 0x8000u : 0u), ctx);
    }
}

}  // namespace

template <typename T>
void PL_CalcHistogramRgb(const HistogramParams& pl, bool mono, const T* image, int width,
                         int height, bool store, uint32_t* histY, uint32_t* histR,
                         uint32_t* histG, uint32_t* histB) {
    CalcPipelineHistogram<T, 0, 2>(pl, mono, image, width, height, store, histY, histR, histG,
                                   histB);
}
template <typename T>
void PL_CalcHistogramBgr(const HistogramParams& pl, bool mono, const T* image, int width,
                         int height, bool store, uint32_t* histY, uint32_t* histR,
                         uint32_t* histG, uint32_t* histB) {
    CalcPipelineHistogram<T, 2, 0>(pl, mono, image, width, height, store, histY, histR, histG,
                                   histB);
}

template void PL_CalcHistogramRgb<uint8_t>(const HistogramParams&, bool, const uint8_t*, int, int,
                                           bool, uint32_t*, uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramRgb<uint16_t>(const HistogramParams&, bool, const uint16_t*, int,
                                            int, bool, uint32_t*, uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramBgr<uint8_t>(const HistogramParams&, bool, const uint8_t*, int, int,
                                           bool, uint32_t*, uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramBgr<uint16_t>(const HistogramParams&, bool, const uint16_t*, int,
                                            int, bool, uint32_t*, uint32_t*, uint32_t*, uint32_t*);

void CalcHistogramByte(const HistogramParams& pl, const uint8_t* image, int width, int height,
                       bool mono, HistogramCountCallback callback, void* ctx) {
    int32_t counts[3 * 256];
    HistogramParams p8 = pl;
    p8.bits = 8;
    CountHistogram<uint8_t, 0, 2>(p8, image, width, height, mono, counts, callback, ctx);
}
void CalcHistogramBgrByte(const HistogramParams& pl, const uint8_t* image, int width, int height,
                          bool mono, HistogramCountCallback callback, void* ctx) {
    int32_t counts[3 * 256];
    HistogramParams p8 = pl;
    p8.bits = 8;
    CountHistogram<uint8_t, 2, 0>(p8, image, width, height, mono, counts, callback, ctx);
}
void CalcHistogramUshort(const HistogramParams& pl, const uint16_t* image, int width, int height,
                         bool mono, int32_t* counts, HistogramCountCallback callback, void* ctx) {
    CountHistogram<uint16_t, 0, 2>(pl, image, width, height, mono, counts, callback, ctx);
}
void CalcHistogramBgrUshort(const HistogramParams& pl, const uint16_t* image, int width,
                            int height, bool mono, int32_t* counts,
                            HistogramCountCallback callback, void* ctx) {
    CountHistogram<uint16_t, 2, 0>(pl, image, width, height, mono, counts, callback, ctx);
}

}  // namespace brivo
