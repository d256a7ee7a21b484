// The pieces that need no data source: server kinds, identifiers, connection strings, the stored password,
// the schema's statements for every server (SQL Server, Oracle and DB2 have no server here), the column model,
// dates, the find's WHERE clause with its parameters, and the display formats.
#include <gtest/gtest.h>

#include <i18n/i18n.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "database/blob.h"
#include "database/columns.h"
#include "database/db.h"
#include "database/find.h"
#include "database/kinds.h"
#include "database/odbc.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/testing_fixture.h"
#include "database/testing_status.h"
#include "platform/winapp.h"

namespace {

// The server kind is worked out from the driver's name alone. MariaDB shares the MySQL kind, and a
// name that matches no known server, such as "Text driver", falls back to DbKindOther.
TEST(DbKinds, DriverNamesSelectTheirServerAndTheListKeepsOnlyUnicodeDrivers) {
  struct {
    const char16_t* driver;
    DbKind kind;
  } cases[] = {{u"ODBC Driver 18 for SQL Server", DbKindSqlServer}, {u"MySQL ODBC 8.0 Unicode Driver", DbKindMySql},
               {u"MariaDB Unicode", DbKindMySql},                   {u"PostgreSQL Unicode", DbKindPostgreSql},
               {u"Oracle in OraClient19", DbKindOracle},            {u"IBM DB2 ODBC DRIVER", DbKindDb2},
               {u"SQLite3", DbKindSqlite},                          {u"Text driver", DbKindOther}};
  for (const auto& c : cases) EXPECT_EQ(DbKindFromDriver(c.driver), c.kind) << WToUtf8(c.driver);
  // Of eight names three remain, in the order given: the plain "SQL Server", the three ANSI names
  // (in either case) and the text driver are dropped.
  EXPECT_EQ(FilterDriverNames({u"SQL Server", u"MySQL ODBC 8.0 ANSI Driver", u"mysql ansi", u"ODBC Driver 17 for SQL Server",
                               u"Text driver", u"PostgreSQL ANSI", u"PostgreSQL Unicode", u"SQLite3"}),
            (std::vector<WString>{u"ODBC Driver 17 for SQL Server", u"PostgreSQL Unicode", u"SQLite3"}));
  // Without a preferred name the choice falls on the SQLite entry, here index 1; a preferred name
  // that is in the list wins over it. An empty list gives -1, so a caller must check before
  // indexing.
  EXPECT_EQ(DefaultDriverIndex({u"PostgreSQL Unicode", u"SQLite3"}, u""), 1);
  EXPECT_EQ(DefaultDriverIndex({u"PostgreSQL Unicode", u"SQLite3"}, u"PostgreSQL Unicode"), 0);
  EXPECT_EQ(DefaultDriverIndex({}, u""), -1);
}

TEST(DbKinds, TheDriverListOfThisMachineShowsTheRegisteredDrivers) {
  std::vector<WString> drivers;
  ASSERT_TRUE(DbOk(ListOdbcDrivers(drivers)));
  // Needs a machine on which the SQLite ODBC driver is registered; elsewhere this fails although
  // the code is unchanged.
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), WString(kSqliteDriver)), drivers.end());
}

TEST(DbKinds, OnlyDriversWhoseLibraryLoadsAreOffered) {
  // Registered as Debian registers them, by bare file name (found in the driver manager's folder), or by path;
  // one for a package that is not installed.
  struct Case {
    const char* library;
    bool loads;
  } cases[] = {{"libsqlite3odbc.so", true},         {"libsqliteodbc-not-installed.so", false},
               {"/nowhere/psqlodbcw.so", false},    {"", true}};
  // An entry with an empty library name is expected to count as loadable, so a driver that names
  // no library stays on offer. The first case needs the SQLite driver's library to be installed.
  for (const Case& c : cases) EXPECT_EQ(OdbcDriverLoads({u"driver", c.library}), c.loads) << c.library;
}

