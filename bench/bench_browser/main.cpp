// Glimora's folder browser: thumbnails per second of 5 MP JPEG files and 16-bit TIFF files, made cold (no cache
// file: read, decode, both thumbnail sizes, the cache file written, as the thumbnail thread does) and taken
// from the cache, against libvips' thumbnail operation (vips_thumbnail, what vipsthumbnail runs) called in the
// same process on the same files in the same run, one thread each (vips_concurrency_set(1), its operation
// cache off so that every call works), so that no process start is charged to the peer. Rounds alternate which
// side goes first; figures are medians (bench/common/fair.h). The outputs are compared before any ratio is
// printed: both large thumbnails against the exact area average of the full picture at that size, and against
// each other; the ratio stands only when ours is within kOursFromAverage levels of the average (mean) and
// within kSameAsPeer of libvips' picture. Then the rescan of a folder of 5,000 cached files: the change check of
// every listed file and the look for new ones, as the rescan timer runs them, and the listing of the folder
// again with every thumbnail from the cache.
//
// The image files are in the system's file cache for both sides: "cold" means without a thumbnail cache.
//
// Usage: bench_browser [FOLDER]: the files are made in FOLDER (default: a new folder in the current one).
#include <vips/vips.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../common/fair.h"
#include "browser/cache.h"
#include "browser/files.h"
#include "browser/fixtures.h"
#include "browser/worker.h"

using namespace browse;

namespace {

constexpr int kW = 2592, kH = 1944;  // 5 MP
constexpr int kFiles = 8;            // per batch

// A picture with a micrograph's make-up: shading, a few structures and sensor noise.
QImage Scene(unsigned seed, bool deep) {
  QImage img = browse_fixtures::Picture(kW, kH, QColor::fromHsv(static_cast<int>(seed * 47 % 360), 140, 170), "Probe");
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0, 5);
  for (int y = 0; y < img.height(); ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < img.width() * 3; ++x) row[x] = static_cast<uchar>(std::clamp(row[x] + noise(rng), 0.0f, 255.0f));
  }
  return deep ? img.convertToFormat(QImage::Format_RGBX64) : img;
}

// Limits of the outputs' comparison, in levels of 255 (mean over every sample).
constexpr double kOursFromAverage = 2.0, kSameAsPeer = 4.0;

// A 24-bit picture, top row first, RGB.
struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
};

Rgb FromOurs(const Thumbnails& t) {
  Rgb out{t.largeWidth, t.largeHeight, std::vector<uint8_t>(static_cast<size_t>(t.largeWidth) * t.largeHeight * 3)};
  const size_t stride = Stride24(t.largeWidth);
  for (int y = 0; y < t.largeHeight; ++y) {
    const uint8_t* row = t.largeRows.data() + stride * static_cast<size_t>(t.largeHeight - 1 - y);  // bottom-up, BGR
    for (int x = 0; x < t.largeWidth; ++x)
      for (int c = 0; c < 3; ++c) out.px[(static_cast<size_t>(y) * t.largeWidth + x) * 3 + c] = row[3 * x + 2 - c];
  }
  return out;
}

// The exact area average of the picture at w × h: each output sample the mean of the source area it covers,
// partly covered source pixels weighted by the part.
Rgb AreaAverage(const QImage& full, int w, int h) {
  const QImage src = full.convertToFormat(QImage::Format_RGB888);
  Rgb out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  const double sx = static_cast<double>(src.width()) / w, sy = static_cast<double>(src.height()) / h;
  for (int y = 0; y < h; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int v = static_cast<int>(y0); v < std::min(src.height(), static_cast<int>(std::ceil(y1))); ++v) {
        const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        const uchar* row = src.constScanLine(v);
        for (int u = static_cast<int>(x0); u < std::min(src.width(), static_cast<int>(std::ceil(x1))); ++u) {
          const double wxy = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
          for (int c = 0; c < 3; ++c) sum[c] += wxy * row[3 * u + c];
          weight += wxy;
        }
      }
      for (int c = 0; c < 3; ++c)
        out.px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(std::lround(sum[c] / weight));
    }
  }
  return out;
}

// The mean absolute difference of two pictures of one size, or -1 when the sizes differ.
double MeanDiff(const Rgb& a, const Rgb& b) {
  if (a.w != b.w || a.h != b.h || a.px.empty()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) sum += std::abs(int(a.px[i]) - int(b.px[i]));
  return sum / static_cast<double>(a.px.size());
}

