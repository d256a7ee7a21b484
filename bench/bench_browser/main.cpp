// Glimora's folder browser: thumbnails per second of 5 MP JPEG files and 16-bit TIFF files, made cold (no cache
// file: read, decode, both thumbnail sizes, the cache file written, as the thumbnail thread does) and taken
// from the cache, against vipsthumbnail (libvips-tools) on the same files in the same run, one thread each
// (VIPS_CONCURRENCY=1; one vipsthumbnail process per batch, so its start is shared by the batch). Rounds
// alternate which side goes first; figures are medians (bench/common/fair.h). The large thumbnails are
// compared with vipsthumbnail's (same size, mean difference of the samples). Then the rescan of a folder of
// 5,000 cached files: the change check of every listed file and the look for new ones, as the rescan timer
// runs them, and the listing of the folder again with every thumbnail from the cache.
//
// The image files are in the system's file cache for both sides: "cold" means without a thumbnail cache.
//
// Usage: bench_browser [FOLDER]: the files are made in FOLDER (default: a new folder in the current one).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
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

// The mean absolute difference of two 24-bit pictures of one size, or -1 when the sizes differ.
double MeanDiff(const Thumbnails& t, const QImage& peer) {
  if (peer.isNull() || peer.width() != t.largeWidth || peer.height() != t.largeHeight) return -1;
  const QImage p = peer.convertToFormat(QImage::Format_RGB888);
  const size_t stride = Stride24(t.largeWidth);
  double sum = 0;
  for (int y = 0; y < t.largeHeight; ++y) {
    const uint8_t* ours = t.largeRows.data() + stride * static_cast<size_t>(t.largeHeight - 1 - y);  // bottom-up, BGR
    const uchar* theirs = p.constScanLine(y);
    for (int x = 0; x < t.largeWidth; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(ours[3 * x + 2 - c]) - int(theirs[3 * x + c]));
  }
  return sum / (3.0 * t.largeWidth * t.largeHeight);
}

struct Batch {
  std::vector<std::string> files;
  std::string vipsOut;  // vipsthumbnail's output folder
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

bool RunVips(const Batch& b) {
  QStringList args;
  for (const std::string& f : b.files) args << QString::fromStdString(f);
  args << "--size" << "96x96" << "-o" << QString::fromStdString(b.vipsOut + "/%s.png") << "--vips-concurrency=1";
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VIPS_CONCURRENCY", "1");
  p.setProcessEnvironment(env);
  p.start("vipsthumbnail", args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Cold thumbnails of a batch against vipsthumbnail, then the batch from the cache; prints both and returns
// the ratio of ours over vipsthumbnail's thumbnails per second (0 when vipsthumbnail is missing or failed).
double Measure(const char* kind, const Batch& b, bool haveVips) {
  const ThumbnailOptions o;
  std::vector<Produced> made(b.files.size());
  bool vipsOk = haveVips;
  fair::Side ours{[&] { DropCaches(b); },
                  [&] {
                    for (size_t k = 0; k < b.files.size(); ++k) made[k] = ProduceThumbnails(b.files[k], std::nullopt, o);
                  }};
  fair::Side vips{[] {}, [&] { vipsOk = RunVips(b) && vipsOk; }};
  double ratio = 0;
  const double n = static_cast<double>(b.files.size());
  if (haveVips) {
    const fair::Timing t = fair::Alternate(ours, vips);
    std::printf("%s cold: ours %.1f thumbnails/s (%.1f ms each), vipsthumbnail %.1f/s (%.1f ms each)%s\n", kind,
                n * 1000 / t.Ours(), t.Ours() / n, n * 1000 / t.Peer(), t.Peer() / n, vipsOk ? "" : " FAILED");
    ratio = vipsOk ? t.Ratio() : 0;
    // The outputs: ours against vipsthumbnail's, picture by picture.
    double worst = 0;
    for (size_t k = 0; k < b.files.size(); ++k) {
      const std::string name = b.files[k].substr(b.files[k].rfind('/') + 1);
      const QImage peer(QString::fromStdString(b.vipsOut + "/" + name.substr(0, name.rfind('.')) + ".png"));
      const double d = MeanDiff(made[k].thumbs, peer);
      worst = d < 0 ? 1e9 : std::max(worst, d);
    }
    if (worst >= 1e9) std::printf("%s: the thumbnails' sizes differ from vipsthumbnail's\n", kind);
    else std::printf("%s: %dx%d thumbnails, mean difference from vipsthumbnail's at most %.2f levels\n", kind,
                     made[0].thumbs.largeWidth, made[0].thumbs.largeHeight, worst);
    if (worst > 12) ratio = 0;  // not the same pictures
  } else {
    const fair::Timing t = fair::Alternate(ours, fair::Side{[] {}, [] {}});
    std::printf("%s cold: ours %.1f thumbnails/s; vipsthumbnail missing (libvips-tools)\n", kind, n * 1000 / t.Ours());
  }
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
  const fair::Timing c = fair::Alternate(cached, fair::Side{[] {}, [] {}});
  std::printf("%s cached: %.0f thumbnails/s (%.3f ms each)%s\n", kind, n * 1000 / c.Ours(), c.Ours() / n,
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
  const bool haveVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();

  Batch jpeg, tiff;
  for (Batch* b : {&jpeg, &tiff}) {
    const bool deep = b == &tiff;
    const std::string folder = top + (deep ? "/tiff16" : "/jpeg");
    b->vipsOut = folder + "-vips";
    QDir().mkpath(QString::fromStdString(folder));
    QDir().mkpath(QString::fromStdString(b->vipsOut));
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
  const double jpegRatio = Measure("5 MP JPEG", jpeg, haveVips);
  const double tiffRatio = Measure("5 MP 16-bit TIFF", tiff, haveVips);
  if (haveVips) std::printf("5 MP 16-bit TIFF cold: ours over vipsthumbnail %.2f\n", tiffRatio);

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

  if (haveVips) std::printf("target cold_jpeg_thumbnails_vs_vipsthumbnail: %.2f (goal 1.0)\n", jpegRatio);
  else std::printf("target cold_jpeg_thumbnails_vs_vipsthumbnail: not measured, vipsthumbnail missing (goal 1.0)\n");
  std::printf("target rescan_5000_cached_s: %.3f (goal 0.5)\n", r.Ours() / 1000);
  return 0;
}
