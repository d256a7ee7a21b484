#include "inputguard/fits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "inputguard/budget.h"

namespace inputguard {

namespace {

constexpr size_t kBlock = 2880, kCard = 80;
// cfitsio has room for 99 axis lengths of an image; the programs show two axes, or three with planes.
constexpr int kMostAxes = 3;
// The units passed by on the way to the first image.
constexpr int kMostUnits = 1000;
// Images up to this many bytes may come from any tile table; larger ones need a table that can hold them.
constexpr uint64_t kSmallImageBytes = uint64_t{16} << 20;
constexpr uint64_t kMostTileRatio = 4096;
constexpr uint64_t kMostBytes = uint64_t{1} << 62;

const char* const kDamaged = "the FITS header is damaged or cut short";
const char* const kTooFew = "the FITS file's data are too few for the image size it claims";

// A file's bytes in order: read, or passed by.
class Source {
 public:
  virtual ~Source() = default;
  // Up to n bytes; fewer only at the end.
  virtual size_t Read(uint8_t* to, size_t n) = 0;
  // Passes up to n bytes by; how many there were.
  virtual uint64_t Skip(uint64_t n) = 0;
  // Why reading stopped short, when it was not the end of the file.
  virtual const char* Failure() const { return nullptr; }
};

class MemorySource final : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* to, size_t n) override {
    const size_t take = std::min(n, size_ - at_);
    if (take) std::memcpy(to, data_ + at_, take);
    at_ += take;
    return take;
  }
  uint64_t Skip(uint64_t n) override {
    const uint64_t take = std::min<uint64_t>(n, size_ - at_);
    at_ += static_cast<size_t>(take);
    return take;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FileSource final : public Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  size_t Read(uint8_t* to, size_t n) override {
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fd_, to + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) failed_ = true;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    at_ += got;
    return got;
  }
  uint64_t Skip(uint64_t n) override {
    const uint64_t take = std::min<uint64_t>(n, size_ > at_ ? size_ - at_ : 0);
    if (take && ::lseek(fd_, static_cast<off_t>(at_ + take), SEEK_SET) < 0) {
      failed_ = true;
      return 0;
    }
    at_ += take;
    return take;
  }
  const char* Failure() const override { return failed_ ? "the file cannot be read" : nullptr; }

 private:
  int fd_;
  uint64_t size_;
  uint64_t at_ = 0;
  bool failed_ = false;
};

