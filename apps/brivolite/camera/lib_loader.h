// Binds the camera library and the network-camera library at run time, by file name from the application's
// own folder; neither is linked. Camera-library functions are found by the prefix the library reports
// (DllPrefix) followed by a fixed suffix, so any build of the library binds whatever its prefix.
//
// Every caller reaches the libraries through g_lib. A function marked required below is bound or start-up
// fails; every other pointer may be null and its callers test it before each call.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "brivo/pylvex_functions.h"
#include "lib_functions.h"
#include "strelnet_api.h"

class QLibrary;

class HVLibLoader {
 public:
  HVLibLoader();
  ~HVLibLoader();
  HVLibLoader(const HVLibLoader&) = delete;
  HVLibLoader& operator=(const HVLibLoader&) = delete;

  // Loads both libraries from the application's folder; false when a library does not load, the camera
  // library has no DllPrefix, or a required function is missing. Points g_lib at this loader first.
  bool initLoader();
  // The same from the given folder.
  bool initLoader(const QString& folder);

  // Camera library: cam.Open, cam.Close, ... (null when not bound).
  PylvexFunctions cam{};
  decltype(&DllputPrivateFlag) putPrivateFlag = nullptr;

  // Network-camera library: net.Strelnet_Enum, ...
  struct Net {
#define BRIVOLITE_NET_MEMBER(name) decltype(&::name) name = nullptr;
    BRIVOLITE_NET_FUNCTIONS(BRIVOLITE_NET_MEMBER, BRIVOLITE_NET_MEMBER)
#undef BRIVOLITE_NET_MEMBER
  } net;

  // The camera library's prefix ("Pylvex" for the shipped library); owned by the library.
  const char* prefix() const { return funPrefix; }
  // Why the last initLoader failed; empty after success.
  const QString& failure() const { return failureText; }
  // Required names that the libraries lacked at the last initLoader.
  const QStringList& missingRequired() const { return missing; }

  // Library file names in a folder, as this platform forms them.
  static QString cameraLibraryPath(const QString& folder);
  static QString netLibraryPath(const QString& folder);

 private:
  bool fail(const QString& why);

  // Deleting a QLibrary leaves its library loaded: both stay bound until the process ends.
  std::unique_ptr<QLibrary> camLib;
  std::unique_ptr<QLibrary> netLib;
  const char* funPrefix = nullptr;
  QString failureText;
  QStringList missing;
};

extern HVLibLoader* g_lib;
