// Units, names, column lists, row equality and the CSV form of the table.
#include <gtest/gtest.h>

#include <QSet>

#include "test_support.h"
#include "vocabulary.h"

namespace {

// A host whose language map knows a few keys; the others show as their key.
class TextHost : public TestHost {
 public:
  // The fallback shows in the CSV header below: it starts with Typ and Name, then goes on with the
  // bare key ids_text.
  QString text(const QString& key) const override {
    if (key == "ids_abbrum") return QString::fromUtf8("\u00b5m");
    if (key == "ids_type") return "Typ";
    if (key == "ids_name") return "Name";
    return key;
  }
};

// A row with both kinds of empty cell: the centre (0,0) and the measures of -1 print as nothing,
// while the length 0 is a real value and prints as 0.00.
tagShapeItem row() {
  tagShapeItem r;
  r.type = eArbLine;
  r.name = "L1";
  r.visible = true;
  r.center = {0, 0};
  r.start = {1, 2};
  r.end = {12, 3.5};
  r.length = 0;
  r.angle = r.diameter = r.perimeter = r.area = r.distance = r.width = -1;
  return r;
}

}  // namespace

TEST(Vocabulary, UnitRatiosAndNames) {
  TextHost host;
  // 1e6 pixels per metre is one pixel per µm, so a pixel is 0.001 mm, 1000 nm or 1/25400 inch.
  // Pixels and the unknown unit 9 leave values unscaled.
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, eUnitUm), 1);
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, eUnitMm), 0.001);
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, eUnitNm), 1000);
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, eUnitInch), 1.0 / 25400);
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, eUnitPx), 1);
  EXPECT_DOUBLE_EQ(px2UnitRatio(1e6, 9), 1);
  EXPECT_EQ(getUnitStr(7), "px");
  EXPECT_EQ(getUnitStr(eUnitUm), QString::fromUtf8("\u00b5m"));
  EXPECT_TRUE(typeToString(eCalibration).isNull());
  EXPECT_EQ(typeToStringFull(eCalibration), "ids_calibrate");
  EXPECT_EQ(typeToShortString(eCalibration), "");
  EXPECT_EQ(typeToShortString(eTwoCircles), "Tc");
  EXPECT_EQ(getDefColor(eCalibration), QColor(Qt::red));
  EXPECT_FALSE(getDefColor(eCrossHLine).isValid());
  // The defaults list has an entry for every type, the cross lines included.
  EXPECT_EQ(builtInShapeDefaults().size(), kShapeTypeCount);
  EXPECT_TRUE(host.defaultProperty(eCrossVLine).color.isValid());
}

TEST(Vocabulary, ColumnListsAndEditorKinds) {
  TextHost host;
  EXPECT_EQ(getMeasureList(false).size(), 12);
  const QStringList english = getInfoList(false);
  ASSERT_EQ(english.size(), 19);
  EXPECT_EQ(english.first(), "Visible");
  EXPECT_EQ(english.last(), "LineStyle");
  EXPECT_EQ(QSet<QString>(english.begin(), english.end()).size(), 19);  // distinct settings keys
  EXPECT_EQ(getExportHeader(true).size(), 14);
  EXPECT_EQ(itemType("ids_sheet7"), eItemPoint);
  // The kind is found by the shown title, here the host's translation.
  EXPECT_EQ(itemType("Typ"), eItemLine);
  EXPECT_EQ(itemType("ids_text"), eItemMultiLine);
  EXPECT_EQ(itemType("ids_width"), eItemNumber);
}

TEST(Vocabulary, FieldTexts) {
  EXPECT_EQ(point2String({0, 0}), "");
  // Negative zero compares equal to zero, so this point counts as unset too.
  EXPECT_EQ(point2String({-0.0, 0}), "");
  EXPECT_EQ(point2String({12, 3.5}), "(12.00,3.50)");
  EXPECT_EQ(double2String(-1), "");
  EXPECT_EQ(double2String(0), "0.00");
  // A null string must come back as an empty one that is not null.
  EXPECT_TRUE(!string2String(QString()).isNull());
}

TEST(Vocabulary, RowEquality) {
  tagShapeItem a = row(), b = row();
  // The index is no part of equality; rows are compared by content.
  b.index = 9;
  EXPECT_TRUE(a == b);
  // The start moves by 1e-13 and then by about 1e-11 in all, so the tolerance for points lies
  // between the two. For the length it lies between 5e-7 and 2.5e-6.
  b.start.rx() += 1e-13;
  EXPECT_TRUE(a == b);
  b.start.rx() += 1e-11;
  EXPECT_FALSE(a == b);
  // Start afresh, or the moved point would decide the length checks.
  b = row();
  b.length += 5e-7;
  EXPECT_TRUE(a == b);
  b.length += 2e-6;
  EXPECT_FALSE(a == b);
}

TEST(Vocabulary, CsvQuotesNeutralisesAndKeepsUtf8) {
  TextHost host;
  tagShapeItem r = row();
  // Thirteen fields: the text and the centre are empty, and the points are quoted because of their
  // commas.
  EXPECT_EQ(formatShapeItem(r), "ids_line,L1,,,\"(1.00,2.00)\",\"(12.00,3.50)\",,,,0.00,,,");
  EXPECT_EQ(formatShapeItem(r).count(',') - 2, 12);  // two quoted points hold a comma each

  struct Case {
    QString name, field;
  };
  // A comma, quote or line break puts the field in quotes and doubles the quotes inside. A leading
  // =, +, - or @ gets an apostrophe, so a spreadsheet takes it as text. In "=1,2" both apply, with
  // the apostrophe inside the quotes.
  const QList<Case> cases = {
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=1,2", "\"'=1,2\""},
      {QString::fromUtf8("Zelle \u00b5"), QString::fromUtf8("Zelle \u00b5")},
  };
  for (const Case& c : cases) EXPECT_EQ(csvField(c.name), c.field) << c.name.toStdString();

  tagShapeItem hidden = row();
  hidden.visible = false;
  tagShapeItem micro = row();
  micro.name = QString::fromUtf8("\u00b5-Linie");
  // Neither name holds a line break, so splitting at '\n' gives whole rows.
  const QByteArray csv = exportCsv({micro, hidden});
  const QList<QByteArray> lines = csv.split('\n');
  ASSERT_EQ(lines.size(), 3);  // header, one visible row, the empty rest after the last line end
  EXPECT_TRUE(lines[0].startsWith("Typ,Name,ids_text,"));
  EXPECT_EQ(lines[0].count(','), 12);
  EXPECT_TRUE(lines[0].endsWith('\r'));
  EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("ids_line,\u00b5-Linie,").toUtf8()));
  // With every row hidden the header still comes, with its own line end.
  EXPECT_TRUE(exportCsv({hidden}).endsWith("\r\n"));
  EXPECT_EQ(exportCsv({hidden}).count('\n'), 1);
}