struct Batch {
  std::vector<std::string> files;
};

void DropCaches(const Batch& b) {
  for (const std::string& f : b.files)
    if (const auto c = GetThumbnailCachePath(f)) ::unlink(c->c_str());
}

// The image files put a minute before now, so that a cache file written now is younger.
void BackDate(const std::string& f) {
  const struct timespec t[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  utimensat(AT_FDCWD, f.c_str(), t, 0);
}

// libvips' thumbnail of a file in the same box as ours, as 8-bit sRGB; empty on failure.
Rgb VipsThumbnail(const std::string& file, int box) {
  Rgb out;
  VipsImage* thumb = nullptr;
  VipsImage* srgb = nullptr;
  if (vips_thumbnail(file.c_str(), &thumb, box, "height", box, nullptr) == 0 &&
      vips_colourspace(thumb, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0) {
    VipsImage* three = srgb;
    if (vips_image_get_bands(srgb) > 3) vips_extract_band(srgb, &three, 0, "n", 3, nullptr);
    size_t size = 0;
    if (void* mem = vips_image_write_to_memory(three, &size)) {
      out.w = vips_image_get_width(three);
      out.h = vips_image_get_height(three);
      if (size == static_cast<size_t>(out.w) * out.h * 3) out.px.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
      g_free(mem);
    }
    if (three != srgb) g_object_unref(three);
  }
  if (srgb) g_object_unref(srgb);
  if (thumb) g_object_unref(thumb);
  return out;
}

// Cold thumbnails of a batch against libvips, then the batch from the cache; prints both and returns the ratio
// of ours over libvips' thumbnails per second (0 when the outputs are not the same pictures).
double Measure(const char* kind, const Batch& b) {
  const ThumbnailOptions o;
  std::vector<Produced> made(b.files.size());
  std::vector<Rgb> theirs(b.files.size());
  fair::Side ours{[&] { DropCaches(b); },
                  [&] {
                    for (size_t k = 0; k < b.files.size(); ++k) made[k] = ProduceThumbnails(b.files[k], std::nullopt, o);
                  }};
  fair::Side vips{nullptr, [&] {
                    for (size_t k = 0; k < b.files.size(); ++k) theirs[k] = VipsThumbnail(b.files[k], o.largeBox);
                  }};
  // The outputs first, against the exact area average of each picture and against each other.
  ours.prepare();
  ours.run();
  vips.run();
  double oursWorst = 0, vipsWorst = 0, apartWorst = 0;
  for (size_t k = 0; k < b.files.size(); ++k) {
    const Rgb mine = FromOurs(made[k].thumbs);
    const Rgb average = AreaAverage(QImage(QString::fromStdString(b.files[k])), mine.w, mine.h);
    const double a = MeanDiff(mine, average), v = MeanDiff(theirs[k], average), apart = MeanDiff(mine, theirs[k]);
    oursWorst = a < 0 ? 1e9 : std::max(oursWorst, a);
    vipsWorst = v < 0 ? 1e9 : std::max(vipsWorst, v);
    apartWorst = apart < 0 ? 1e9 : std::max(apartWorst, apart);
  }
  const bool same = oursWorst <= kOursFromAverage && apartWorst <= kSameAsPeer;
  std::printf("%s: %dx%d thumbnails; mean difference from the area average: ours %.2f, libvips %.2f levels; ours from "
              "libvips' %.2f levels%s\n",
              kind, made[0].thumbs.largeWidth, made[0].thumbs.largeHeight, oursWorst, vipsWorst, apartWorst,
              same ? "" : " (NOT THE SAME PICTURES: no ratio)");
  const fair::Timing t = fair::Alternate(ours, vips);
  const double n = static_cast<double>(b.files.size());
  std::printf("%s cold: ours %.1f thumbnails/s (%.1f ms each), libvips %.1f/s (%.1f ms each)\n", kind, n * 1000 / t.Ours(),
              t.Ours() / n, n * 1000 / t.Peer(), t.Peer() / n);
  const double ratio = same ? t.Ratio() : 0;
  // From the cache: the files older than their cache files.
  DropCaches(b);
  for (const std::string& f : b.files) {
    BackDate(f);
    ProduceThumbnails(f, std::nullopt, o);
  }
  size_t hits = 0;
  fair::Side cached{[&] { hits = 0; },
                    [&] {
                      for (const std::string& f : b.files) hits += ProduceThumbnails(f, std::nullopt, o).fromCache;
                    }};
  const double c = fair::Alone(cached);
  std::printf("%s cached: %.0f thumbnails/s (%.3f ms each)%s\n", kind, n * 1000 / c, c / n,
              hits == b.files.size() ? "" : " NOT FROM THE CACHE");
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  // The pictures' labels need fonts, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  QTemporaryDir temp(QDir::current().filePath("bench_browser.XXXXXX"));
  const std::string top = argc > 1 ? std::string(argv[1]) : temp.path().toStdString();
  QDir().mkpath(QString::fromStdString(top));
  SetCacheFolder(top + "/cache/");
  SetDriveClassifier([](const std::string&) { return true; });  // wherever FOLDER lies
  SetFileTypeFilter(nullptr);
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "bench_browser: libvips could not start\n");
    return 1;
  }
  // One thread, as ours; every call does its work (no result kept from an earlier call).
  vips_concurrency_set(1);
  vips_cache_set_max(0);

  Batch jpeg, tiff;
  for (Batch* b : {&jpeg, &tiff}) {
    const bool deep = b == &tiff;
    const std::string folder = top + (deep ? "/tiff16" : "/jpeg");
    QDir().mkpath(QString::fromStdString(folder));
    for (int k = 0; k < kFiles; ++k) {
      const std::string f = folder + "/p" + std::to_string(k) + (deep ? ".tif" : ".jpg");
      if (!browse_fixtures::Save(f, Scene(static_cast<unsigned>(k + (deep ? 100 : 0)), deep))) {
        std::fprintf(stderr, "bench_browser: %s not written\n", f.c_str());
        return 1;
      }
      b->files.push_back(f);
    }
  }
  std::printf("%d files of %dx%d per batch, one thread each\n", kFiles, kW, kH);
  const double jpegRatio = Measure("5 MP JPEG", jpeg);
  const double tiffRatio = Measure("5 MP 16-bit TIFF", tiff);
  std::printf("5 MP 16-bit TIFF cold: ours over libvips %.2f\n", tiffRatio);

  // 5,000 small files, all cached: the rescan timer's step over them, and the listing again from the cache.
  const std::string many = top + "/many/";
  QDir().mkpath(QString::fromStdString(many));
  if (!browse_fixtures::Save(many + "0000.png", browse_fixtures::Picture(64, 48, Qt::darkCyan))) return 1;
  std::vector<uint8_t> png;
  ReadWholeFile(many + "0000.png", png);
  for (int k = 1; k < 5000; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", k);
    std::ofstream(many + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  std::vector<Listed> listed;
  ScanFolder(many, listed);
  std::vector<FileTime> times;
  std::vector<std::string> names;
  for (const Listed& l : listed) {
    BackDate(l.path);
    times.push_back(ProduceThumbnails(l.path, std::nullopt, ThumbnailOptions{}).lastWrite);
    names.push_back(NameOf(l.path));
  }
  size_t unchanged = 0, found = 0, hits = 0;
  fair::Side rescan{[&] { unchanged = found = 0; },
                    [&] {
                      for (size_t k = 0; k < listed.size(); ++k)
                        unchanged += CheckFileChanged(listed[k].path, std::nullopt, times[k]).verdict == kUnchanged;
                      std::vector<Listed> added;
                      ScanFolder(many, added, &names);
                      found = added.size();
                    }};
  fair::Side relist{[&] { hits = 0; },
                    [&] {
                      std::vector<Listed> again;
                      ScanFolder(many, again);
                      for (const Listed& l : again) hits += ProduceThumbnails(l.path, std::nullopt, ThumbnailOptions{}).fromCache;
                    }};
  const fair::Timing r = fair::Alternate(rescan, relist);
  std::printf("5,000 cached files: rescan %.1f ms (%zu unchanged, %zu new), listed again from the cache %.1f ms (%zu hits)\n",
              r.Ours(), unchanged, found, r.Peer(), hits);

  if (jpegRatio > 0) std::printf("target cold_jpeg_thumbnails_vs_libvips: %.2f (goal 1.0)\n", jpegRatio);
  else std::printf("target cold_jpeg_thumbnails_vs_libvips: not measured, the outputs differ (goal 1.0)\n");
  std::printf("target rescan_5000_cached_s: %.3f (goal 0.5)\n", r.Ours() / 1000);
  vips_shutdown();
  return 0;
}
