/*
 * Finds the functions of both libraries at run time and keeps them in two tables of function
 * pointers. Brivo and Brinet each build their table on the first call, from a library opened in
 * LibraryFolder, and then return that same table, so the folder has to be set before either is
 * first called.
 */
#include "libs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace capdeck {

namespace {

std::mutex folderLock;  // guards folder
std::string folder;

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for it. The text is then cut at the
  // last slash: /opt/app/prog gives /opt/app.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash) *slash = '\0';
  return path;
}

void* OpenBeside(const char* file) {
  const std::string path = LibraryFolder() + "/" + file;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void SetLibraryFolder(const std::string& f) {
  std::lock_guard<std::mutex> lock(folderLock);
  folder = f;
}

std::string LibraryFolder() {
  std::lock_guard<std::mutex> lock(folderLock);
  return folder.empty() ? ProgramFolder() : folder;
}

const BrivoApi& Brivo() {
  static const BrivoApi api = [] {
    BrivoApi a;
    void* lib = OpenBeside("libbrivo.so");
    if (!lib) return a;
    auto prefixFn = reinterpret_cast<const char* (*)()>(dlsym(lib, "DllPrefix"));
    const std::string prefix = prefixFn && prefixFn() ? prefixFn() : "Pylvex";
    // With the fallback prefix, "_Open" is looked up as Pylvex_Open.
    auto bind = [&](const char* suffix) { return dlsym(lib, (prefix + suffix).c_str()); };
    a.EnumV2 = reinterpret_cast<unsigned (*)(PylvexDeviceV2*)>(bind("_EnumV2"));
    a.Open = reinterpret_cast<HPylvex (*)(const char*)>(bind("_Open"));
    a.DeBayerV2 = reinterpret_cast<void (*)(uint32_t, int32_t, int32_t, const void*, void*, uint8_t, uint8_t)>(
        bind("_deBayerV2"));
    // DeBayerV2 is not required here, so it can be null while loaded is true.
    a.loaded = a.EnumV2 && a.Open;
    return a;
  }();
  return api;
}

const BrinetApi& Brinet() {
  static const BrinetApi api = [] {
    BrinetApi a;
    void* lib = OpenBeside("libbrinet.so");
    if (!lib) return a;
#define CAPDECK_BIND(name) a.name = reinterpret_cast<decltype(a.name)>(dlsym(lib, #name));
    CAPDECK_BRINET(CAPDECK_BIND)
#undef CAPDECK_BIND
    a.loaded = a.Strelnet_Open && a.Strelnet_StartPushMode && a.Strelnet_OpenVideo;
    return a;
  }();
  return api;
}

}  // namespace capdeck