TEST(DbKinds, IdentifiersAreCheckedAndQuotedWithTheServersQuote) {
  // One name per rule: empty, leading digit, space, underscore, letters outside ASCII, quote
  // character. IsUsableIdentifier must refuse them as well, so it can stand in for the plain
  // check.
  for (const char16_t* bad : {u"", u"1abc", u"a b", u"a_b", u"Gr\u00f6\u00dfe", u"a\"b"}) {
    EXPECT_FALSE(IsValidDbIdentifier(bad)) << WToUtf8(bad);
    EXPECT_FALSE(IsUsableIdentifier(bad, DbKindPostgreSql)) << WToUtf8(bad);
  }
  EXPECT_TRUE(IsValidDbIdentifier(u"DIMAGE2"));
  // Reserved words are well-formed names and pass the character rules, so only the check that
  // knows the server kind refuses them, whatever their case: "select" as well as "Order".
  EXPECT_FALSE(IsUsableIdentifier(u"select", DbKindMySql));
  EXPECT_FALSE(IsUsableIdentifier(u"Order", DbKindSqlite));
  // The length limit depends on the server: 63 letters fit PostgreSQL and 64 do not, while Oracle
  // already refuses 31. The last argument reserves room for a prefix, so 60 letters fail once the
  // five of "INDEX" come in front (65 > 63).
  EXPECT_TRUE(IsUsableIdentifier(WString(63, u'a'), DbKindPostgreSql));
  EXPECT_FALSE(IsUsableIdentifier(WString(64, u'a'), DbKindPostgreSql));
  EXPECT_FALSE(IsUsableIdentifier(WString(60, u'a'), DbKindPostgreSql, kIndexPrefixLength));
  EXPECT_FALSE(IsUsableIdentifier(WString(31, u'a'), DbKindOracle));

  // A quote character inside the name is doubled so that it can't end the quoted name early. For
  // SQL Server it is the closing bracket that is doubled. An unknown server gets the bare name,
  // and an empty name stays empty instead of becoming a pair of quotes.
  EXPECT_EQ(QuoteIdentifier(u"We`ight", DbKindMySql), u"`We``ight`");
  EXPECT_EQ(QuoteIdentifier(u"We]ight", DbKindSqlServer), u"[We]]ight]");
  EXPECT_EQ(QuoteIdentifier(u"We\"ight", DbKindPostgreSql), u"\"We\"\"ight\"");
  EXPECT_EQ(QuoteIdentifier(u"Weight", DbKindSqlite), u"\"Weight\"");
  EXPECT_EQ(QuoteIdentifier(u"Weight", DbKindOther), u"Weight");
  EXPECT_EQ(QuoteIdentifier(u"", DbKindMySql), u"");
  // The whole index name follows the server's case: lower for PostgreSQL, upper for Oracle, as
  // typed for SQL Server with the prefix in capitals.
  EXPECT_EQ(IndexName(u"Weight", DbKindPostgreSql), u"indexweight");
  EXPECT_EQ(IndexName(u"Weight", DbKindOracle), u"INDEXWEIGHT");
  EXPECT_EQ(IndexName(u"Weight", DbKindSqlServer), u"INDEXWeight");
  // Only the index name is folded to lower case; the quoted column keeps its capitals, because
  // PostgreSQL compares quoted names exactly.
  EXPECT_EQ(CreateIndexSql(u"Weight", DbKindPostgreSql), u"CREATE INDEX \"indexweight\" ON TBMAINZY (\"Weight\")");
  // MySQL needs the table in DROP INDEX, since its index names belong to a table.
  EXPECT_EQ(DropIndexSql(u"Weight", DbKindMySql), u"DROP INDEX `INDEXWeight` ON TBMAINZY");
}

TEST(DbKinds, ConnectionStringsOfEveryKind) {
  CWinApp app;
  // Folds the ok flag and the text into one string, so a refused set of parameters can be compared
  // like any other result. The database name is DIMAGE throughout; withDatabase decides whether
  // the string selects it.
  auto cs = [](DbKind kind, const char16_t* driver, const char16_t* host, const char16_t* user, const char16_t* password,
               bool withDatabase) {
    DbConnectParams p{driver, host, user, password, u"DIMAGE", false};
    const DbConnectionString s = BuildConnectionString(kind, p, withDatabase);
    return s.ok ? s.text : WString(u"<refused>");
  };
  EXPECT_EQ(cs(DbKindMySql, u"MySQL ODBC 8.0 Unicode Driver", u"dbserver:3306", u"u", u"", true),
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};SERVER=dbserver;PORT=3306;UID=u;DYNAMIC_CURSOR=1;DATABASE=DIMAGE");
  // Both hosts go through unchanged: one has nothing before the colon, the other has two colons.
  // The MySQL case above, with one name and one port, is split into SERVER and PORT instead.
  EXPECT_EQ(cs(DbKindSqlServer, u"SQL Server Native", u":5432", u"u", u"", false), u"DRIVER={SQL Server Native};SERVER=:5432;UID=u");
  EXPECT_EQ(cs(DbKindSqlServer, u"SQL Server Native", u"a:1:2", u"u", u"", false), u"DRIVER={SQL Server Native};SERVER=a:1:2;UID=u");
  // With an empty user and password the UID and PWD keywords are left out altogether. DbKindOther
  // is not refused for the missing user, unlike the five server kinds below.
  EXPECT_EQ(cs(DbKindOther, u"Text", u"h", u"", u"", false), u"DRIVER={Text};SERVER=h");
  // Oracle takes host, port and database together in Dbq, so the port is not split off here.
  EXPECT_EQ(cs(DbKindOracle, u"Oracle", u"h:1521", u"scott", u"", true), u"DRIVER={Oracle};Dbq=h:1521/DIMAGE;UID=scott;FWC=T");
  // No built-in superuser account stands in for an empty user.
  for (DbKind k : {DbKindSqlServer, DbKindMySql, DbKindPostgreSql, DbKindOracle, DbKindDb2})
    EXPECT_EQ(cs(k, u"d", u"h", u"  ", u"pw", true), u"<refused>") << k;
  // A password that looks like more keywords stays one value.
  EXPECT_EQ(cs(DbKindPostgreSql, u"PostgreSQL Unicode", u"h", u"u", u"x;DATABASE=y}", true),
            u"DRIVER={PostgreSQL Unicode};SERVER=h;UID=u;PWD={x;DATABASE=y}}};ByteaAsLongVarBinary=1;BoolsAsChar=0;DATABASE=DIMAGE");
  // A PostgreSQL session always belongs to some database, so without the program's own one the
  // string names "postgres" instead of leaving the keyword out.
  EXPECT_EQ(cs(DbKindPostgreSql, u"PostgreSQL Unicode", u"h", u"u", u"p", false),
            u"DRIVER={PostgreSQL Unicode};SERVER=h;UID=u;PWD=p;ByteaAsLongVarBinary=1;BoolsAsChar=0;DATABASE=postgres");
  // SQLite ignores the host and user; the database name is turned into the path of a file, which
  // becomes the DATABASE value.
  const WString lite = cs(DbKindSqlite, kSqliteDriver, u"", u"", u"", true);
  EXPECT_EQ(lite, u"DRIVER={SQLite3};DATABASE=" + SqliteDatabaseFile(u"DIMAGE"));
  EXPECT_TRUE(SqliteDatabaseFile(u"DIMAGE").ends_with(u"/Glimora/databases/DIMAGE.sqlite"));
}