// A gzip-compressed file (members one after the other) unpacked as it is read; every byte it gives is kept,
// for cfitsio to read afterwards, and never more than the limit.
class GzipSource final : public Source {
 public:
  GzipSource(Source& in, uint64_t limit) : in_(in), limit_(limit) {
    ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipSource() override {
    inflateEnd(&z_);
    std::free(kept_);
  }
  size_t Read(uint8_t* to, size_t n) override {
    const size_t take = static_cast<size_t>(Ensure(at_ + n) - at_);
    std::memcpy(to, kept_ + at_, take);
    at_ += take;
    return take;
  }
  uint64_t Skip(uint64_t n) override {
    const uint64_t take = Ensure(at_ + n) - at_;
    at_ += take;
    return take;
  }
  const char* Failure() const override { return ok_ ? in_.Failure() : "the gzip-compressed FITS file is damaged"; }
  bool OverLimit() const { return overLimit_; }
  uint64_t Position() const { return at_; }
  // Room for exactly this many bytes in all (the end of the image), so that the block is not grown past it.
  bool Reserve(uint64_t total) { return grow(total); }
  // The bytes kept, given away, the last block filled up with zeros as cfitsio reads whole blocks.
  void* Release(size_t& size) {
    const uint64_t whole = (kept + 2879) / 2880 * 2880;
    if (!grow(whole)) return nullptr;
    std::memset(kept_ + kept, 0, static_cast<size_t>(whole - kept));
    size = static_cast<size_t>(whole);
    void* p = kept_;
    kept_ = nullptr;
    kept = capacity_ = 0;
    return p;
  }

  uint64_t kept = 0;

 private:
  // Unpacks until `target` bytes are kept or the stream ends; the bytes there are.
  uint64_t Ensure(uint64_t target) {
    while (kept < target && ok_ && !end_) {
      if (capacity_ == kept && !grow(std::max<uint64_t>(target, std::min<uint64_t>(limit_, std::max<uint64_t>(2 * capacity_, 1 << 16)))))
        break;
      if (z_.avail_in == 0) {
        z_.next_in = input_;
        z_.avail_in = static_cast<uInt>(in_.Read(input_, sizeof input_));
        if (z_.avail_in == 0) {
          // A stream that stops inside a member is damaged; at a member's end it is the file's end.
          if (!between_) ok_ = false;
          end_ = true;
          break;
        }
      }
      if (between_) {
        // Another member follows, or what follows is no gzip data (padding): then the file ends here.
        if (z_.next_in[0] != 0x1F) {
          end_ = true;
          break;
        }
        inflateReset(&z_);
        between_ = false;
      }
      const uint64_t room = std::min<uint64_t>(capacity_ - kept, target - kept);
      z_.next_out = kept_ + kept;
      z_.avail_out = static_cast<uInt>(std::min<uint64_t>(room, 1u << 30));
      const uInt before = z_.avail_out;
      const int r = inflate(&z_, Z_NO_FLUSH);
      kept += before - z_.avail_out;
      if (r == Z_STREAM_END) between_ = true;
      else if (r != Z_OK && r != Z_BUF_ERROR) ok_ = false;
    }
    return std::min(kept, target);
  }

  bool grow(uint64_t want) {
    if (want <= capacity_) return true;
    if (want > limit_) {
      overLimit_ = true;
      return false;
    }
    void* p = std::realloc(kept_, static_cast<size_t>(want));
    if (!p) {
      overLimit_ = true;
      return false;
    }
    kept_ = static_cast<uint8_t*>(p);
    capacity_ = want;
    return true;
  }

  Source& in_;
  uint64_t limit_;
  z_stream z_{};
  uint8_t input_[1 << 16];
  uint8_t* kept_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t at_ = 0;
  bool ok_ = false, end_ = false, between_ = false, overLimit_ = false;
};

// The values of one header that cfitsio acts on.
struct Header {
  bool primary = true;
  std::string xtension;
  int bitpix = 0;
  int naxis = 0;
  int64_t axes[999] = {};
  std::optional<int64_t> pcount, gcount, tfields, zbitpix, znaxis, znaxes[kMostAxes], ztiles[kMostAxes], theap;
  bool groups = false, zimage = false;
};

std::string_view keyword(const char* card) {
  std::string_view k(card, 8);
  while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
  return k;
}

// The value field of a card with a value ("= " in columns 9 and 10), without its comment.
std::optional<std::string_view> valueOf(const char* card) {
  if (card[8] != '=' || card[9] != ' ') return std::nullopt;
  std::string_view v(card + 10, kCard - 10);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return v;
}

bool endOfValue(std::string_view rest) {
  for (char c : rest) {
    if (c == '/') return true;
    if (c != ' ') return false;
  }
  return true;
}

std::optional<int64_t> integerOf(std::string_view v) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i == v.size() || v[i] < '0' || v[i] > '9') return std::nullopt;
  int64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    if (n > (INT64_MAX - (v[i] - '0')) / 10) return std::nullopt;
    n = n * 10 + (v[i] - '0');
  }
  if (!endOfValue(v.substr(i))) return std::nullopt;
  return negative ? -n : n;
}

std::optional<bool> logicalOf(std::string_view v) {
  if (v.empty() || (v[0] != 'T' && v[0] != 'F') || !endOfValue(v.substr(1))) return std::nullopt;
  return v[0] == 'T';
}

