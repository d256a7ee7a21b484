#include "kernels/color.h"

#include <algorithm>

#include "kernels/layout.h"

namespace brivo {

namespace {

enum class Step { ToneGrey, Tone, Grey, None, TintedGrey, Matrix, MatrixTone };

template <typename T>
Step ChooseStep(const ColorStepParams<T>& pl) {
    const bool matrix = pl.colorMatrix || pl.saturation != 128 || pl.hue != 0;
    const bool tone = pl.gamma != 100 || pl.brightness != 0 || pl.contrast != 0;
    if (pl.ispPresent) {
        if (pl.ispLeavesGamma) return pl.chrome ? Step::ToneGrey : Step::Tone;
        return pl.chrome ? Step::Grey : Step::None;
    }
    if (pl.chrome) return (pl.hue != 0 || pl.saturation != 128) ? Step::TintedGrey : Step::ToneGrey;
    if (!matrix) return tone ? Step::Tone : Step::None;
    return tone ? Step::MatrixTone : Step::Matrix;
}

template <typename T, Step S, int RI, int BI, bool Clamp>
void Run(const ColorStepParams<T>& pl, int width, int rows, T* image) {
    const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
    const size_t pitch = RowPitchOf<T>(width, pl.spp);
    const size_t n = static_cast<size_t>(pl.spp);
    const double* lr = pl.lumR;
    const double* lg = pl.lumG;
    const double* lb = pl.lumB;
    const T* tone = pl.tone;
    const double h0 = pl.hsbRow != nullptr ? pl.hsbRow[0] : 0.0;
    const double h1 = pl.hsbRow != nullptr ? pl.hsbRow[1] : 0.0;
    const double h2 = pl.hsbRow != nullptr ? pl.hsbRow[2] : 0.0;
    const double dmax = static_cast<double>(max);
    // Local copies: stores into the image could alias the parameter block.
    const ColorCoef<T>* const c[9] = {pl.coef[0], pl.coef[1], pl.coef[2], pl.coef[3], pl.coef[4],
                                      pl.coef[5], pl.coef[6], pl.coef[7], pl.coef[8]};
    for (int y = 0; y < rows; ++y) {
        T* p = ImageRow(image, pitch, y);
        for (int x = 0; x < width; ++x, p += n) {
            unsigned r = p[RI];
            unsigned g = p[1];
            unsigned b = p[BI];
            if constexpr (Clamp) {
                r = std::min(r, max);
                g = std::min(g, max);
                b = std::min(b, max);
            }
            if constexpr (S == Step::ToneGrey || S == Step::Grey || S == Step::TintedGrey) {
                const double lum = lr[r] + lg[g] + lb[b];
                const unsigned yv = static_cast<unsigned>(lum);
                T v;
                if constexpr (S == Step::ToneGrey) {
                    v = tone[std::min(yv, max)];
                } else if constexpr (S == Step::Grey) {
                    v = static_cast<T>(std::min(yv, max));
                } else {
                    const double yd = static_cast<double>(yv);
                    const double t = yd * h0 + yd * h1 + yd * h2;
                    const unsigned i = t > dmax ? max : (t < 0.0 ? 0u : static_cast<unsigned>(t));
                    v = tone[i];
                }
                p[0] = p[1] = p[2] = v;
            } else if constexpr (S == Step::Tone) {
                p[RI] = tone[r];
                p[1] = tone[g];
                p[BI] = tone[b];
            } else if constexpr (S == Step::Matrix || S == Step::MatrixTone) {
                using Acc = ColorCoef<T>;
                const Acc s0 = c[0][r] + c[1][g] + c[2][b];
                const Acc s1 = c[3][r] + c[4][g] + c[5][b];
                const Acc s2 = c[6][r] + c[7][g] + c[8][b];
                // s < 0 exactly when s >> 14 < 0 (arithmetic shift), so one
                // clamp of the shifted sum covers both bounds.
                auto fix = [max](Acc s) -> unsigned {
                    const Acc q = s >> 14;
                    return static_cast<unsigned>(std::clamp<Acc>(q, 0, static_cast<Acc>(max)));
                };
                const unsigned o0 = fix(s0);
                const unsigned o1 = fix(s1);
                const unsigned o2 = fix(s2);
                if constexpr (S == Step::MatrixTone) {
                    p[RI] = tone[o0];
                    p[1] = tone[o1];
                    p[BI] = tone[o2];
                } else {
                    p[RI] = static_cast<T>(o0);
                    p[1] = static_cast<T>(o1);
                    p[BI] = static_cast<T>(o2);
                }
            }
        }
    }
}

template <typename T, int RI, int BI, bool Clamp>
void ApplyColorCase(const ColorStepParams<T>& pl, int width, int rows, T* image) {
    switch (ChooseStep(pl)) {
        case Step::None:
            return;
        case Step::ToneGrey:
            return Run<T, Step::ToneGrey, RI, BI, Clamp>(pl, width, rows, image);
        case Step::Tone:
            return Run<T, Step::Tone, RI, BI, Clamp>(pl, width, rows, image);
        case Step::Grey:
            return Run<T, Step::Grey, RI, BI, Clamp>(pl, width, rows, image);
        case Step::TintedGrey:
            return Run<T, Step::TintedGrey, RI, BI, Clamp>(pl, width, rows, image);
        case Step::Matrix:
            return Run<T, Step::Matrix, RI, BI, Clamp>(pl, width, rows, image);
        case Step::MatrixTone:
            return Run<T, Step::MatrixTone, RI, BI, Clamp>(pl, width, rows, image);
    }
}

template <typename T, int RI, int BI>
void ApplyColor(const ColorStepParams<T>& pl, int width, int rows, T* image) {
    if (width <= 0 || rows <= 0 || image == nullptr) return;
    // Tables cover 0..max; only 8-bit samples at depth 8 cannot exceed it.
    if (sizeof(T) == 1 && pl.bits >= 8) {
        ApplyColorCase<T, RI, BI, false>(pl, width, rows, image);
    } else {
        ApplyColorCase<T, RI, BI, true>(pl, width, rows, image);
    }
}

}  // namespace

void BuildColorCoefTable(int32_t k, int maxValue, int32_t* table) {
    for (int v = 0; v <= maxValue; ++v) table[v] = v * k;
}
void BuildColorCoefTable(int32_t k, int maxValue, int64_t* table) {
    for (int v = 0; v <= maxValue; ++v) table[v] = static_cast<int64_t>(v) * k;
}

void ApplyColorRgbByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image) {
    ApplyColor<uint8_t, 0, 2>(pl, width, rows, image);
}
void ApplyColorBgrByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image) {
    ApplyColor<uint8_t, 2, 0>(pl, width, rows, image);
}
void ApplyColorRgbUshort(const ColorStepParams<uint16_t>& pl, int width, int rows,
                         uint16_t* image) {
    ApplyColor<uint16_t, 0, 2>(pl, width, rows, image);
}
void ApplyColorBgrUshort(const ColorStepParams<uint16_t>& pl, int width, int rows,
                         uint16_t* image) {
    ApplyColor<uint16_t, 2, 0>(pl, width, rows, image);
}

}  // namespace brivo
