// The libraries as the application loads and starts them: the shipped start of the image-processing library
// gives it the C heap, so the images it makes are the application's own blocks, and takes its two live frame sinks.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "image/dib.h"
#include "picproc/picproc.h"
#include "shell/libraries.h"

TEST(ImageProcessingLibrary, StartsWithTheApplicationsHeapAndItsFrameSinks) {
  ASSERT_EQ(ShippedMakerLibraries().IpexInit(), 0);
  EXPECT_NE(IpexSink(IPEX_SINK_STITCH), nullptr);
  EXPECT_NE(IpexSink(IPEX_SINK_EDF), nullptr);
  EXPECT_NE(IpexSink(IPEX_SINK_STITCH), IpexSink(IPEX_SINK_EDF));
  EXPECT_EQ(IpexSink(2), nullptr);
  // Two exposures merged: the result is a block the application frees as its own.
  PackedDib dark = PackedDib::Create(32, 24, 24), bright = PackedDib::Create(32, 24, 24);
  std::memset(dark.bits(), 40, dark.stride() * 24u);
  std::memset(bright.bits(), 200, bright.stride() * 24u);
  const void* both[] = {dark.get(), bright.get()};
  PackedDib merged = PackedDib::Adopt(ipex_hdr(both, 2));
  ASSERT_TRUE(merged) << ipex_last_error();
  EXPECT_TRUE(DibIsValid(merged.get(), merged.size()));
  EXPECT_EQ(merged.width(), 32);
  EXPECT_EQ(merged.bitCount(), 24);
}

// The two libraries load from the program's folder; a failure names the one file tried with the system's reason.
TEST(ShippedLibraries, LoadFromTheFolderOrNameTheFileTried) {
  CameraLibrary camera;
  NetLibrary net;
  ASSERT_TRUE(camera.Load(GLIMORA_TESTLIBS)) << qPrintable(camera.failure);
  ASSERT_TRUE(net.Load(GLIMORA_TESTLIBS)) << qPrintable(net.failure);
  QTemporaryDir dir;
  CameraLibrary noCamera;
  EXPECT_FALSE(noCamera.Load(dir.path()));
  EXPECT_EQ(noCamera.failure, "cannot load " + dir.filePath("libbrivo.so") + ": no such file");
  QFile broken(dir.filePath("libbrinet.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  broken.close();
  NetLibrary notALibrary;
  EXPECT_FALSE(notALibrary.Load(dir.path()));
  EXPECT_TRUE(notALibrary.failure.startsWith("cannot load " + dir.filePath("libbrinet.so") + ": "))
      << qPrintable(notALibrary.failure);
  EXPECT_EQ(notALibrary.failure.count(dir.path()), 1) << qPrintable(notALibrary.failure);
}
