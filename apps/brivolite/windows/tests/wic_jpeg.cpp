/*
 * Encodes RGB pictures to JPEG and decodes JPEG samples to 24-bit blue-green-red rows. Each encode
 * or decode makes its own imaging factory and streams and releases them on return, so the only
 * state that lasts between calls is the frame size in the Decoder handle. wicMjpegOpen allocates
 * that handle and wicMjpegClose frees it.
 */
#include "wic_jpeg.h"

#include <windows.h>
// windows.h first.
#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <cstring>

namespace {

// Owns one COM reference and releases it at the end of the scope, which is what lets the early
// returns below leave nothing behind. put() does not release a pointer already held, so it is
// meant for an empty holder.
template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T** put() { return &p; }
  T* operator->() const { return p; }
};

IWICImagingFactory* factory() {
  IWICImagingFactory* f = nullptr;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                   reinterpret_cast<void**>(&f));
  return f;
}

struct Decoder {
  int width, height;
};

}  // namespace

std::vector<uint8_t> wicJpegEncode(const uint8_t* rgb, uint32_t width, uint32_t height, float quality) {
  std::vector<uint8_t> out;
  Com<IWICImagingFactory> f;
  f.p = factory();
  Com<IStream> stream;
  if (!f.p || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return out;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  if (FAILED(f->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.put(), options.put())))
    return out;
  // The property bag must be written before the frame's Initialize, which takes the options over.
  // A failed Write is ignored, and the encoder then uses its default quality.
  if (options.p) {
    PROPBAG2 name = {};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = quality;
    options->Write(1, &name, &v);
  }
  // SetPixelFormat may put the nearest format it supports into this variable, so the answer is
  // compared again before any rows are written.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->Initialize(options.p)) || FAILED(frame->SetSize(width, height)) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    return out;
  // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes of pixels and a stride of 16.
  const UINT stride = (width * 3 + 3) & ~3u;
  std::vector<uint8_t> bgr(static_cast<size_t>(stride) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* s = rgb + (static_cast<size_t>(y) * width + x) * 3;
      uint8_t* d = &bgr[static_cast<size_t>(y) * stride + x * 3];
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  if (FAILED(frame->WritePixels(height, stride, static_cast<UINT>(bgr.size()), bgr.data())) || FAILED(frame->Commit()) ||
      FAILED(encoder->Commit()))
    return out;
  HGLOBAL memory = nullptr;
  STATSTG stat = {};
  // The memory block may be larger than what was written to it, so the length comes from the
  // stream's Stat.
  if (FAILED(GetHGlobalFromStream(stream.p, &memory)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return out;
  const void* bytes = GlobalLock(memory);
  if (bytes) {
    out.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
  }
  return out;
}

void* wicMjpegOpen(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return new Decoder{width, height};
}

int wicMjpegDecode(void* handle, const void* data, int length, void* output) {
  auto* d = static_cast<Decoder*>(handle);
  if (!d || !data || length <= 0 || !output) return -1;
  Com<IWICImagingFactory> f;
  f.p = factory();
  if (!f.p) return -1;
  Com<IStream> stream;
  stream.p = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(length));
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  if (!stream.p || FAILED(f->CreateDecoderFromStream(stream.p, &GUID_ContainerFormatJpeg, WICDecodeMetadataCacheOnDemand,
                                                     decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())))
    return -1;
  UINT w = 0, h = 0;
  // The size is checked before anything is written, because the caller's buffer was sized for the
  // opened width and height.
  if (FAILED(frame->GetSize(&w, &h)) || static_cast<int>(w) != d->width || static_cast<int>(h) != d->height) return -2;
  Com<IWICBitmapSource> bgr;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, frame.p, bgr.put()))) return -1;
  const UINT stride = (w * 3 + 3) & ~3u;
  return SUCCEEDED(bgr->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(output))) ? 0 : -1;
}

void wicMjpegClose(void* decoder) { delete static_cast<Decoder*>(decoder); }
