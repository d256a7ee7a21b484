/* Loads libbrivo.so from this program's folder by file name, binds its
 * functions by the prefix the library returns, prints the library's identity
 * and the cameras attached, then opens the first camera in pull mode, streams
 * for a few seconds, writes a handful of frames as PNG files and prints the
 * frame rate and the dropped frames.
 *
 *   brivo-demo [--seconds S] [--frames N] [--out DIR] [LIBRARY]
 *
 * Exits with 3 when no camera is attached and with 4 when the camera
 * delivered no frame or no frame could be written. */
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "brivo/pylvex_functions.h"
#include "png_writer.h"

static void* g_lib;
static const char* g_prefix;

static void* Resolve(void* lib, const char* name) { return dlsym(lib, name); }

/* Every function of the library, bound by the prefix the library returns, as the applications do. */
static PylvexFunctions L;

/* The ones the demo calls. */
#define DEMO_FUNCTIONS(X) \
  X(EnumV2) X(Open) X(Close) X(StartPullModeWithCallback) X(PullImageWithRowPitchV2) X(Stop) X(get_Size) \
  X(put_Option) X(get_Option) X(get_FrameRate)

static int BindAll(void) {
  int missing = 0;
  PylvexBindFunctions(&L, g_prefix, Resolve, g_lib);
#define DEMO_NEED(suffix)                                        \
  if (!L.suffix) {                                               \
    fprintf(stderr, "cannot bind %s_%s\n", g_prefix, #suffix); \
    missing = 1;                                                 \
  }
  DEMO_FUNCTIONS(DEMO_NEED)
#undef DEMO_NEED
  return missing ? -1 : 0;
}

static void PrintModel(const PylvexModel* m) {
  printf("    model %s, flags 0x%016llx, speeds 0..%u, %u preview / %u still resolutions, pixel %.3g x %.3g um\n",
         m->name, (unsigned long long)m->flag, m->maxspeed, m->preview, m->still, m->xpixsz, m->ypixsz);
  for (unsigned i = 0; i < m->preview && i < 16; ++i)
    printf("      resolution %u: %u x %u%s\n", i, m->res[i].width, m->res[i].height, i < m->still ? " (still)" : "");
}

/* What the library's event callback tells the main thread. */
static struct {
  pthread_mutex_t lock; /* guards the counters below */
  pthread_cond_t changed;
  unsigned images;
  unsigned errors;
  unsigned exposures; /* exposure changes (auto exposure at work) */
  int gone;
} g_events = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0, 0};

static void OnEvent(uint32_t event, void* ctx) {
  (void)ctx;
  pthread_mutex_lock(&g_events.lock);
  if (event == PYLVEX_EVENT_IMAGE)
    ++g_events.images;
  else if (event == PYLVEX_EVENT_ERROR || event == PYLVEX_EVENT_TIMEOUT)
    ++g_events.errors;
  else if (event == PYLVEX_EVENT_DISCONNECTED)
    g_events.gone = 1;
  else if (event == PYLVEX_EVENT_EXPOSURE)
    ++g_events.exposures;
  pthread_cond_signal(&g_events.changed);
  pthread_mutex_unlock(&g_events.lock);
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static unsigned ExposureChanges(void) {
  pthread_mutex_lock(&g_events.lock);
  const unsigned n = g_events.exposures;
  pthread_mutex_unlock(&g_events.lock);
  return n;
}

/* Auto exposure has settled once the exposure held over this many frames. */
#define SETTLED_FRAMES 5

/* Waits up to one second for an image event; the number of images ready. */
static unsigned WaitForImages(int* gone) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 1;
  pthread_mutex_lock(&g_events.lock);
  while (g_events.images == 0 && !g_events.gone)
    if (pthread_cond_timedwait(&g_events.changed, &g_events.lock, &until) == ETIMEDOUT) break;
  unsigned n = g_events.images;
  g_events.images = 0;
  *gone = g_events.gone;
  pthread_mutex_unlock(&g_events.lock);
  return n;
}

