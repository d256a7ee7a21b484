/*
 * Loads the camera and network-camera libraries from a folder, fills tables of function pointers
 * from them, and starts the translation and image-processing libraries. Each Load opens its file
 * first and then resolves the symbols one by one. Apart from the camera library's prefix, a symbol
 * that is absent leaves its own pointer null without failing the load, so a pointer needs its own
 * null test even when loaded is true.
 */
#include "shell/libraries.h"

#include <QLibrary>

#include <cstdio>
#include <cstdlib>

#include "i18n/i18n.h"
#include "libload/libload.h"

QString CameraLibrary::FileIn(const QString& folder) { return folder + "/libbrivo.so"; }
QString NetLibrary::FileIn(const QString& folder) { return folder + "/libbrinet.so"; }

namespace {
template <typename Fn>
void bindSymbol(QLibrary& lib, const std::string& name, Fn& slot) {
  slot = reinterpret_cast<Fn>(lib.resolve(name.c_str()));
}
}  // namespace

bool CameraLibrary::Load(const QString& folder) {
  lib_ = std::make_shared<QLibrary>();
  if (!libload::LoadFile(*lib_, FileIn(folder), &failure)) return false;
  // The prefix is part of the symbol names below, so it has to be read first: a prefix "Abc" makes
  // the later lookups "Abc_deBayerV2" and "Abc_write_UART".
  auto dllPrefix = reinterpret_cast<const char* (*)()>(lib_->resolve("DllPrefix"));
  prefix = dllPrefix ? dllPrefix() : nullptr;
  if (!prefix) {
    failure = "the camera library gives no prefix";
    return false;
  }
  const std::string p = prefix;
  bindSymbol(*lib_, "DllVersion", version);
  bindSymbol(*lib_, "DllCompany", company);
  bindSymbol(*lib_, "DllCamName", camName);
  bindSymbol(*lib_, "DllAppName", appName);
  bindSymbol(*lib_, p + "_deBayerV2", deBayerV2);
  bindSymbol(*lib_, p + "_deBayer", deBayer);
  bindSymbol(*lib_, p + "_write_UART", writeUart);
  bindSymbol(*lib_, p + "_read_UART", readUart);
  loaded = true;
  return true;
}

bool NetLibrary::Load(const QString& folder) {
  lib_ = std::make_shared<QLibrary>();
  if (!libload::LoadFile(*lib_, FileIn(folder), &failure)) return false;
// One list yields both the symbol's text and the member's name, so the two cannot drift apart.
#define GLIMORA_NET_BIND(name) bindSymbol(*lib_, #name, name);
  GLIMORA_NET_FUNCTIONS(GLIMORA_NET_BIND)
#undef GLIMORA_NET_BIND
  loaded = true;
  return true;
}

int MakerLibraries::I18nLoad(const std::string& folder, const std::string& language) {
  return i18n_load(folder.c_str(), language.c_str());
}

namespace {
IpexFrameSink g_ipexSinks[IPEX_SINK_COUNT] = {};
}  // namespace

int MakerLibraries::IpexInit() {
  static const IpexAllocator heap{&std::malloc, &std::free};
  return ipex_init(&heap, g_ipexSinks);
}

IpexFrameSink IpexSink(int index) { return index >= 0 && index < IPEX_SINK_COUNT ? g_ipexSinks[index] : nullptr; }

MakerLibraries& ShippedMakerLibraries() {
  static MakerLibraries libs;
  return libs;
}
