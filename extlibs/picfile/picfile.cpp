// The library's entry points: the format by the file's first bytes or the extension, and saving through a
// temporary file in the target's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "picfile_internal.h"
#include "safefile/safefile.h"

using namespace picfile;

namespace {

// Turns UTF-16 into the bytes the system calls take. Looking at s[i + 1] stays inside the string:
// after the last unit it is the terminating zero, which the range test rejects. The pair D83D DE00
// gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A null path gives an empty string, which opening and
// saving both refuse.
std::string utf8Of(const picfile_char* s) {
  std::string out;
  if (!s) return out;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // 0xB5, for example, becomes C2 B5: its upper bits, 2, go in the lead byte and its lower
      // six, 0x35, in the next.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The null extension ends the table; loops over it stop there, so a new row goes before it.
const PicFileExt kExts[] = {{u"bmp", PICFILE_BMP}, {u"dib", PICFILE_BMP},  {u"jpg", PICFILE_JPEG},
                            {u"jpeg", PICFILE_JPEG}, {u"jpe", PICFILE_JPEG}, {u"png", PICFILE_PNG},
                            {u"tif", PICFILE_TIFF}, {u"tiff", PICFILE_TIFF}, {u"dng", PICFILE_DNG},
                            {nullptr, 0}};
constexpr uint32_t kRW = PICFILE_CAN_READ | PICFILE_CAN_WRITE;
// The id 0 ends the table. DNG is known by name and extension but has no flags: encode() has no
// case for it and formatOfBytes() never answers it.
const PicFileFmt kFormats[] = {
    {PICFILE_TIFF, u"tif", u"TIFF", kRW | PICFILE_EXIF | PICFILE_DEEP | PICFILE_ATTACH},
    {PICFILE_PNG, u"png", u"PNG", kRW | PICFILE_EXIF | PICFILE_DEEP | PICFILE_ATTACH},
    {PICFILE_JPEG, u"jpg", u"JPEG", kRW | PICFILE_EXIF | PICFILE_ATTACH},
    {PICFILE_BMP, u"bmp", u"BMP", kRW | PICFILE_ATTACH},
    {PICFILE_DNG, u"dng", u"DNG", 0},
    {0, nullptr, nullptr, 0}};

// Only A to Z are folded. Strings of different lengths part at the shorter one's terminator: "tif"
// against "tiff" ends by comparing 0 with 'f'.
bool sameNoCase(const picfile_char* a, const picfile_char* b) {
  for (;; ++a, ++b) {
    picfile_char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<picfile_char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<picfile_char>(y + 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// Only a dot after the last separator counts, so "scans.png/page" gives 0 while "a.b.TIF" gives
// TIFF.
uint32_t formatOfPath(const picfile_char* path) {
  if (!path) return 0;
  const picfile_char* dot = nullptr;
  for (const picfile_char* p = path; *p; ++p) {
    if (*p == '.') dot = p;
    if (*p == '/' || *p == '\\') dot = nullptr;
  }
  return dot ? PicFile_FormatOfExt(dot + 1) : 0;
}

// Each length test comes before the bytes it covers, so short or empty data simply match nothing
// and give 0.
uint32_t formatOfBytes(const uint8_t* d, size_t n) {
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return PICFILE_BMP;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PICFILE_JPEG;
  if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return PICFILE_PNG;
  if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42)))
    return PICFILE_TIFF;
  return 0;
}

void* open(const uint8_t* data, size_t size, PicFileInfo* info, const ReadRequest& request = {}) {
  // Noted before the reader runs, because metadataRequest serves both ways: 1 asks for the
  // attached block, and afterwards the field holds the block's size.
  const bool asked = info && info->metadataRequest == 1;
  void* dib = nullptr;
  switch (formatOfBytes(data, size)) {
    case PICFILE_BMP: dib = ReadBmp(data, size, info, request); break;
    case PICFILE_JPEG: dib = ReadJpeg(data, size, info, request); break;
    case PICFILE_PNG: dib = ReadPng(data, size, info, request); break;
    case PICFILE_TIFF: dib = ReadTiff(data, size, info, request); break;
    default: SetError(info, "the file is not an image of a known format"); return nullptr;
  }
  // Without this a file that has no attached block would leave the caller's 1 standing, to be
  // taken for a size of one byte.
  if (info && asked && !info->metadata) info->metadataRequest = 0;
  if (!dib && info) {
    // Nothing half-read stays in the record.
    std::free(info->textBlock);
    // The texts point into the text block, so they are cleared together with it. Both blocks must
    // be null or from malloc when a record is passed in.
    info->textBlock = nullptr;
    for (auto& t : info->texts) t = nullptr;
    std::free(info->metadata);
    info->metadata = nullptr;
  }
  return dib;
}

bool encode(const void* dib, uint32_t format, PicFileInfo* info, std::vector<uint8_t>& out) {
  DibView d;
  if (!d.Parse(dib)) {
    SetError(info, "the image is not a valid DIB");
    return false;
  }
  switch (format) {
    case PICFILE_BMP: return WriteBmp(d, info, out);
    case PICFILE_JPEG: return WriteJpeg(d, info, out);
    case PICFILE_PNG: return WritePng(d, info, out);
    case PICFILE_TIFF: return WriteTiff(d, info, out);
    default: SetError(info, "the format cannot be written"); return false;
  }
}

}  // namespace

extern "C" {

void* PicFile_Open(const picfile_char* path, PicFileInfo* info) {
  const std::string p = utf8Of(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(info, "the file cannot be opened");
    return nullptr;
  }
  struct stat st{};
  // The open descriptor is asked, not the path, so the size and type belong to the very file that
  // is read. Folders, pipes and devices are refused here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limits().maxBlock) {
    ::close(fd);
    SetError(info, "the file is not a readable image file");
    return nullptr;
  }
  // The whole file into a block that is not cleared first (it is overwritten by the read); a file that
  // changes its size meanwhile is read only as far as it was.
  const size_t size = static_cast<size_t>(st.st_size);
  // malloc(0) may return null, which would look like exhausted memory; an empty file gets one byte
  // instead and is refused later as an unknown format.
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes(static_cast<uint8_t*>(std::malloc(size ? size : 1)), &std::free);
  size_t got = 0;
  // One read may return less than asked, so it goes on until the size is reached, the file ends or
  // an error other than an interruption comes.
  while (bytes && got < size) {
    const ssize_t n = ::read(fd, bytes.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!bytes || got != size) {
    SetError(info, bytes ? "the file cannot be read" : "not enough memory");
    return nullptr;
  }
  return open(bytes.get(), size, info);
}

void* PicFile_OpenMemory(const void* data, uint64_t size, PicFileInfo* info) {
  // The size is compared in 64 bits, before it is narrowed to size_t.
  if (!data || size > limits().maxBlock) {
    SetError(info, "no image data");
    return nullptr;
  }
  return open(static_cast<const uint8_t*>(data), static_cast<size_t>(size), info);
}

void* PicFile_OpenReduced(const void* data, uint64_t size, uint32_t maxWidth, uint32_t maxHeight, PicFileFacts* facts,
                          PicFileInfo* info) {
  // A bound of 0 is refused because ReadRequest takes 0 to mean the whole image.
  if (!data || size > limits().maxBlock || !maxWidth || !maxHeight) {
    SetError(info, "no image data");
    return nullptr;
  }
  return open(static_cast<const uint8_t*>(data), static_cast<size_t>(size), info, ReadRequest{maxWidth, maxHeight, facts});
}

int PicFile_Save(const picfile_char* path, const void* dib, PicFileInfo* info) {
  // A format set in the record wins over the path's extension.
  const uint32_t format = info && info->formatId ? info->formatId : formatOfPath(path);
  std::vector<uint8_t> out;
  // Encoding finishes in memory before the target is touched, so an image that is refused creates
  // no file.
  if (!encode(dib, format, info, out)) return -1;
  const std::string target = utf8Of(path);
  if (target.empty()) {
    SetError(info, "no file name");
    return -2;
  }
  // A failed save keeps the file it would have replaced.
  safefile::Replacement file(target);
  if (const safefile::Result r = file.Started(); !r) {
    SetError(info, ("the file cannot be created: " + r.Text()).c_str());
    return -3;
  }
  safefile::Result r = file.Write(out.data(), out.size());
  // Commit runs only after a complete write; it is the step that puts the new file in the old
  // one's place.
  if (r) r = file.Commit();
  if (!r) {
    SetError(info, ("the file could not be written completely: " + r.Text()).c_str());
    return -4;
  }
  return 0;
}

void* PicFile_SaveMemory(const void* dib, uint32_t format, PicFileInfo* info, uint64_t* size) {
  std::vector<uint8_t> out;
  if (!encode(dib, format, info, out)) return nullptr;
  // At least one byte is asked for, so null means failure. The block comes from malloc, as
  // PicFile_Free needs; *size is set only on success.
  void* block = std::malloc(out.size() ? out.size() : 1);
  if (!block) return nullptr;
  if (!out.empty()) std::memcpy(block, out.data(), out.size());
  if (size) *size = out.size();
  return block;
}

void PicFile_Free(void* block) { std::free(block); }

const PicFileExt* PicFile_ExtFmt(void) { return kExts; }
const PicFileFmt* PicFile_FmtInfo(void) { return kFormats; }

const PicFileFmt* PicFile_GetFmtInfo(uint32_t format) {
  for (const PicFileFmt* f = kFormats; f->id; ++f)
    if (f->id == format) return f;
  return nullptr;
}

int PicFile_SupportExif(uint32_t format) {
  const PicFileFmt* f = PicFile_GetFmtInfo(format);
  return f && (f->flags & PICFILE_EXIF) ? 1 : 0;
}

uint32_t PicFile_FormatOfExt(const picfile_char* ext) {
  if (!ext) return 0;
  // Accepts "jpeg" and ".jpeg" alike; only one leading dot is skipped.
  if (*ext == '.') ++ext;
  for (const PicFileExt* e = kExts; e->ext; ++e)
    if (sameNoCase(e->ext, ext)) return e->format;
  return 0;
}

}  // extern "C"