/* Streams from the opened camera; the process's exit code. */
static int Stream(HPylvex h, double seconds, unsigned toWrite, const char* outDir) {
  /* Rows top to bottom, as image files keep them. */
  L.put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, 1);
  int width = 0, height = 0;
  if (L.get_Size(h, &width, &height) < 0 || width <= 0 || height <= 0) {
    fprintf(stderr, "the camera reports no image size\n");
    return 1;
  }
  const size_t rowBytes = (size_t)width * 3;
  uint8_t* image = malloc(rowBytes * (size_t)height);
  if (!image) return 1;
  HRESULT hr = L.StartPullModeWithCallback(h, OnEvent, NULL);
  if (hr < 0) {
    fprintf(stderr, "start failed: 0x%08x\n", (unsigned)hr);
    free(image);
    return 1;
  }
  printf("streaming %d x %d for %.1f s\n", width, height, seconds);
  fflush(stdout); /* a watcher of a redirected output sees the stream begin */
  const double start = Now();
  /* The frames are written once auto exposure has settled (or half the time has gone without it), spread over
     the time left. */
  double nextWrite = 0, interval = 0;
  unsigned pulled = 0, written = 0, steady = 0, changes = ExposureChanges();
  int settled = 0, gone = 0;
  while (!gone && Now() - start < seconds) {
    for (unsigned n = WaitForImages(&gone); n > 0; --n) {
      PylvexFrameInfoV2 info;
      memset(&info, 0, sizeof info);
      /* Row pitch -1: packed rows. */
      if (L.PullImageWithRowPitchV2(h, image, 24, -1, &info) < 0) break;
      ++pulled;
      const unsigned now = ExposureChanges();
      steady = now == changes ? steady + 1 : 0;
      changes = now;
      if (!settled && (steady >= SETTLED_FRAMES || Now() - start >= seconds / 2)) {
        settled = 1;
        printf(steady >= SETTLED_FRAMES ? "auto exposure settled after %u frames\n"
                                        : "auto exposure still moving after %u frames\n",
               pulled);
        nextWrite = Now();
        interval = (start + seconds - nextWrite) / (toWrite + 1);
      }
      if (settled && written < toWrite && Now() >= nextWrite) {
        char path[PATH_MAX];
        snprintf(path, sizeof path, "%s/frame-%u.png", outDir, written + 1);
        if (WritePngRgb(path, image, info.width, info.height, (size_t)info.width * 3) == 0) {
          printf("  wrote %s (%u x %u)\n", path, info.width, info.height);
          ++written;
        } else {
          fprintf(stderr, "  cannot write %s\n", path);
        }
        nextWrite += interval;
      }
    }
  }
  const double elapsed = Now() - start;
  unsigned frames = 0, ms = 0, total = 0;
  L.get_FrameRate(h, &frames, &ms, &total);
  int dropped = 0;
  L.get_Option(h, PYLVEX_OPTION_DROPPED_FRAMES, &dropped);
  L.Stop(h);
  free(image);
  pthread_mutex_lock(&g_events.lock);
  const unsigned errors = g_events.errors;
  pthread_mutex_unlock(&g_events.lock);
  printf("pulled %u frames in %.2f s: %.1f frames per second\n", pulled, elapsed, elapsed > 0 ? pulled / elapsed : 0.0);
  printf("camera frame rate %.1f frames per second (%u frames in %u ms, %u in all)\n", ms ? frames * 1000.0 / ms : 0.0,
         frames, ms, total);
  printf("dropped frames %d, frame errors %u%s\n", dropped, errors, gone ? ", camera disconnected" : "");
  return pulled && (written || toWrite == 0) ? 0 : 4;
}

static int Usage(void) {
  fprintf(stderr, "usage: brivo-demo [--seconds S] [--frames N] [--out DIR] [LIBRARY]\n");
  return 2;
}

int main(int argc, char** argv) {
  char path[PATH_MAX];
  const char* lib = NULL;
  const char* outDir = "brivo-demo-frames";
  double seconds = 3.0;
  unsigned frames = 5;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = atof(argv[++i]);
    else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
      frames = (unsigned)strtoul(argv[++i], NULL, 0);
    else if (strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      outDir = argv[++i];
    else if (argv[i][0] == '-')
      return Usage();
    else
      lib = argv[i];
  }
  if (seconds <= 0) seconds = 3.0;
  if (!lib) {
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 32);
    if (n <= 0) return 1;
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    strcpy(slash ? slash + 1 : path, "libbrivo.so");
    lib = path;
  }
  g_lib = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
  if (!g_lib) {
    fprintf(stderr, "cannot load %s: %s\n", lib, dlerror());
    return 1;
  }
  typedef const char* (*StrFn)(void);
  StrFn prefixFn, versionFn, companyFn, camNameFn;
  *(void**)(&prefixFn) = dlsym(g_lib, "DllPrefix");
  *(void**)(&versionFn) = dlsym(g_lib, "DllVersion");
  *(void**)(&companyFn) = dlsym(g_lib, "DllCompany");
  *(void**)(&camNameFn) = dlsym(g_lib, "DllCamName");
  if (!prefixFn || !versionFn || !companyFn || !camNameFn) {
    fprintf(stderr, "%s is not the camera library\n", lib);
    return 1;
  }
  g_prefix = prefixFn();
  printf("library %s: %s %s, version %s, prefix %s\n", lib, companyFn(), camNameFn(), versionFn(), g_prefix);
  if (BindAll() != 0) return 1;

  PylvexDeviceV2 devices[PYLVEX_MAX];
  unsigned count = L.EnumV2(devices);
  printf("%u camera(s) attached\n", count);
  for (unsigned i = 0; i < count; ++i) {
    printf("  %u: %s, id %s\n", i, devices[i].displayname, devices[i].id);
    PrintModel(devices[i].model);
  }
  /* 3 tells the caller that no camera was attached. */
  int rc = 3;
  if (count) {
    HPylvex h = L.Open(devices[0].id);
    if (!h) {
      fprintf(stderr, "cannot open %s\n", devices[0].id);
      rc = 1;
    } else if (mkdir(outDir, 0777) != 0 && errno != EEXIST) {
      fprintf(stderr, "cannot make %s: %s\n", outDir, strerror(errno));
      L.Close(h);
      rc = 1;
    } else {
      printf("opened %s\n", devices[0].displayname);
      rc = Stream(h, seconds, frames, outDir);
      L.Close(h);
    }
  }
  dlclose(g_lib);
  return rc;
}