std::optional<std::string> stringOf(std::string_view v) {
  if (v.empty() || v[0] != '\'') return std::nullopt;
  std::string s;
  size_t i = 1;
  for (;; ++i) {
    if (i >= v.size()) return std::nullopt;
    if (v[i] == '\'') {
      if (i + 1 < v.size() && v[i + 1] == '\'') {
        s += '\'';
        ++i;
        continue;
      }
      break;
    }
    s += v[i];
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool validBitpix(int64_t b) { return b == 8 || b == 16 || b == 32 || b == 64 || b == -32 || b == -64; }

// The number after a keyword's stem ("NAXIS12" → 12), or 0.
int indexAfter(std::string_view key, std::string_view stem) {
  if (key.size() <= stem.size() || key.substr(0, stem.size()) != stem) return 0;
  int n = 0;
  for (char c : key.substr(stem.size())) {
    if (c < '0' || c > '9' || n > 99) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Reads one header a block at a time up to its END card. The mandatory cards stand where the standard (and
// cfitsio) wants them; the other cards that give sizes are taken once (twice is refused, as cfitsio might take
// either).
bool readHeader(Source& in, Header& h, bool& atEnd, std::string* why) {
  uint8_t block[kBlock];
  size_t index = 0;
  int64_t expectedAxes = -1;
  bool first = true;
  for (;;) {
    const size_t got = in.Read(block, kBlock);
    if (got == 0 && first) {
      atEnd = true;
      return false;
    }
    first = false;
    if (got != kBlock) return fail(why, kDamaged);
    for (size_t c = 0; c < kBlock; c += kCard, ++index) {
      const char* card = reinterpret_cast<const char*>(block + c);
      const std::string_view key = keyword(card);
      const std::optional<std::string_view> value = valueOf(card);
      if (index == 0) {
        if (h.primary) {
          const std::optional<bool> simple = key == "SIMPLE" && value ? logicalOf(*value) : std::nullopt;
          if (!simple || !*simple) return fail(why, "not a FITS file");
        } else {
          std::optional<std::string> x = key == "XTENSION" && value ? stringOf(*value) : std::nullopt;
          if (!x) return fail(why, kDamaged);
          h.xtension = *x;
        }
        continue;
      }
      if (index == 1) {
        const std::optional<int64_t> b = key == "BITPIX" && value ? integerOf(*value) : std::nullopt;
        if (!b || !validBitpix(*b)) return fail(why, "the FITS header gives no valid BITPIX");
        h.bitpix = static_cast<int>(*b);
        continue;
      }
      if (index == 2) {
        const std::optional<int64_t> n = key == "NAXIS" && value ? integerOf(*value) : std::nullopt;
        if (!n || *n < 0 || *n > 999) return fail(why, "the FITS header gives no valid NAXIS");
        h.naxis = static_cast<int>(*n);
        expectedAxes = *n;
        continue;
      }
      if (static_cast<int64_t>(index) < 3 + expectedAxes) {
        const int n = static_cast<int>(index - 2);
        const std::optional<int64_t> v = indexAfter(key, "NAXIS") == n && value ? integerOf(*value) : std::nullopt;
        if (!v || *v < 0) return fail(why, "the FITS header gives no valid NAXIS" + std::to_string(n));
        h.axes[n - 1] = *v;
        continue;
      }
      if (key == "END") {
        if (!endOfValue(std::string_view(card + 3, kCard - 3))) return fail(why, kDamaged);
        return true;
      }
      if (!value) continue;
      auto once = [&](std::optional<int64_t>& slot) {
        if (slot) return fail(why, "the FITS header gives " + std::string(key) + " twice");
        slot = integerOf(*value);
        if (!slot) return fail(why, "the FITS header gives no valid " + std::string(key));
        return true;
      };
      bool ok = true;
      if (key == "PCOUNT") ok = once(h.pcount);
      else if (key == "GCOUNT") ok = once(h.gcount);
      else if (key == "TFIELDS") ok = once(h.tfields);
      else if (key == "THEAP") ok = once(h.theap);
      else if (key == "ZBITPIX") ok = once(h.zbitpix);
      else if (key == "ZNAXIS") ok = once(h.znaxis);
      else if (key == "GROUPS") h.groups = logicalOf(*value).value_or(false);
      else if (key == "ZIMAGE") h.zimage = logicalOf(*value).value_or(false);
      else if (const int n = indexAfter(key, "ZNAXIS")) ok = n > kMostAxes ? true : once(h.znaxes[n - 1]);
      else if (const int t = indexAfter(key, "ZTILE")) ok = t > kMostAxes ? true : once(h.ztiles[t - 1]);
      if (!ok) return false;
    }
  }
}

bool multiply(uint64_t& acc, uint64_t by) {
  if (by && acc > kMostBytes / by) return false;
  acc *= by;
  return true;
}

// The bytes of a unit's data (without the padding of its last block).
bool dataBytes(const Header& h, uint64_t& bytes, std::string* why) {
  const std::string tooLarge = "the FITS header gives sizes beyond any file";
  if (h.primary && h.groups) return fail(why, "the FITS file holds random groups, not an image");
  if (!h.primary && h.gcount.value_or(1) != 1) return fail(why, "the FITS header gives no valid GCOUNT");
  if (h.pcount.value_or(0) < 0) return fail(why, "the FITS header gives no valid PCOUNT");
  const bool table = h.xtension == "BINTABLE" || h.xtension == "TABLE";
  if (!h.primary && !table && h.xtension != "IMAGE") return fail(why, "the FITS file holds an extension of an unknown kind");
  if (table) {
    if (h.naxis != 2 || h.bitpix != 8) return fail(why, kDamaged);
    if (!h.tfields || *h.tfields < 0 || *h.tfields > 999) return fail(why, "the FITS header gives no valid TFIELDS");
    bytes = static_cast<uint64_t>(h.axes[0]);
    if (!multiply(bytes, static_cast<uint64_t>(h.axes[1]))) return fail(why, tooLarge);
    const uint64_t rows = bytes;
    bytes += static_cast<uint64_t>(h.pcount.value_or(0));
    if (bytes > kMostBytes) return fail(why, tooLarge);
    if (h.theap && (*h.theap < 0 || static_cast<uint64_t>(*h.theap) < rows || static_cast<uint64_t>(*h.theap) > bytes))
      return fail(why, "the FITS header gives no valid THEAP");
    return true;
  }
  if (!h.primary && h.pcount.value_or(0) != 0) return fail(why, "the FITS header gives no valid PCOUNT");
  if (h.naxis == 0) {
    bytes = 0;
    return true;
  }
  bytes = static_cast<uint64_t>(std::abs(h.bitpix) / 8);
  for (int k = 0; k < h.naxis; ++k)
    if (!multiply(bytes, static_cast<uint64_t>(h.axes[k]))) return fail(why, tooLarge);
  return true;
}

uint64_t padded(uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

// What an image unit's header says of its image.
bool imageOf(const Header& h, int hdu, FitsImage& image, std::string* why) {
  image.hdu = hdu;
  image.tileCompressed = !h.primary && h.xtension == "BINTABLE";
  int naxis = h.naxis;
  int64_t bitpix = h.bitpix;
  int64_t axes[kMostAxes] = {0, 0, 1};
  if (image.tileCompressed) {
    if (!h.zbitpix || !validBitpix(*h.zbitpix)) return fail(why, "the FITS header gives no valid ZBITPIX");
    if (!h.znaxis || *h.znaxis < 0 || *h.znaxis > 999) return fail(why, "the FITS header gives no valid ZNAXIS");
    naxis = static_cast<int>(*h.znaxis);
    bitpix = *h.zbitpix;
  }
  if (naxis > kMostAxes) return fail(why, "the FITS image has more than three axes");
  if (naxis < 2) return fail(why, "the FITS image has fewer than two axes");
  for (int k = 0; k < naxis; ++k) {
    const std::optional<int64_t> v = image.tileCompressed ? h.znaxes[k] : std::optional<int64_t>(h.axes[k]);
    if (!v || *v < 1 || *v > 0x7FFFFFFF) return fail(why, "the FITS image has no usable size");
    axes[k] = *v;
    if (image.tileCompressed && h.ztiles[k] && (*h.ztiles[k] < 1 || *h.ztiles[k] > *v))
      return fail(why, "the FITS header gives no valid ZTILE" + std::to_string(k + 1));
  }
  image.naxis = naxis;
  image.bitpix = static_cast<int>(bitpix);
  std::copy(axes, axes + kMostAxes, image.axes);
  return true;
}

bool scan(Source& raw, bool gzip, const FitsPolicy& policy, FitsImage& image, GzipSource* unpacked, std::string* why,
          uint64_t* refused = nullptr) {
  Source& in = gzip ? static_cast<Source&>(*unpacked) : raw;
  auto failure = [&](const char* otherwise) {
    if (unpacked && unpacked->OverLimit())
      return fail(why, "the gzip-compressed FITS file unpacks to more than the " + ByteSizeText(MemoryBudget()) +
                           " allowed (a quarter of this computer's memory)");
    const char* f = in.Failure();
    return fail(why, f ? f : otherwise);
  };
  for (int hdu = 1; hdu <= kMostUnits; ++hdu) {
    Header h;
    h.primary = hdu == 1;
    bool atEnd = false;
    if (!readHeader(in, h, atEnd, why)) {
      if (atEnd) return failure(hdu == 1 ? "not a FITS file" : "the FITS file holds no image");
      if (in.Failure()) return failure(kDamaged);
      return false;
    }
    uint64_t bytes = 0;
    if (!dataBytes(h, bytes, why)) return false;
    const bool isImage = (h.primary || h.xtension == "IMAGE") ? h.naxis > 0 : (h.xtension == "BINTABLE" && h.zimage);
    if (!isImage) {
      // Passed by, padding and all; a unit cut short ends the file.
      if (in.Skip(padded(bytes)) != padded(bytes)) return failure("the FITS file is cut short");
      continue;
    }
    if (!imageOf(h, hdu, image, why)) return false;
    const uint64_t samples = image.Pixels() * static_cast<uint64_t>(image.axes[2]);
    uint64_t cost = policy.cost ? policy.cost(image) : 0;
    if (gzip) cost += unpacked->Position() + padded(bytes);
    if (!ImageFits(static_cast<uint64_t>(image.axes[0]), static_cast<uint64_t>(image.axes[1]), cost)) {
      if (refused) *refused = cost;
      return fail(why, ImageTooLargeText(static_cast<uint64_t>(image.axes[0]), static_cast<uint64_t>(image.axes[1]), cost));
    }
    if (gzip && !unpacked->Reserve(unpacked->Position() + padded(bytes))) return failure(kTooFew);
    // The data must be there before anything is made for them; a tile table decompresses to no more than
    // kMostTileRatio times its size (beyond a small image). The last block need not be padded.
    const uint64_t present = in.Skip(bytes);
    const uint64_t imageBytes = samples * static_cast<uint64_t>(std::abs(image.bitpix) / 8);
    if (present < bytes) return failure(kTooFew);
    if (image.tileCompressed && imageBytes > kSmallImageBytes && bytes < imageBytes / kMostTileRatio) return fail(why, kTooFew);
    if (gzip) in.Skip(padded(bytes) - bytes);
    return true;
  }
  return fail(why, "the FITS file holds no image");
}

bool isGzip(const uint8_t* head, size_t n) { return n >= 2 && head[0] == 0x1F && head[1] == 0x8B; }

// Other packings cfitsio would unpack whole: compress, pack, LZH, PKZIP, bzip2.
bool isOtherPacking(const uint8_t* head, size_t n) {
  if (n >= 2 && head[0] == 0x1F && (head[1] == 0x9D || head[1] == 0x1E || head[1] == 0xA0)) return true;
  if (n >= 4 && std::memcmp(head, "PK\3\4", 4) == 0) return true;
  return n >= 3 && std::memcmp(head, "BZh", 3) == 0;
}

const char* const kOtherPacking = "the FITS file is compressed in a way that is not read (gzip is)";

}  // namespace

void FitsFile::Close() {
  if (f_) {
    int st = 0;
    fits_close_file(f_, &st);
    f_ = nullptr;
  }
  std::free(memory_);
  memory_ = nullptr;
  memorySize_ = 0;
  refusedBytes_ = 0;
}

FitsFile::~FitsFile() { Close(); }

bool CheckFitsBytes(const uint8_t* data, size_t size, const FitsPolicy& policy, FitsImage& image, uint64_t* unpacked,
                    std::string* reason) {
  if (unpacked) *unpacked = 0;
  MemorySource raw(data, size);
  if (isOtherPacking(data, size)) return fail(reason, kOtherPacking);
  if (!isGzip(data, size)) return scan(raw, false, policy, image, nullptr, reason);
  GzipSource z(raw, MemoryBudget());
  const bool ok = scan(raw, true, policy, image, &z, reason);
  if (unpacked) *unpacked = z.kept;
  return ok;
}

bool OpenFits(const std::string& path, const FitsPolicy& policy, FitsFile& out, std::string* reason) {
  out.Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(reason, "the file cannot be opened");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(reason, "not a FITS file");
  FileSource raw(fd, static_cast<uint64_t>(st.st_size));
  uint8_t head[4] = {};
  const size_t n = static_cast<size_t>(pread(fd, head, sizeof head, 0));
  if (isOtherPacking(head, n)) return fail(reason, kOtherPacking);
  FitsImage image;
  int status = 0;
  if (isGzip(head, n)) {
    GzipSource z(raw, MemoryBudget());
    if (!scan(raw, true, policy, image, &z, reason, &out.refusedBytes_)) {
      out.image_ = image;
      return false;
    }
    out.memory_ = z.Release(out.memorySize_);
    if (!out.memory_) return fail(reason, "not enough memory for the unpacked FITS file");
    fits_open_memfile(&out.f_, "unpacked.fits", READONLY, &out.memory_, &out.memorySize_, 0, nullptr, &status);
  } else {
    if (!scan(raw, false, policy, image, nullptr, reason, &out.refusedBytes_)) {
      out.image_ = image;
      return false;
    }
    // As a file: cfitsio's extended syntax would read brackets and other marks in the name as instructions.
    fits_open_diskfile(&out.f_, path.c_str(), READONLY, &status);
  }
  if (!status && image.hdu > 1) fits_movabs_hdu(out.f_, image.hdu, nullptr, &status);
  // What cfitsio makes of the unit must be what was checked.
  int naxis = 0, bitpix = 0;
  long axes[kMostAxes] = {0, 0, 1};
  if (!status) fits_get_img_param(out.f_, kMostAxes, &bitpix, &naxis, axes, &status);
  const bool same = !status && naxis == image.naxis && bitpix == image.bitpix && axes[0] == image.axes[0] &&
                    axes[1] == image.axes[1] && (naxis < 3 || axes[2] == image.axes[2]);
  if (!same) {
    out.Close();
    return fail(reason, status ? "the FITS file cannot be read" : kDamaged);
  }
  out.image_ = image;
  return true;
}

}  // namespace inputguard
