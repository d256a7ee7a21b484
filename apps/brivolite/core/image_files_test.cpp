#include "image_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fitsio.h>

#include "fits.h"
#include "map_loader.h"

namespace {

// Every way a file can fail to open gives a reason; the program's FITS files open, and a bottom-up FITS file
// (the convention of other programs) is turned upright.
TEST(ImageFiles, UnreadableFilesSayWhyAndFitsFilesOpenUpright) {
  MapLoader ml;
  ml.insert("ids_filemissing", "missing", false);
  ml.insert("ids_fitsreadfail", "not our FITS", false);
  QTemporaryDir dir;
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  for (int x = 0; x < 8; ++x) picture.setPixelColor(x, 0, Qt::red);  // the top row
  ASSERT_TRUE(picture.save(dir.filePath("whole.png")));
  QFile whole(dir.filePath("whole.png"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const auto write = [&dir](const char* name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
  };
  ASSERT_TRUE(write("cut.png", bytes.left(bytes.size() / 2)));
  ASSERT_TRUE(write("notes.jpg", "not an image at all"));
  ASSERT_TRUE(write("bad.fits", "SIMPLE  =                    T"));
  struct Case {
    const char* name;
    QString why;  // empty: any reason
  } failing[] = {{"gone.png", "missing"}, {"cut.png", {}}, {"notes.jpg", {}}, {"bad.fits", "not our FITS"}};
  for (const Case& c : failing) {
    QString why;
    EXPECT_TRUE(readImageFile(dir.filePath(c.name), &why).isNull()) << c.name;
    EXPECT_FALSE(why.isEmpty()) << c.name;
    if (!c.why.isEmpty()) {
      EXPECT_EQ(why.toStdString(), c.why.toStdString()) << c.name;
    }
  }

  // The program's own FITS file: rows top-down.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  QByteArray packed;
  for (int y = 0; y < rgb.height(); ++y) packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), 8 * 3);
  const QString ours = dir.filePath("ours.fits");
  ASSERT_TRUE(CFits::io().write(ours.toUtf8().constData(), 8, 6, packed.constData(), 3, 8));
  QString why;
  const QImage opened = readImageFile(ours, &why);
  ASSERT_FALSE(opened.isNull()) << why.toStdString();
  EXPECT_EQ(opened.convertToFormat(QImage::Format_RGB888), rgb);

  // The same rows marked bottom-up: the first row written is the bottom one.
  const QString theirs = dir.filePath("theirs.fits");
  ASSERT_TRUE(CFits::io().write(theirs.toUtf8().constData(), 8, 6, packed.constData(), 3, 8));
  int status = 0;
  fitsfile* f = nullptr;
  ffopen(&f, theirs.toUtf8().constData(), READWRITE, &status);
  char bottomUp[] = "BOTTOM-UP";
  ffukys(f, "ROWORDER", bottomUp, nullptr, &status);
  ffclos(f, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readImageFile(theirs, &why).convertToFormat(QImage::Format_RGB888), rgb.mirrored(false, true));
}

}  // namespace
