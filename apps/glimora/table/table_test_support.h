// What the table's tests share: a clean process configuration, the program's data folder emptied, and the
// golden files.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>

#include "table/config.h"
#include "table/defaults.h"
#include "table/files.h"
#include "table/layout.h"
#include "table/units.h"

namespace table::testing {

inline std::string Golden(const char* name) {
  QFile f(QString(TABLE_TESTDATA) + "/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  const QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

inline std::string DataPath(const char* ext) { return TableFilePath(ext).value_or(""); }
inline bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

// Every test starts with no files, an empty configuration, the built-in units and defaults, and no key.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTableFileNames(u"BrivoTest", u"glimora");
    const auto folder = TableFilePath("");
    ASSERT_TRUE(folder);
    QDir dir(QFileInfo(QString::fromStdString(*folder)).path());
    for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
    ProfileStore::Instance().Clear();
    Config() = TableConfiguration{};
    Statistics() = StatisticsSwitches{};
    ResetUnits(Units());
    DefaultsState& d = Defaults();
    if (d.key) RegCloseKey(d.key);
    d = DefaultsState{};
    ResetShapeDefaults();
  }
};

}  // namespace table::testing