TEST(DbKinds, TheFormNeedsADriverAHostAndAUsableName) {
  // The user is left empty on purpose: this check does not ask for one. A blank user is turned
  // down later, when the connection string is built.
  const DbConnectParams good{u"PostgreSQL Unicode", u"h", u"", u"", u"DIMAGE", false};
  EXPECT_TRUE(ConnectParamsComplete(good));
  // Each name alone makes the otherwise complete form incomplete; "table" is well-formed but
  // reserved.
  for (const char16_t* name : {u"1db", u"my db", u"my_db", u"Gr\u00e4", u"", u"table"}) {
    DbConnectParams p = good;
    p.database = name;
    EXPECT_FALSE(ConnectParamsComplete(p)) << WToUtf8(name);
  }
  DbConnectParams p = good;
  // A host of blanks counts as missing.
  p.host = u"  ";
  EXPECT_FALSE(ConnectParamsComplete(p));
  p.driver = kSqliteDriver;  // an embedded database has no host
  EXPECT_TRUE(ConnectParamsComplete(p));
}

TEST(DbPassword, TheScrambledFormHasFourDigitsPerCharacterAndReadsBack) {
  // The length is four digits for each character plus four more: 0 characters give 4, 1 gives 8
  // and 62 give (62 + 1) * 4 = 252. A field that stores the result must be sized for that.
  EXPECT_EQ(EncodeDbPassword(u"").size(), 4u);
  EXPECT_EQ(EncodeDbPassword(u"x").size(), 8u);
  EXPECT_EQ(EncodeDbPassword(WString(62, u'p')).size(), 252u);
  // Separators, braces, letters outside ASCII and a length of 1000 must all survive the round
  // trip.
  for (const WString& pw : {WString(u"x"), WString(u"p\u00e4ss;{}w\u20acrd"), WString(1000, u'z')})
    EXPECT_EQ(DecodeDbPassword(EncodeDbPassword(pw)), pw);
  // The first two groups differ although the letters are equal, so the text can't be decoded by a
  // fixed table from group to character.
  EXPECT_NE(EncodeDbPassword(u"aaaa").substr(0, 4), EncodeDbPassword(u"aaaa").substr(4, 4));
  // Anything at all decodes without reading past its end.
  EXPECT_EQ(DecodeDbPassword(u"zz"), DecodeDbPassword(u"00"));
  // Three digits do not fill a group of four; such a remainder must not throw.
  EXPECT_NO_THROW(DecodeDbPassword(u"abc"));
}

TEST(DbPassword, LivesInAFileOnlyTheUserReadsAndMovesOutOfTheProfile) {
  CWinApp app;
  const WString long1(300, u'k');
  ASSERT_EQ(SaveDbPassword(long1), 0);
  struct stat st {};
  ASSERT_EQ(::stat(WToUtf8(DbPasswordFile()).c_str(), &st), 0);
  // The mask strips the file-type bits that st_mode also carries; what remains must be read and
  // write for the owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadDbPassword(), long1);
  // A value an earlier version kept in the profile is read once, then kept in the file only.
  app.WriteProfileString(u"Db", u"Password", EncodeDbPassword(u"old;pw"));
  // The profile's value wins over the 300 letters still in the file. This read also empties the
  // profile entry, so the same answer from the next read can only come from the file.
  EXPECT_EQ(ReadDbPassword(), u"old;pw");
  EXPECT_EQ(app.GetProfileString(u"Db", u"Password"), u"");
  EXPECT_EQ(ReadDbPassword(), u"old;pw");
  // Saving an empty password removes the file instead of writing an empty one, and reading without
  // a file gives an empty password, not an error.
  ASSERT_EQ(SaveDbPassword(u""), 0);
  EXPECT_FALSE(QFile::exists(WToQt(DbPasswordFile())));
  EXPECT_EQ(ReadDbPassword(), u"");
}

