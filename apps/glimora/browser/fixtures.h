// Image files for the browser's tests, walks and benchmark: a picture with a gradient, a disc and a label,
// written in any format the image-file library writes.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <string>

#include "image/dib_convert.h"
#include "image/imagefile.h"

namespace browse_fixtures {

inline QImage Picture(int w, int h, QColor field, const QString& label = {}) {
  QImage img(w, h, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, field.lighter(160));
  g.setColorAt(1, field.darker(220));
  p.fillRect(img.rect(), g);
  p.setPen(QPen(Qt::white, std::max(1, w / 100)));
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawEllipse(QPoint(w * 2 / 3, h / 2), w / 5, h / 4);
  if (!label.isEmpty()) {
    QFont f = p.font();
    f.setPixelSize(std::max(8, h / 5));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(w / 20, h / 20, w, h / 2), Qt::AlignLeft | Qt::AlignTop, label);
  }
  return img;
}

// Writes the picture by the path's extension (a 64-bit QImage gives a 16-bit file, a grey one a grey file).
inline bool Save(const std::string& path, const QImage& img) {
  PackedDib d = QImageToDib(img);
  return d && SaveImageFile(Utf8ToW(path), d.get(), nullptr, nullptr, 0);
}

}  // namespace browse_fixtures
