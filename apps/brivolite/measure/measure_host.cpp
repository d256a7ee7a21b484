#include "measure_host.h"

#include <QMessageBox>

#include "vocabulary.h"

namespace {
MeasureHost* g_host = nullptr;
MeasureHost& plainHost() {
  static MeasureHost host;
  return host;
}
}  // namespace

MeasureHost::MeasureHost() : defaults(builtInShapeDefaults()) {}

bool MeasureHost::askText(QString& /*text*/) { return false; }

bool MeasureHost::editShapeItem(tagShapeItem& /*row*/) { return false; }

int MeasureHost::message(const QString& text, int buttons) {
  // The message box's codes: 1024 OK, 4194304 Cancel, as Qt numbers them.
  return QMessageBox::question(dialogParent(), QString(), text, QMessageBox::StandardButtons(buttons));
}

tagShapeProperty MeasureHost::defaultProperty(int type) const {
  if (type >= 0 && type < defaults.size()) return defaults[type];
  const QList<tagShapeProperty> builtIn = builtInShapeDefaults();
  return type >= 0 && type < builtIn.size() ? builtIn[type] : tagShapeProperty{0, 0, QColor(Qt::red)};
}

MeasureHost& measureHost() { return g_host ? *g_host : plainHost(); }

void setMeasureHost(MeasureHost* host) { g_host = host; }

QString mtr(const char* key) { return measureHost().text(QString::fromLatin1(key)); }

QList<tagShapeProperty> builtInShapeDefaults() {
  QList<tagShapeProperty> l;
  for (int t = 0; t < kShapeTypeCount; ++t) {
    QColor c = getDefColor(t);
    // The cross lines have no colour of their own in the type table.
    if (!c.isValid()) c = QColor("cyan");
    l.append({0, 0, c});
  }
  return l;
}

double currentPixelRatio() {
  const double res = measureHost().resolution();
  return res > 0 ? px2UnitRatio(res, measureHost().unit()) : 1.0;
}

int currentUnit() { return measureHost().resolution() > 0 ? measureHost().unit() : 0; }

QString measureSingleByte(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const ushort u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E)
      c = QChar(static_cast<ushort>(u - 0xFEE0));
    else if (u == 0x3000)
      c = QChar(' ');
  }
  return out;
}