TEST(DbSchema, StatementsOfTheWizardsColumnsOnEveryServer) {
  std::vector<DbColumnDef> defs;
  // Fills in the three built-in columns CID, CTIME and CIMAGE, so the wizard's own columns start
  // at index 3. The positions used further down rely on this.
  DefaultColumns(defs);
  DbColumnDef weight;
  weight.id = u"Weight";
  weight.caption = u"Gewicht's";
  weight.type = DbColDecimal;
  weight.decimals = 4;
  weight.index = true;
  defs.push_back(weight);
  DbColumnDef file;
  file.id = u"Notes";
  file.type = DbColFile;
  file.index = true;  // a file column gets no index
  defs.push_back(file);
  // The decimal column's scale comes from its definition, (38, 4). A file column is plain text in
  // this table, as it holds a key and a file name while the bytes are stored elsewhere.
  EXPECT_EQ(BuildMainTableSql(defs, DbKindSqlServer),
            u"CREATE TABLE TBMAINZY (CID INT IDENTITY(1, 1) PRIMARY KEY, CTIME DATETIME, CIMAGE NVARCHAR(4000), "
            u"[Weight] DECIMAL(38, 4), [Notes] NVARCHAR(256))");
  // On Oracle CID has neither an identity nor a key clause; its numbers come from the sequence
  // that the statement list creates first.
  EXPECT_EQ(BuildMainTableSql(defs, DbKindOracle),
            u"CREATE TABLE TBMAINZY (CID INTEGER, CTIME TIMESTAMP, CIMAGE NVARCHAR2(2000), \"Weight\" DECIMAL(38, 4), "
            u"\"Notes\" NVARCHAR2(256))");
  EXPECT_EQ(BuildMainTableSql(defs, DbKindDb2),
            u"CREATE TABLE TBMAINZY (CID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, CTIME TIMESTAMP, CIMAGE "
            u"NVARCHAR(4000), \"Weight\" DECIMAL(38, 4), \"Notes\" NVARCHAR(256))");
  const std::vector<DbStatement> s = SchemaStatements(defs, DbKindOracle);
  // The order is fixed: the sequence, the main table, two indexes (CTIME and Weight), two more
  // statements, the version row, then one row for each of the five columns, twelve in all. Notes
  // asks for an index but adds none. A new statement in between shifts the positions below.
  ASSERT_EQ(s.size(), 1 + 1 + 2 + 2 + 1 + 5u);
  EXPECT_EQ(s[0].sql, u"CREATE SEQUENCE SMAINXL INCREMENT BY 1 START WITH 1 NOMAXVALUE NOCYCLE");
  EXPECT_EQ(s[2].sql, u"CREATE INDEX \"INDEXCTIME\" ON TBMAINZY (CTIME)");
  EXPECT_EQ(s[3].sql, u"CREATE INDEX \"INDEXWEIGHT\" ON TBMAINZY (\"Weight\")");
  EXPECT_EQ(s[6].params, (std::vector<SqlValue>{WString(u"@VER"), int32_t{-1}, WString(), WString(kDbFormatTag)}));
  // One configuration row per column, numbered in wizard order, every value a parameter.
  for (int i = 0; i < 5; ++i) {
    const DbStatement& row = s[7 + static_cast<size_t>(i)];
    // The caption "Gewicht's" holds an apostrophe, so a value pasted into the SQL text instead of
    // bound would show up here.
    EXPECT_EQ(row.sql.find(u'\''), WString::npos);
    EXPECT_EQ(std::get<int32_t>(row.params.at(4)), i);
  }
  // Row 10 is 7 + 3, the definition of Weight. The stored id follows the server's case, upper for
  // Oracle and lower for PostgreSQL, while the caption stays as typed.
  EXPECT_EQ(std::get<WString>(s[10].params[0]), u"WEIGHT");
  EXPECT_EQ(std::get<WString>(s[10].params[1]), u"Gewicht's");
  EXPECT_EQ(std::get<WString>(SchemaStatements(defs, DbKindPostgreSql)[10].params[0]), u"weight");
  EXPECT_EQ(FirstUnusableColumnId(defs, DbKindSqlServer), std::nullopt);
  defs[3].id = u"Weight;DROP";
  EXPECT_EQ(FirstUnusableColumnId(defs, DbKindSqlServer), WString(u"Weight;DROP"));
}

