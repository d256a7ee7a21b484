/*
 * Applies the colour step to an image in place, in two forms that must give the same bytes.
 * ChooseStep reduces the settings to one case per call; the reference form runs it in a plain
 * pixel loop, while the public entry points first offer it to specialised bodies and then fall
 * back to a templated loop. Each specialised attempt that declines returns false before a pixel is
 * written, so the next one starts from untouched input. A change to truncation, clamping or the
 * order of summing in one form has to be made in the others too.
 */
#include "kernels/color.h"

#include <algorithm>
#include <cstdlib>

#include "kernels/color_bodies.h"
#include "kernels/layout.h"

namespace brivo {

namespace {

// ---- reference body ----

enum class Step { ToneGrey, Tone, Grey, None, TintedGrey, Matrix, MatrixTone };

// The order of the tests sets the precedence. With an image processor present, hue, saturation and
// the colour matrix are ignored, and ispLeavesGamma alone decides whether the tone table is used.
// Without one, chrome wins over the matrix and goes through the tone table even when gamma,
// brightness and contrast are neutral. Example: chrome off, saturation 200 and gamma 100 give
// Matrix; gamma 70 makes it MatrixTone.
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

// RI and BI are the offsets of red and blue within a pixel; green sits at 1 in both orders. S and
// Clamp are template arguments, so each instantiation holds the code of one case. The sample count
// comes from pl.spp at run time, and a fourth sample is stepped over unwritten.
template <typename T, Step S, int RI, int BI, bool Clamp>
void Run(const ColorStepParams<T>& pl, int width, int rows, T* image) {
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
  const size_t pitch = RowPitchOf<T>(width, pl.spp);
  const size_t n = static_cast<size_t>(pl.spp);
  const double* lr = pl.lumR;
  const double* lg = pl.lumG;
  const double* lb = pl.lumB;
  const T* tone = pl.tone;
  // A null hsbRow gives zero weights, which would turn each TintedGrey pixel into tone[0]; the
  // other cases don't use them.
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
        // The tables end at entry max, so a larger sample would read past them. At 12 bits a
        // stored 5000 is looked up as 4095.
        r = std::min(r, max);
        g = std::min(g, max);
        b = std::min(b, max);
      }
      if constexpr (S == Step::ToneGrey || S == Step::Grey || S == Step::TintedGrey) {
        const double lum = lr[r] + lg[g] + lb[b];
        // The fraction is dropped before any lookup: 150.9 becomes 150. The three weights may add
        // up to more than 1, so yv can still exceed max and is limited below.
        const unsigned yv = static_cast<unsigned>(lum);
        T v;
        if constexpr (S == Step::ToneGrey) {
          v = tone[std::min(yv, max)];
        } else if constexpr (S == Step::Grey) {
          v = static_cast<T>(std::min(yv, max));
        } else {
          // The tint starts from the truncated grey, taken as red, green and blue alike. With yv =
          // 200 and weights 0.5, 0.25 and 0.5, t is 250 and the pixel becomes tone[250].
          const double yd = static_cast<double>(yv);
          const double t = yd * h0 + yd * h1 + yd * h2;
          // The bounds are tested on the double, because converting a negative or far too large
          // value to unsigned is undefined.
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
        // One matrix row per sum, with 16384 standing for 1.0. If only red contributes, with K =
        // 24576 and a sample of 100, the sum is 2457600 and the shift by 14 gives 150.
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
          // The clamp in fix also keeps these indexes inside the tone table.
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

// Turns the run-time case into a Run instantiation. Neither this switch nor the one in FastCase
// has a default, so a new Step value needs a line in both.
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

// ---- fast bodies ----
//
// The same cases with the per-call settings (sample order, samples per
// pixel, whether samples can exceed the depth) as template arguments, so the
// pixel loops hold no tests and the compiler can unroll across pixels.

template <typename T, Step S, int RI, int BI, int N, bool Clamp>
void RunFast(const ColorStepParams<T>& pl, int width, int rows, T* image) {
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
  // N replaces pl.spp here, so the caller must pick the instantiation that matches it.
  const size_t pitch = RowPitchOf<T>(width, N);
  const double* const lr = pl.lumR;
  const double* const lg = pl.lumG;
  const double* const lb = pl.lumB;
  const T* const tone = pl.tone;
  const double h0 = pl.hsbRow != nullptr ? pl.hsbRow[0] : 0.0;
  const double h1 = pl.hsbRow != nullptr ? pl.hsbRow[1] : 0.0;
  const double h2 = pl.hsbRow != nullptr ? pl.hsbRow[2] : 0.0;
  const double dmax = static_cast<double>(max);
  using Acc = ColorCoef<T>;
  const Acc* const c0 = pl.coef[0];
  const Acc* const c1 = pl.coef[1];
  const Acc* const c2 = pl.coef[2];
  const Acc* const c3 = pl.coef[3];
  const Acc* const c4 = pl.coef[4];
  const Acc* const c5 = pl.coef[5];
  const Acc* const c6 = pl.coef[6];
  const Acc* const c7 = pl.coef[7];
  const Acc* const c8 = pl.coef[8];
  const Acc amax = static_cast<Acc>(max);
  for (int y = 0; y < rows; ++y) {
    T* p = ImageRow(image, pitch, y);
    // The loop ends on equality, which holds because p moves in steps of N over exactly width * N
    // samples. Padding up to the pitch is not touched.
    T* const end = p + static_cast<size_t>(width) * N;
    for (; p != end; p += N) {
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
        p[0] = v;
        p[1] = v;
        p[2] = v;
      } else if constexpr (S == Step::Tone) {
        // All three lookups come before the first store. As image and tone have the same element
        // type, the compiler must assume they can overlap, and a store in between would tie down
        // the order of the loads.
        const T tr = tone[r];
        const T tg = tone[g];
        const T tb = tone[b];
        p[RI] = tr;
        p[1] = tg;
        p[BI] = tb;
      } else if constexpr (S == Step::Matrix || S == Step::MatrixTone) {
        const Acc s0 = c0[r] + c1[g] + c2[b];
        const Acc s1 = c3[r] + c4[g] + c5[b];
        const Acc s2 = c6[r] + c7[g] + c8[b];
        auto fix = [amax](Acc s) -> unsigned {
          // Same result as std::clamp in Run, written as two selects. A sum of -1 shifts to -1 and
          // ends as 0.
          Acc q = s >> 14;
          q = q < 0 ? 0 : q;
          q = q > amax ? amax : q;
          return static_cast<unsigned>(q);
        };
        const unsigned o0 = fix(s0);
        const unsigned o1 = fix(s1);
        const unsigned o2 = fix(s2);
        if constexpr (S == Step::MatrixTone) {
          const T t0 = tone[o0];
          const T t1 = tone[o1];
          const T t2 = tone[o2];
          p[RI] = t0;
          p[1] = t1;
          p[BI] = t2;
        } else {
          p[RI] = static_cast<T>(o0);
          p[1] = static_cast<T>(o1);
          p[BI] = static_cast<T>(o2);
        }
      }
    }
  }
}

// Takes the case as an argument because ApplyColorFast has already chosen it for the specialised
// bodies.
template <typename T, int RI, int BI, int N, bool Clamp>
void FastCase(Step step, const ColorStepParams<T>& pl, int width, int rows, T* image) {
  switch (step) {
    case Step::None:
      return;
    case Step::ToneGrey:
      return RunFast<T, Step::ToneGrey, RI, BI, N, Clamp>(pl, width, rows, image);
    case Step::Tone:
      return RunFast<T, Step::Tone, RI, BI, N, Clamp>(pl, width, rows, image);
    case Step::Grey:
      return RunFast<T, Step::Grey, RI, BI, N, Clamp>(pl, width, rows, image);
    case Step::TintedGrey:
      return RunFast<T, Step::TintedGrey, RI, BI, N, Clamp>(pl, width, rows, image);
    case Step::Matrix:
      return RunFast<T, Step::Matrix, RI, BI, N, Clamp>(pl, width, rows, image);
    case Step::MatrixTone:
      return RunFast<T, Step::MatrixTone, RI, BI, N, Clamp>(pl, width, rows, image);
  }
}

// Below this many pixels regrouping the 8-bit tables costs more than it saves.
constexpr int64_t kRegroupMinPixels = 4096;

// The 8-bit matrix cases through the regrouped tables (on the stack).
bool MatrixByteRegrouped(Step step, const ColorStepParams<uint8_t>& pl, bool bgr, int width, int rows, uint8_t* image) {
  if (step != Step::Matrix && step != Step::MatrixTone) return false;
  if (pl.spp != 3 && pl.spp != 4) return false;
  // Widened before multiplying so that a huge image can't overflow int. 64 x 64 is just enough; 65
  // x 63 is 4095 pixels and is declined.
  if (static_cast<int64_t>(width) * rows < kRegroupMinPixels) return false;
  const color_detail::MatrixByteBody body = color_detail::ChooseMatrixByteBody();
  if (body == nullptr) return false;
  const unsigned max = static_cast<unsigned>(MaxSampleValue<uint8_t>(pl.bits));
  // 3 * 256 rows of 16 bytes, 12 KiB of stack. The job only points at them, so the body must be
  // done with them when it returns.
  color_detail::CoefRow in[3][256];
  for (int c = 0; c < 3; ++c) {
    for (unsigned v = 0; v < 256; ++v) {
      // Fills all 256 entries at any depth, so the body can index with a raw byte. At 7 bits,
      // entry 200 repeats entry 127.
      const unsigned k = std::min(v, max);
      // Transposes the layout: coef is grouped by output colour, in by input colour. Green input,
      // c = 1, collects coef[1], coef[4] and coef[7].
      in[c][v].v[0] = pl.coef[c][k];
      in[c][v].v[1] = pl.coef[3 + c][k];
      in[c][v].v[2] = pl.coef[6 + c][k];
      in[c][v].v[3] = 0;
    }
  }
  color_detail::MatrixJobByte job;
  job.in[0] = in[0];
  job.in[1] = in[1];
  job.in[2] = in[2];
  job.tone = step == Step::MatrixTone ? pl.tone : nullptr;
  job.max = max;
  job.spp = pl.spp;
  job.ri = bgr ? 2 : 0;
  job.width = width;
  job.rows = rows;
  job.pitch = RowPitchOf<uint8_t>(width, pl.spp);
  job.image = image;
  body(job);
  return true;
}

// The matrix cases through multiplies of the K, when the tables were built
// from them and every sum is exact in the body's arithmetic: with sums over
// whole samples when max * sum |K| of every row stays below 2^31, else (16-bit
// samples only) over their high and low bytes, where 255 * sum |K| must.
template <typename T>
bool MatrixProducts(Step step, const ColorStepParams<T>& pl, bool bgr, int width, int rows, T* image) {
  if (step != Step::Matrix && step != Step::MatrixTone) return false;
  // Without the K there is nothing to multiply by, and only the tables define the products.
  if (pl.coefK == nullptr || (pl.spp != 3 && pl.spp != 4)) return false;
  color_detail::ProductBody<T> body = nullptr;
  if constexpr (sizeof(T) == 1) {
    body = color_detail::ChooseProductByteBody();
  } else {
    body = color_detail::ChooseProductUshortBody();
  }
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
  if (body == nullptr || max == 0) return false;
  constexpr int64_t kLimit = int64_t{1} << 31;
  // Both flags must hold for all three rows. With every |K| at 49152 a row sums to 147456: at 12
  // bits, times 4095 is about 604 million and fits; at 16 bits, times 65535 is about 9.7 billion,
  // so whole fails, while 255 * 147456 still fits and split holds.
  bool whole = true;
  bool split = true;
  for (int r = 0; r < 3; ++r) {
    int64_t sum = 0;
    // Widened before abs, since the most negative int32_t has no positive counterpart in 32 bits.
    for (int c = 0; c < 3; ++c) sum += std::abs(static_cast<int64_t>(pl.coefK[r * 3 + c]));
    whole = whole && static_cast<int64_t>(max) * sum < kLimit;
    split = split && 255 * sum < kLimit;
  }
  // Bytes have no high and low half to split into, so for them a failed whole test is final.
  if (!whole && (sizeof(T) == 1 || !split)) return false;
  color_detail::ProductJob<T> job;
  for (int i = 0; i < 9; ++i) job.k[i] = pl.coefK[i];
  job.tone = step == Step::MatrixTone ? pl.tone : nullptr;
  job.max = max;
  job.split = !whole;
  job.spp = pl.spp;
  job.ri = bgr ? 2 : 0;
  job.width = width;
  job.rows = rows;
  job.pitch = RowPitchOf<T>(width, pl.spp);
  job.image = image;
  body(job);
  return true;
}

// The 16-bit tone case by a vector body.
bool ToneUshort(Step step, const ColorStepParams<uint16_t>& pl, int width, int rows, uint16_t* image) {
  // The tone case needs no arithmetic bounds check as in MatrixProducts: it is a clamp and a
  // lookup for each colour sample.
  if (step != Step::Tone || (pl.spp != 3 && pl.spp != 4)) return false;
  const color_detail::ToneUshortBody body = color_detail::ChooseToneUshortBody();
  if (body == nullptr) return false;
  body({.tone = pl.tone,
        .max = static_cast<unsigned>(MaxSampleValue<uint16_t>(pl.bits)),
        .spp = pl.spp,
        .width = width,
        .rows = rows,
        .pitch = RowPitchOf<uint16_t>(width, pl.spp),
        .image = image});
  return true;
}

template <typename T, int RI, int BI>
void ApplyColorFast(const ColorStepParams<T>& pl, int width, int rows, T* image) {
  if (width <= 0 || rows <= 0 || image == nullptr) return;
  const Step step = ChooseStep(pl);
  if (step == Step::None) return;
  // The order sets the preference: products first, then the regrouped tables, which also serve
  // 8-bit calls that carry no coefK. A true result means the image is finished, and going on would
  // apply the step twice.
  if (MatrixProducts(step, pl, RI == 2, width, rows, image)) return;
  if constexpr (sizeof(T) == 2) {
    if (ToneUshort(step, pl, width, rows, image)) return;
  }
  if constexpr (sizeof(T) == 1) {
    if (MatrixByteRegrouped(step, pl, RI == 2, width, rows, image)) return;
  }
  // The same condition as in ApplyColor; dropping the clamp is valid only where a sample can't
  // exceed max.
  const bool clamp = !(sizeof(T) == 1 && pl.bits >= 8);
  if (pl.spp == 3) {
    clamp ? FastCase<T, RI, BI, 3, true>(step, pl, width, rows, image)
          : FastCase<T, RI, BI, 3, false>(step, pl, width, rows, image);
  } else if (pl.spp == 4) {
    clamp ? FastCase<T, RI, BI, 4, true>(step, pl, width, rows, image)
          : FastCase<T, RI, BI, 4, false>(step, pl, width, rows, image);
  } else {
    // Other sample counts have no instantiation, so they take the reference loop, which reads
    // pl.spp at run time.
    ApplyColor<T, RI, BI>(pl, width, rows, image);
  }
}

}  // namespace

// Writes maxValue + 1 entries, so the table must have room for both ends. The 32-bit product
// limits k: with maxValue 255, |k| may be at most 8421504.
void BuildColorCoefTable(int32_t k, int maxValue, int32_t* table) {
  for (int v = 0; v <= maxValue; ++v) table[v] = v * k;
}
void BuildColorCoefTable(int32_t k, int maxValue, int64_t* table) {
  // The cast comes before the multiplication; without it 65535 * 49152 would overflow in 32 bits
  // before being stored.
  for (int v = 0; v <= maxValue; ++v) table[v] = static_cast<int64_t>(v) * k;
}

namespace color_detail {

// Calls ApplyColor directly, bypassing every specialised body, so its result doesn't depend on the
// active processor path.
template <typename T>
void ApplyColorReference(const ColorStepParams<T>& pl, bool bgr, int width, int rows, T* image) {
  if (bgr) {
    ApplyColor<T, 2, 0>(pl, width, rows, image);
  } else {
    ApplyColor<T, 0, 2>(pl, width, rows, image);
  }
}
// The template is defined in this source file, so other files can link only against the sample
// types instantiated here.
template void ApplyColorReference<uint8_t>(const ColorStepParams<uint8_t>&, bool, int, int, uint8_t*);
template void ApplyColorReference<uint16_t>(const ColorStepParams<uint16_t>&, bool, int, int, uint16_t*);

}  // namespace color_detail

// The two template numbers are the offsets of red and blue; the Bgr variants swap them, while the
// coefficient tables keep their red, green, blue order.
void ApplyColorRgbByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image) {
  ApplyColorFast<uint8_t, 0, 2>(pl, width, rows, image);
}
void ApplyColorBgrByte(const ColorStepParams<uint8_t>& pl, int width, int rows, uint8_t* image) {
  ApplyColorFast<uint8_t, 2, 0>(pl, width, rows, image);
}
void ApplyColorRgbUshort(const ColorStepParams<uint16_t>& pl, int width, int rows, uint16_t* image) {
  ApplyColorFast<uint16_t, 0, 2>(pl, width, rows, image);
}
void ApplyColorBgrUshort(const ColorStepParams<uint16_t>& pl, int width, int rows, uint16_t* image) {
  ApplyColorFast<uint16_t, 2, 0>(pl, width, rows, image);
}

}  // namespace brivo
