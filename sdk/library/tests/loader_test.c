/* Loads the camera library by file name as the applications do: asks
 * DllPrefix for the prefix and binds every export by prefix and suffix, and
 * binds the list of prefixed functions the programs share (pylvex_functions.h),
 * which must name every prefixed export. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "brivo/pylvex_functions.h"

static int failures = 0;

static void* Resolve(void* lib, const char* name) { return dlsym(lib, name); }

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LIBRARY EXPORT-LIST\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  typedef const char* (*StrFn)(void);
  StrFn prefixFn;
  *(void**)(&prefixFn) = dlsym(lib, "DllPrefix");
  check(prefixFn != NULL, "DllPrefix resolves");
  if (!prefixFn) return 1;
  const char* prefix = prefixFn();
  check(strcmp(prefix, "Pylvex") == 0, "prefix is Pylvex");

  FILE* list = fopen(argv[2], "r");
  if (!list) return 1;
  char name[128];
  int bound = 0, prefixed = 0;
  while (fscanf(list, "%127s", name) == 1) {
    char symbol[160];
    /* Names of the prefixed family are formed as prefix + "_" + suffix. */
    if (strncmp(name, "Pylvex_", 7) == 0) {
      snprintf(symbol, sizeof symbol, "%s_%s", prefix, name + 7);
      ++prefixed;
    } else
      snprintf(symbol, sizeof symbol, "%s", name);
    void* fn = dlsym(lib, symbol);
    if (!fn) fprintf(stderr, "unresolved: %s\n", symbol);
    check(fn != NULL, "export resolves");
    ++bound;
  }
  fclose(list);
  check(bound == 180, "180 exports bound");

  /* Every entry of the shared list binds, and the list is as long as the
   * prefixed part of the export list: the two name the same functions. */
  PylvexFunctions fns;
  const unsigned listed = (unsigned)(sizeof fns / sizeof fns.Open);
  const unsigned fromList = PylvexBindFunctions(&fns, prefix, Resolve, lib);
  if (fromList != listed || listed != (unsigned)prefixed)
    fprintf(stderr, "shared list: %u entries, %u bound, %d prefixed exports\n", listed, fromList, prefixed);
  check(fromList == listed, "every function of the shared list binds");
  check(listed == (unsigned)prefixed, "the shared list names every prefixed export");

  struct {
    const char* symbol;
    const char* expected;
  } identity[] = {
      {"DllVersion", "49.19147.20210629"},
      {"Pylvex_Version", "49.19147.20210629"},
      {"DllPrefix", "Pylvex"},
      {"DllCompany", "Corvell"},
      {"DllMmgrName", "Brivo"},
      {"DllCamName", "Brivo"},
  };
  for (size_t i = 0; i < sizeof identity / sizeof identity[0]; ++i) {
    StrFn fn;
    *(void**)(&fn) = dlsym(lib, identity[i].symbol);
    check(fn && strcmp(fn(), identity[i].expected) == 0, identity[i].symbol);
  }
  dlclose(lib);
  printf("%d exports bound, %d failures\n", bound, failures);
  return failures == 0 ? 0 : 1;
}