TEST(DbSchema, NewRecordsTakeTheServersKeyAndTime) {
  // No connection is opened; the builders read just the kind and the columns of this object.
  CDb db;
  DefaultColumns(db.columns);
  db.columns.push_back(TestColumn(u"Title", DbColText));
  struct {
    DbKind kind;
    const char16_t* head;
  } cases[] = {
      {DbKindSqlServer, u"INSERT INTO TBMAINZY (CTIME, CIMAGE, [Title]) VALUES (GETDATE()"},
      {DbKindPostgreSql, u"INSERT INTO TBMAINZY (CID, CTIME, CIMAGE, \"Title\") VALUES (NEXTVAL('SMAINXL'), NOW()"},
      {DbKindOracle, u"INSERT INTO TBMAINZY (CID, CTIME, CIMAGE, \"Title\") VALUES (SMAINXL.NEXTVAL, SYSDATE"},
      {DbKindMySql, u"INSERT INTO TBMAINZY (CID, CTIME, CIMAGE, `Title`) VALUES (NULL, NOW()"},
  };
  // SQL Server fills CID itself, so the column is left out. MySQL gets NULL, which makes it assign
  // the next number, and PostgreSQL and Oracle draw from SMAINXL. The time is the server's, so
  // clients with wrong clocks can't disorder the records.
  for (const auto& c : cases) {
    db.kind = c.kind;
    EXPECT_EQ(RecordInsertHead(db), c.head);
    DbStatement s;
    DbFieldValue v;
    v.text = u"O'Neil";
    // The values cover only the columns after the built-in three, in the same order, hence one
    // value for Title. The two image keys are joined with ";" into the single CIMAGE parameter.
    ASSERT_TRUE(BuildRecordInsert(db, {u"k1", u"k2"}, {v}, s));
    EXPECT_EQ(s.sql, WString(c.head) + u", ?, ?)");
    EXPECT_EQ(s.params, (std::vector<SqlValue>{WString(u"k1;k2"), WString(u"O'Neil")}));
  }
}

TEST(DbColumns, ValueListsAndIntegerRanges) {
  EXPECT_EQ(JoinValueList({u"a;b", u"c"}), u"a$$b;c");
  EXPECT_EQ(SplitValueList(u"a$$b;c"), (std::vector<WString>{u"a;b", u"c"}));
  EXPECT_EQ(SplitValueList(u""), std::vector<WString>{});
  EXPECT_EQ(SplitValueList(u";"), (std::vector<WString>{u"", u""}));
  EXPECT_EQ(JoinValueList({u"", u"", u"x", u"", u"y"}), u"x;;y");
  EXPECT_TRUE(CheckIntegerRange(DbColSmallInt, 32767));
  EXPECT_FALSE(CheckIntegerRange(DbColSmallInt, 32768));
  EXPECT_TRUE(CheckIntegerRange(DbColInt, 2147483647));
  // One above the 32-bit maximum, passed as a 64-bit number so that it reaches the check without
  // wrapping. The refusal names the bounds of the type, not the value.
  const DbStatus refused = CheckIntegerRange(DbColInt, 2147483648LL);
  EXPECT_EQ(refused.code(), DbErrc::Input);
  EXPECT_EQ(refused.Text(), i18n_format(i18n_string("ids_intminmax"), {u"-2147483648", u"2147483647"}));
  EXPECT_TRUE(CheckIntegerRange(DbColBigInt, INT64_MIN));
  EXPECT_EQ(ColumnTypeCaption(0), i18n_string("ids_text"));
  // A hidden column keeps its order but is never the one shown there.
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  defs[1].visible = false;
  defs[2].order = 1;
  EXPECT_EQ(ConfigIndexOfColumn(defs, 1), 2);
  EXPECT_EQ(ConfigIndexOfColumn(defs, 0), 0);
  EXPECT_EQ(ConfigIndexOfColumn(defs, 5), -1);
  EXPECT_EQ(ConfigIndexOfColumn(defs, -1), -1);
}

