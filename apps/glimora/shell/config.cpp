/*
 * Reads the configuration file into memory, passes its bytes through the optional decipher step
 * and walks the XML elements under the root.
 */
#include "shell/config.h"

#include <QFile>
#include <QXmlStreamReader>

AppConfiguration ParseConfiguration(std::string_view xml) {
  AppConfiguration c;
  QXmlStreamReader r(QByteArray::fromRawData(xml.data(), static_cast<int>(xml.size())));
  if (!r.readNextStartElement()) return c;
  bool any = false;
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("oem")) {
      const auto a = r.attributes();
      const QString company = a.value("company").toString().trimmed();
      const QString app = a.value("app").toString().trimmed();
      if (!company.isEmpty()) c.company = QtToW(company);
      if (!app.isEmpty()) c.app = QtToW(app);
      any = true;
      // Moves past the element's end, so that the next readNextStartElement finds its sibling
      // instead of ending the loop.
      r.skipCurrentElement();
    } else if (r.name() == QLatin1String("edition")) {
      c.astronomy = r.attributes().value("astronomy").toString().trimmed() == "1";
      any = true;
      r.skipCurrentElement();
    } else {
      r.skipCurrentElement();
    }
  }
  // A syntax error discards what was already read, so a file cut off after a good oem element
  // still gives the defaults.
  if (r.hasError()) return AppConfiguration{};
  c.fromFile = any;
  return c;
}

AppConfiguration ReadConfiguration(const std::string& path, const ConfigDecipher& decipher) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return {};
  const QByteArray b = f.readAll();
  std::string bytes(b.constData(), static_cast<size_t>(b.size()));
  if (decipher) {
    auto plain = decipher(bytes);
    if (!plain) return {};
    bytes = std::move(*plain);
  }
  return ParseConfiguration(bytes);
}
