// The outside libraries the application loads or starts.
//
// The camera library and the network-camera library are loaded by file name from the program's folder. Of
// the camera library only its prefix, the demosaic and UART functions and the name functions are bound (by
// prefix); the network-camera library's functions by name. A library or function that is missing leaves its
// pointers empty: the program works without cameras then.
//
// The maker's libraries (translation, image files, capture, image processing) are started through one
// table, so that tests can put recording fakes in their place.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "brinet/strelnet.h"
#include "brivo/pylvex.h"
#include "picproc/picproc.h"
#include "platform/message.h"

class QLibrary;

struct CameraLibrary {
  bool Load(const QString& folder);
  bool loaded = false;
  QString failure;
  const char* prefix = nullptr;  // owned by the library
  decltype(&DllVersion) version = nullptr;
  decltype(&DllCompany) company = nullptr;
  decltype(&DllCamName) camName = nullptr;
  decltype(&DllAppName) appName = nullptr;
  decltype(&Pylvex_deBayerV2) deBayerV2 = nullptr;
  decltype(&Pylvex_deBayer) deBayer = nullptr;
  decltype(&Pylvex_write_UART) writeUart = nullptr;
  decltype(&Pylvex_read_UART) readUart = nullptr;
  static QString FileIn(const QString& folder);

 private:
  std::shared_ptr<QLibrary> lib_;
};

#define GLIMORA_NET_FUNCTIONS(X)                                                                              \
  X(Strelnet_Init) X(Strelnet_Fini) X(Strelnet_Enum) X(Strelnet_Open) X(Strelnet_Close) X(Strelnet_get_Device) \
  X(Strelnet_StartPushMode) X(Strelnet_StartPullModeWithCallback) X(Strelnet_Stop) X(Strelnet_Step)          \
  X(Strelnet_get_Pos) X(Strelnet_put_Pos) X(Strelnet_get_Duration) X(Strelnet_get_Size) X(Strelnet_get_CapSize) \
  X(Strelnet_PullImage) X(Strelnet_get_Para) X(Strelnet_put_Para) X(Strelnet_get_Chrome) X(Strelnet_get_Codec) \
  X(Strelnet_Capture) X(Strelnet_Dfc) X(Strelnet_PriFlag) X(Strelnet_Record) X(Strelnet_OpenVideo)           \
  X(Strelnet_WriteVideo) X(Strelnet_CloseVideo) X(MJPGDecoderOpen) X(MJPGDecoderDecode) X(MJPGDecoderClose)

struct NetLibrary {
  bool Load(const QString& folder);
  bool loaded = false;
  QString failure;
#define GLIMORA_NET_MEMBER(name) decltype(&::name) name = nullptr;
  GLIMORA_NET_FUNCTIONS(GLIMORA_NET_MEMBER)
#undef GLIMORA_NET_MEMBER
  static QString FileIn(const QString& folder);

 private:
  std::shared_ptr<QLibrary> lib_;
};

// The capture library's frame callback, handed to it at start-up.
using CaptureFrameFn = void (*)(void* context, const void* pixels, int width, int height, int bits);

class MakerLibraries {
 public:
  virtual ~MakerLibraries() = default;
  // Translation: English and the language from the folder; 0 when English was read.
  virtual int I18nLoad(const std::string& folder, const std::string& language);
  // The updater's initialisation (downloads and updates do nothing here).
  virtual void UpdaterInit() {}
  // Image processing: the allocator (the C heap, whose blocks the application frees) and the table of the
  // two live frame sinks (IpexSinks).
  virtual int IpexInit();
  // Capture: the frame callback; then the messages it posts to views, registered with the main frame.
  virtual int CapdeckInit(CaptureFrameFn, void*) { return 0; }
  virtual void CapdeckRegisterMessages(HWND, const std::vector<UINT>&) {}
  virtual void CapdeckFini() {}
  virtual void IpexFini() {}
};

MakerLibraries& ShippedMakerLibraries();

// The image-processing library's frame sinks as IpexInit received them (null before): index IPEX_SINK_STITCH
// or IPEX_SINK_EDF. The live views hand each camera frame of their run to theirs.
IpexFrameSink IpexSink(int index);