TEST(DbBlobs, FilesAreReadWholeAndEmptyOrMissingOnesRefused) {
  CWinApp app;
  const QString folder = QDir::homePath() + "/blobfiles";
  QDir().mkpath(folder);
  QFile f(folder + "/cell 1's.tif");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("abc", 3);
  // Closed before loading, because QFile buffers its writes and the three bytes might not be on
  // disk yet.
  f.close();
  // The temporary creates the file and closes it again at the end of the statement, which leaves
  // zero bytes.
  QFile(folder + "/empty").open(QIODevice::WriteOnly);
  DbImageBlob blob;
  EXPECT_TRUE(LoadFileBlob(blob, QtToW(folder + "/cell 1's.tif")));
  EXPECT_EQ(blob.data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  const DbStatus empty = LoadFileBlob(blob, QtToW(folder + "/empty"));
  EXPECT_EQ(empty.code(), DbErrc::Silent);
  EXPECT_FALSE(empty.HasText());
  // The system's own reason follows the sentence that names the file.
  const DbStatus missing = LoadFileBlob(blob, QtToW(folder + "/missing"));
  EXPECT_EQ(missing.code(), DbErrc::File);
  EXPECT_EQ(missing.Text(), i18n_format(i18n_string("ids_dbfileunreadable"), {QtToW(folder + "/missing")}) + u"\r\n\r\n" +
                                Utf8ToW(std::strerror(ENOENT)));
  EXPECT_EQ(blob.data.size(), 3u);  // unchanged by the failures
  // Backslashes separate folders on this platform too, so paths written on Windows give the right
  // name.
  EXPECT_EQ(FileNameOfPath(u"C:\\data\\cell 1.tif"), u"cell 1.tif");
  EXPECT_EQ(FileNameOfPath(u"/data/x/it's.tif"), u"it's.tif");
}

TEST(DbErrors, TheTextJoinsErrorAndStateLines) {
  // The leading bracketed parts are cut from the message and shown as the origin on the state
  // line.
  DbException a(-1, {{"42P04", 7, u"[unixODBC][Driver]database exists"}});
  EXPECT_EQ(DbExceptionText(a), u"database exists\n\r\nState:42P04,Native:7,Origin:[unixODBC][Driver]\n");
  // A full stop is added only where the text lacks one. An exception without any text or state row
  // falls back to its return code.
  DbException b = DbException::Own(u"ends with a full stop.");
  EXPECT_EQ(DbExceptionText(b), u"ends with a full stop.\r\n");
  DbException c = DbException::Own(u"no stop");
  EXPECT_EQ(DbExceptionText(c), u"no stop.\r\n");
  DbException d;
  d.retCode = -2;
  EXPECT_EQ(DbExceptionText(d), u"ODBC: -2");
}

TEST(DbDates, TypedDatesMonthsAndYears) {
  // The display settings are global and the parser reads the date format from them, so a value
  // left by another test would change the results.
  DbSettings() = DbDisplaySettings{};
  struct {
    const char16_t* text;
    std::vector<WString> range;
  } cases[] = {
      {u"2024", {u"2024-01-01", u"2024-12-31"}}, {u"2024-2", {u"2024-02-01", u"2024-02-29"}},
      {u"1900-2", {u"1900-02-01", u"1900-02-28"}}, {u"2000/2", {u"2000-02-01", u"2000-02-29"}},
      {u"24-3-5", {u"2024-03-05"}},               {u"2024.03.05..", {u"2024-03-05"}},
      {u"2024-03-05-1", {}},                      {u"2024-x", {}},
      {u"", {}},
  };
  // A year or month becomes its first and last day, a full date a single entry, and text that
  // can't be read an empty list. Month ends follow the Gregorian rule: February has 28 days in
  // 1900 but 29 in 2000. Two-digit years are read as 20xx.
  for (const auto& c : cases) EXPECT_EQ(ParseDateRange(c.text), c.range) << WToUtf8(c.text);
  // This format puts the month first, so "3/5/24" is the 5th of March. The setting goes back to 0
  // right after, for the cases below.
  DbSettings().dateFormat = 4;
  EXPECT_EQ(ParseDateRange(u"3/5/24"), std::vector<WString>{u"2024-03-05"});
  DbSettings().dateFormat = 0;

  auto ts = [](int y, int mo, int d, int h, int mi, int s) {
    // The casts are needed because brace initialisation refuses to narrow an int to the 16-bit
    // fields.
    return SqlValue(SqlTimestamp{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                                 static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s)});
  };
  struct {
    const char16_t* text;
    std::vector<SqlValue> values;
  } times[] = {
      {u"2024-03-05", {ts(2024, 3, 5, 0, 0, 0), ts(2024, 3, 5, 23, 59, 59)}},
      {u"2024-03-05 10", {ts(2024, 3, 5, 10, 0, 0), ts(2024, 3, 5, 10, 59, 59)}},
      {u"2024-03-05 10:20", {ts(2024, 3, 5, 10, 20, 0), ts(2024, 3, 5, 10, 20, 59)}},
      {u"2024-03-05 10:20:30", {ts(2024, 3, 5, 10, 20, 30)}},
      {u"2024-03-05 10:20:30:40", {ts(2024, 3, 5, 0, 0, 0)}},
      {u"2024-03 10:00", {}},
      {u"2024-03", {ts(2024, 3, 1, 0, 0, 0), ts(2024, 3, 31, 23, 59, 59)}},
      {u"2024-03-05 1x", {}},
  };
  // Parts left out are filled with their lowest and highest values: "2024-03-05 10" runs from
  // 10:00:00 to 10:59:59. A time down to the second gives one value, and a time after a bare month
  // gives none.
  for (const auto& c : times) EXPECT_EQ(ParseDateTimeRange(c.text, DbColTimestamp), c.values) << WToUtf8(c.text);
  EXPECT_EQ(ParseDateTimeRange(u"2024-2", DbColDate), (std::vector<SqlValue>{SqlDate{2024, 2, 1}, SqlDate{2024, 2, 29}}));
}

