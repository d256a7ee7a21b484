/*
 * Binding is one pass in a fixed order: initLoader clears the previous result, loads the camera
 * library, asks it for its prefix, binds its functions, then loads and binds the network library.
 * A library that does not load or a missing prefix ends the pass at once, while absent required
 * functions are collected and reported together. Pointers bound before a failure stay set, so a
 * non-null pointer is no proof of success.
 */
#include "lib_loader.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstring>

#include "identity.h"
#include "libload/libload.h"

HVLibLoader* g_lib = nullptr;

namespace {

template <typename Fn>
void bindInto(QLibrary& lib, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(lib.resolve(name));
}

// PylvexBindFunctions gets this as its lookup callback, with camLib as the untyped context, so lib
// must point to a QLibrary. The address is copied bytewise because C++ does not guarantee a cast
// from function to object pointer.
void* resolveIn(void* lib, const char* name) {
  const QFunctionPointer fn = static_cast<QLibrary*>(lib)->resolve(name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof fn);
  std::memcpy(&address, &fn, sizeof fn);
  return address;
}

}  // namespace

QString HVLibLoader::cameraLibraryPath(const QString& folder) {
#ifdef _WIN32
  return folder + "/" + get__LIB_PYLVEX() + ".dll";
#else
  return folder + "/lib" + get__LIB_PYLVEX() + ".so";
#endif
}

QString HVLibLoader::netLibraryPath(const QString& folder) {
#ifdef _WIN32
  return folder + "/" + get__LIB_STRELNET() + ".dll";
#else
  return folder + "/lib" + get__LIB_STRELNET() + ".so";
#endif
}

HVLibLoader::HVLibLoader() = default;
HVLibLoader::~HVLibLoader() {
  // A later loader may have taken over g_lib; destroying the earlier one must not clear it.
  if (g_lib == this) g_lib = nullptr;
}

bool HVLibLoader::initLoader() { return initLoader(QCoreApplication::applicationDirPath()); }

bool HVLibLoader::fail(const QString& why) {
  failureText = why;
  return false;
}

bool HVLibLoader::initLoader(const QString& folder) {
  g_lib = this;
  failureText.clear();
  missing.clear();

  QString why;
  camLib = std::make_unique<QLibrary>();
  if (!libload::LoadFile(*camLib, cameraLibraryPath(folder), &why)) return fail(why);
  auto dllPrefix = reinterpret_cast<const char* (*)()>(camLib->resolve("DllPrefix"));
  if (!dllPrefix) return fail("the camera library has no DllPrefix");
  funPrefix = dllPrefix();
  if (!funPrefix) return fail("DllPrefix returned no prefix");

  PylvexBindFunctions(&cam, funPrefix, &resolveIn, camLib.get());
  bindInto(*camLib, "DllputPrivateFlag", putPrivateFlag);

  netLib = std::make_unique<QLibrary>();
  if (!libload::LoadFile(*netLib, netLibraryPath(folder), &why)) return fail(why);
// Required and optional names bind alike; an absent one resolves to null and is judged below.
#define BRIVOLITE_BIND_NET(name) bindInto(*netLib, #name, net.name);
  BRIVOLITE_NET_FUNCTIONS(BRIVOLITE_BIND_NET, BRIVOLITE_BIND_NET)
#undef BRIVOLITE_BIND_NET

#define BRIVOLITE_NEED_CAM(name) \
  if (!cam.name) missing << QString(funPrefix) + "_" #name;
#define BRIVOLITE_NEED_NET(name) \
  if (!net.name) missing << #name;
#define BRIVOLITE_SKIP(name)
  BRIVOLITE_REQUIRED_CAMERA_FUNCTIONS(BRIVOLITE_NEED_CAM)
  BRIVOLITE_NET_FUNCTIONS(BRIVOLITE_NEED_NET, BRIVOLITE_SKIP)
#undef BRIVOLITE_NEED_CAM
#undef BRIVOLITE_NEED_NET
#undef BRIVOLITE_SKIP
  if (!missing.isEmpty()) return fail("required functions missing: " + missing.join(", "));
  return true;
}
