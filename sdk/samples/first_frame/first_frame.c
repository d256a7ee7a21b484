/* The smallest program on the camera library: lists the cameras, opens the
 * first one, pulls one frame as 24-bit RGB once auto exposure has had a few
 * frames, and writes it upright as a PPM file (first_frame.ppm, or the path
 * given as the argument).
 *
 *   cc first_frame.c $(pkg-config --cflags --libs brivo) -o first_frame
 *
 * Exits with 3 when no camera is attached, with 4 when no frame came within
 * five seconds and with 5 when the file cannot be written. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <brivo/pylvex.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kSettleFrames = 10 };
static atomic_int g_images;

/* Runs on a thread of the library: only note the event here. */
static void OnEvent(uint32_t event, void* ctx) {
  (void)ctx;
  if (event == PYLVEX_EVENT_IMAGE) atomic_fetch_add(&g_images, 1);
}

/* A binary PPM: a short header, then the rows top to bottom, R G B bytes. */
static int WritePpm(const char* path, const unsigned char* rgb, unsigned width, unsigned height) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  const size_t bytes = (size_t)width * height * 3;
  int ok = fprintf(f, "P6\n%u %u\n255\n", width, height) > 0 && fwrite(rgb, 1, bytes, f) == bytes;
  ok = fclose(f) == 0 && ok;
  return ok;
}

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "first_frame.ppm";
  PylvexDeviceV2 cams[PYLVEX_MAX];
  const unsigned count = Pylvex_EnumV2(cams);
  printf("%u camera(s)\n", count);
  for (unsigned i = 0; i < count; ++i) printf("  %s (%s)\n", cams[i].displayname, cams[i].id);
  if (count == 0) return 3;

  HPylvex h = Pylvex_Open(cams[0].id);
  if (!h) {
    fprintf(stderr, "cannot open %s\n", cams[0].id);
    return 1;
  }
  /* Processed frames come bottom-up (the first row in memory is the bottom
   * of the picture) unless this option is set; image files keep their rows
   * top-down. It may be set only while the camera is stopped. */
  Pylvex_put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, 1);
  /* The size of the delivered image (resolution, region, binning, rotation). */
  int width = 0, height = 0;
  Pylvex_get_FinalSize(h, &width, &height);
  unsigned char* rgb = malloc((size_t)width * (size_t)height * 3);
  /* Real-time mode 1: frames keep coming while none is pulled, and a pull
   * takes the newest. */
  Pylvex_put_RealTime(h, 1);
  int rc = 4;
  if (rgb && Pylvex_StartPullModeWithCallback(h, OnEvent, NULL) >= 0) {
    /* The first frames come at the default exposure; auto exposure settles
     * over the next ones. */
    const struct timespec tick = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < 500 && atomic_load(&g_images) < kSettleFrames; ++waited) nanosleep(&tick, NULL);
    PylvexFrameInfoV2 info = {0};
    /* 24 bits per pixel (R, G, B bytes), row pitch -1: packed rows. */
    if (atomic_load(&g_images) > 0 && Pylvex_PullImageWithRowPitchV2(h, rgb, 24, -1, &info) >= 0) {
      printf("frame %u x %u\n", info.width, info.height);
      rc = WritePpm(out, rgb, info.width, info.height) ? 0 : 5;
      if (rc == 0) printf("wrote %s\n", out);
    }
    Pylvex_Stop(h);
  }
  free(rgb);
  Pylvex_Close(h); /* h is dead from here on */
  return rc;
}