TEST(DbFind, TheWhereClauseOfEveryKindOfFindHoldsOnlyParameters) {
  CWinApp app;
  CDb db;
  db.kind = DbKindPostgreSql;
  DefaultColumns(db.columns);
  for (auto [id, type] : {std::pair{u"Title", DbColText}, {u"Cells", DbColSmallInt}, {u"Items", DbColInt},
                          {u"Big", DbColBigInt}, {u"Ratio", DbColDouble}, {u"Day", DbColDate}, {u"Taken", DbColTimestamp}})
    db.columns.push_back(TestColumn(id, static_cast<int16_t>(type)));
  const WString time = u" WHERE CTIME BETWEEN ? AND ?";
  // An empty column, an empty text or an unknown column adds no condition and is not an error. Two
  // numbers are put in order, so "10;5" searches 5 to 10. Equal integer bounds shrink to "=",
  // while equal doubles keep both comparisons. The signs ">" and "<=" work for numbers but are
  // refused for dates.
  struct Case {
    const char16_t* column;
    const char16_t* text;
    bool escape;
    const char16_t* sql;  // after the time condition; null: refused
    std::vector<SqlValue> params;  // after the two times
    // The key of the refusal's text. 70000 is a proper number but too large for the 16-bit column,
    // so it gets the range message, unlike "12a".
    const char* warning;
  } cases[] = {
      {u"", u"x", false, u"", {}, nullptr},
      {u"Title", u"", false, u"", {}, nullptr},
      {u"Nope", u"1", false, u"", {}, nullptr},
      {u"Title", u"O'Neil%", false, u" AND \"Title\" LIKE ?", {WString(u"O'Neil%")}, nullptr},
      {u"Title", u"50/%", true, u" AND \"Title\" LIKE ? ESCAPE '/'", {WString(u"50/%")}, nullptr},
      {u"Cells", u"12", false, u" AND \"Cells\" = ?", {int64_t{12}}, nullptr},
      {u"Cells", u"70000", false, nullptr, {}, "ids_intminmax"},
      {u"Cells", u"12a", false, nullptr, {}, "ids_inputv"},
      {u"Items", u"10;5", false, u" AND \"Items\" >= ? AND \"Items\" <= ?", {int64_t{5}, int64_t{10}}, nullptr},
      {u"Items", u"5,5", false, u" AND \"Items\" = ?", {int64_t{5}}, nullptr},
      {u"Items", u"1;x", false, nullptr, {}, "ids_integerinvalid"},
      {u"Big", u"9000000000;-1", false, u" AND \"Big\" >= ? AND \"Big\" <= ?", {int64_t{-1}, int64_t{9000000000}}, nullptr},
      {u"Ratio", u"2.5;1", false, u" AND \"Ratio\" >= ? AND \"Ratio\" <= ?", {1.0, 2.5}, nullptr},
      {u"Ratio", u"2;2", false, u" AND \"Ratio\" >= ? AND \"Ratio\" <= ?", {2.0, 2.0}, nullptr},
      {u"Ratio", u"nan", false, nullptr, {}, "ids_inputv"},
      {u"Ratio", u"inf", false, nullptr, {}, "ids_inputv"},
      {u"Ratio", u"0x10", false, nullptr, {}, "ids_inputv"},
      {u"Items", u"1;2;3", false, nullptr, {}, "ids_inputv"},
      {u"Items", u"1;", false, nullptr, {}, "ids_inputv"},
      {u"Items", u">10", false, u" AND \"Items\" > ?", {int64_t{10}}, nullptr},
      {u"Items", u"> 1; <= 9", false, u" AND \"Items\" > ? AND \"Items\" <= ?", {int64_t{1}, int64_t{9}}, nullptr},
      {u"Items", u">abc", false, nullptr, {}, "ids_inputv"},
      {u"Items", u"=5", false, nullptr, {}, "ids_inputv"},
      {u"Day", u">2024", false, nullptr, {}, "ids_inputv"},
      {u"Day", u"24-3-5", false, u" AND \"Day\" = ?", {SqlDate{2024, 3, 5}}, nullptr},
      {u"Day", u"2024", false, u" AND \"Day\" BETWEEN ? AND ?", {SqlDate{2024, 1, 1}, SqlDate{2024, 12, 31}}, nullptr},
      {u"Day", u"2024-03-05-1", false, nullptr, {}, "ids_inputv"},
      {u"Taken", u"2024-01;2024-03", false, u" AND \"Taken\" BETWEEN ? AND ?",
       {SqlTimestamp{2024, 1, 1, 0, 0, 0}, SqlTimestamp{2024, 3, 31, 23, 59, 59}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WToUtf8(c.column) + " " + WToUtf8(c.text));
    DbFind find;
    find.columnId = c.column;
    find.text = c.text;
    find.likeEscape = c.escape;
    // Only the conditions asked for: without a time range none of the time, and nothing at all for no find.
    for (const bool timed : {true, false}) {
      SCOPED_TRACE(timed ? "with a time range" : "without one");
      find.time.reset();
      if (timed) find.time = DbTimeRange{{2024, 1, 1, 0, 0, 0}, {2024, 2, 1, 0, 0, 0}};
      DbStatement where;
      const DbStatus built = BuildFindWhere(db, find, where);
      if (!c.sql) {
        EXPECT_EQ(built.code(), DbErrc::Input);
        EXPECT_EQ(built.failure().key, c.warning);
        continue;
      }
      ASSERT_TRUE(DbOk(built));
      const WString own(c.sql);
      // The expected SQL is written as it follows the time condition. Without one, the five
      // characters of " AND " are cut and " WHERE " takes their place; an empty condition must
      // leave no WHERE at all.
      EXPECT_EQ(where.sql, timed ? time + own : own.empty() ? WString() : u" WHERE " + own.substr(5));
      const size_t skip = timed ? 2 : 0;
      // Stops the test before the iterator below could be moved past the end of a shorter list.
      ASSERT_GE(where.params.size(), skip);
      EXPECT_EQ(std::vector<SqlValue>(where.params.begin() + static_cast<ptrdiff_t>(skip), where.params.end()), c.params);
    }
  }
}

TEST(DbFind, TypedTextBecomesALikePatternWithItsEscapes) {
  // With mode 0 the user's "*" becomes "%", and a typed "%", "_", "[" or "/" gets a "/" in front
  // so that it is searched literally. likeEscape is set only when that happened, and the WHERE
  // clause then adds its ESCAPE part.
  EXPECT_EQ(PrepareFindText(u"50%", DbColText, 0).text, u"50/%");
  EXPECT_TRUE(PrepareFindText(u"50%", DbColText, 0).likeEscape);
  EXPECT_EQ(PrepareFindText(u"a*b", DbColText, 0).text, u"a%b");
  EXPECT_FALSE(PrepareFindText(u"a*b", DbColText, 0).likeEscape);
  // Traced: "a" stays, "/" becomes "//", "_" becomes "/_", "[" becomes "/[" and "*" becomes "%".
  EXPECT_EQ(PrepareFindText(u"a/_[*", DbColText, 0).text, u"a///_/[%");
  EXPECT_EQ(PrepareFindText(u"O'Neil", DbColText, 0).text, u"O'Neil");
  // Mode 1 leaves the text as typed, "*" included.
  EXPECT_EQ(PrepareFindText(u"a*%", DbColText, 1).text, u"a*%");
  EXPECT_EQ(PrepareFindText(u"10;5", DbColInt, 0).text, u"10;5");
  CDb db;
  db.kind = DbKindMySql;
  DefaultColumns(db.columns);
  db.columns.push_back(TestColumn(u"Items", DbColInt));
  db.columns.push_back(TestColumn(u"Notes", DbColFile));
  // CID follows the chosen column in the same direction, so rows with equal values keep a definite
  // order.
  EXPECT_EQ(BuildOrderBy(db, {u"Items", false}), u" ORDER BY `Items` DESC, CID DESC");
  // A file column can't be sorted by, nor can a name that matches no column; both fall back to CID
  // and keep the direction asked for. An unknown name thus never gets into the SQL.
  EXPECT_EQ(BuildOrderBy(db, {u"Notes", true}), u" ORDER BY CID ASC");
  EXPECT_EQ(BuildOrderBy(db, {u"Items`; DROP", true}), u" ORDER BY CID ASC");
}

TEST(DbFormats, DatesByTheFormatSettingAndDoublesByTheDecimals) {
  const SqlTimestamp t{2024, 3, 5, 7, 8, 9};
  DbSettings().dateFormat = 4;
  EXPECT_EQ(FormatDbTimestamp(t), u"03/05/2024 07:08:09");
  EXPECT_EQ(FormatDbDate(t), u"03/05/2024");
  // Formats 7 and 8 must look the same here: a two-digit year and dots.
  for (int f : {7, 8}) {
    DbSettings().dateFormat = f;
    EXPECT_EQ(FormatDbTimestamp(t), u"24.03.05 07:08:09");
  }
  DbSettings().dateFormat = 0;
  EXPECT_EQ(FormatOleDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))), u"2024-03-05 07:08:09");
  // An invalid QDateTime and a missing timestamp both give empty text, not a date of zeros.
  EXPECT_EQ(FormatOleDate(QDateTime()), u"");
  EXPECT_EQ(FormatDbTimestamp(std::nullopt), u"");
  DbSettings().decimals = 6;
  EXPECT_EQ(DbSettings().NumberFormat(), u"%.6f");
  // Puts the shared settings back to their defaults for whatever test runs next.
  DbSettings() = DbDisplaySettings{};
  // The first character decides: "10" is true and "01" is false.
  EXPECT_TRUE(BitTextIsTrue(u"10"));
  EXPECT_FALSE(BitTextIsTrue(u"01"));
  // Leading blanks and a sign are accepted and reading stops at the first other character. Text
  // without a number gives 0, which a caller can't tell from a real "0".
  EXPECT_EQ(LeadingInteger(u" -12abc"), -12);
  EXPECT_EQ(LeadingInteger(u"abc"), 0);
}

}  // namespace
