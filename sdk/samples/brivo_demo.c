/* Loads libbrivo.so from this program's folder by file name, binds its
 * functions by the prefix the library returns, and prints the library's
 * identity and the cameras attached with their model records. Exits with 3
 * when no camera is attached. */
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "brivo/pylvex.h"

static void* g_lib;
static const char* g_prefix;

/* Binds prefix + "_" + suffix, as the applications do. */
static void* Bind(const char* suffix) {
  char name[128];
  snprintf(name, sizeof name, "%s_%s", g_prefix, suffix);
  return dlsym(g_lib, name);
}

static void PrintModel(const PylvexModel* m) {
  printf("    model %s, flags 0x%016llx, speeds 0..%u, %u preview / %u still resolutions, pixel %.3g x %.3g um\n",
         m->name, (unsigned long long)m->flag, m->maxspeed, m->preview, m->still, m->xpixsz, m->ypixsz);
  for (unsigned i = 0; i < m->preview && i < 16; ++i)
    printf("      resolution %u: %u x %u%s\n", i, m->res[i].width, m->res[i].height, i < m->still ? " (still)" : "");
}

int main(int argc, char** argv) {
  char path[PATH_MAX];
  const char* lib = argc > 1 ? argv[1] : NULL;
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

  typedef unsigned (*EnumFn)(PylvexDeviceV2*);
  EnumFn enumFn;
  *(void**)(&enumFn) = Bind("EnumV2");
  if (!enumFn) {
    fprintf(stderr, "cannot bind %s_EnumV2\n", g_prefix);
    return 1;
  }
  PylvexDeviceV2 devices[PYLVEX_MAX];
  unsigned count = enumFn(devices);
  printf("%u camera(s) attached\n", count);
  for (unsigned i = 0; i < count; ++i) {
    printf("  %u: %s, id %s\n", i, devices[i].displayname, devices[i].id);
    PrintModel(devices[i].model);
  }
  dlclose(g_lib);
  /* 3 tells the caller that no camera was attached. */
  return count ? 0 : 3;
}
