// Captured images written: RAW as FITS in the astronomy edition with the record's keywords, other types with
// the record through the image-file library.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "capture/capture_save.h"
#include "image/imagefile.h"

TEST(CaptureSave, RawAsFitsWithItsKeywordsAndOtherTypesWithTheRecord) {
  QTemporaryDir dir;
  CaptureInfo info;
  info.exposureNumerator = 0;  // the exposure item is off
  info.exposureDenominator = 1000000;
  info.gain = 250;
  info.model = "Mdl08";
  info.frameNumber = 17;
  SaveJob job;
  job.format = 1;
  job.info = info;
  job.image = PackedDib::Create(64, 48, 16);
  job.image.header()->biCompression = 'G' | 'B' << 8 | 'R' << 16 | 'G' << 24;
  job.path = QtToW(dir.filePath("raw.fit"));
  ASSERT_TRUE(SaveCapturedImage(job, true, true));
  FitsKeywords k;
  ASSERT_TRUE(ReadFitsKeywords(job.path, k));
  EXPECT_EQ(k.exposureSeconds, 0);
  EXPECT_EQ(k.gain, 250);
  EXPECT_EQ(k.model, "Mdl08");
  EXPECT_EQ(k.frameNumber, 17u);
  // A 24-bit capture to a FITS path in the astronomy edition is FITS too; with an exposure it is kept.
  job.format = 0;
  job.info.exposureNumerator = 2500;
  job.image = PackedDib::Create(64, 48, 24);
  job.path = QtToW(dir.filePath("colour.fits"));
  ASSERT_TRUE(SaveCapturedImage(job, true, false));
  ASSERT_TRUE(ReadFitsKeywords(job.path, k));
  EXPECT_DOUBLE_EQ(k.exposureSeconds, 0.0025);
  // The standard edition writes through the image-file library, the record in the file.
  job.path = QtToW(dir.filePath("colour.tif"));
  ASSERT_TRUE(SaveCapturedImage(job, false, false));
  ImageFile back;
  ASSERT_TRUE(OpenImageFile(job.path, back));
  EXPECT_EQ(back.info.model, "Mdl08");
  // A path that cannot be written fails.
  job.path = QtToW(dir.filePath("missing/colour.tif"));
  EXPECT_FALSE(SaveCapturedImage(job, false, false));
}
