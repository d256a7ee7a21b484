#include "database/blob.h"

#include <i18n/i18n.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/guid.h"

DbStatus LoadFileBlob(DbImageBlob& blob, WStringView path) {
  const int fd = ::open(WToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  auto refuse = [&](int error) {
    return DbStatus::Fail(DbErrc::File, "ids_dbfileunreadable", {WString(path)}, Utf8ToW(std::strerror(error)));
  };
  if (fd < 0) return refuse(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return refuse(error);
  }
  // An empty file is not stored, and nothing is said of it.
  if (st.st_size <= 0) {
    ::close(fd);
    return DbStatus::Fail(DbErrc::Silent, "");
  }
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return DbStatus::Fail(DbErrc::Memory, "ids_memory");
  }
  size_t have = 0;
  while (have < data.size()) {
    const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      // A file that shrank while it was read is refused rather than stored short.
      return refuse(error);
    }
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  blob.data = std::move(data);
  return {};
}

void PutBlob(CDb& db, const DbStatement& statement) {
  if (db.maxPacket > 0) {
    for (const SqlValue& v : statement.params) {
      const SqlBlob* b = std::get_if<SqlBlob>(&v);
      // The statement and the row's other fields travel in the same packet.
      if (b && b->size + 4096 > db.maxPacket)
        throw DbException::Own(i18n_format(i18n_string("ids_dbblobtoolarge"),
                                           {Format(u"%llu", static_cast<unsigned long long>(b->size)),
                                            Format(u"%llu", static_cast<unsigned long long>(db.maxPacket))}));
    }
  }
  db.Execute(statement);
}

namespace {

// How each server takes a long binary with the least memory in this process: MariaDB streams the chunks sent at
// execution time; the SQLite driver would gather them into a copy but binds one buffer as it is; psqlODBC copies
// and escapes what it sends, so PostgreSQL gets the blob in pieces appended one by one.
SqlBlob BlobParam(const CDb& db, const uint8_t* data, uint64_t size) {
  return SqlBlob{data, size, db.kind != DbKindSqlite && db.kind != DbKindPostgreSql};
}

constexpr uint64_t kPostgresPiece = uint64_t{16} << 20;

// The blob's bytes into the row of the key: the first piece with the statement, the rest appended.
void WriteBlobBytes(CDb& db, const std::vector<uint8_t>& data, const WString& key, bool insert, const WString& fileName) {
  const uint64_t size = data.size();
  const uint64_t first = db.kind == DbKindPostgreSql ? std::min(size, kPostgresPiece) : size;
  if (insert)
    PutBlob(db, {u"INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)",
                 {key, fileName, BlobParam(db, data.data(), first)}});
  else
    PutBlob(db, {u"UPDATE TBIMGTX SET CVAL = ? WHERE CID = ?", {BlobParam(db, data.data(), first), key}});
  for (uint64_t at = first; at < size; at += kPostgresPiece) {
    const uint64_t piece = std::min(size - at, kPostgresPiece);
    PutBlob(db, {u"UPDATE TBIMGTX SET CVAL = CVAL || ? WHERE CID = ?", {BlobParam(db, data.data() + at, piece), key}});
  }
}

}  // namespace

void InsertImageBlob(CDb& db, DbImageBlob& blob) {
  blob.key = Utf8ToW(GuidToString(UuidCreate()));
  // The pieces of one blob go in together or not at all.
  DbTransaction transaction(db);
  WriteBlobBytes(db, blob.data, blob.key, true, blob.fileName);
  transaction.Commit();
}

DbStatus UpdateImageBlob(CDb& db, const DbImageBlob& blob) {
  return RunInTransaction(db, "ids_dbsavefail", [&] { WriteBlobBytes(db, blob.data, blob.key, false, {}); });
}

namespace {

constexpr int64_t kReadPiece = int64_t{8} << 20;

// The length of a binary in bytes, by server; empty where the blob is read in one piece.
WString LengthFunction(DbKind kind) {
  switch (kind) {
    case DbKindSqlite:
    case DbKindMySql: return u"LENGTH";
    case DbKindPostgreSql: return u"OCTET_LENGTH";
    default: return {};
  }
}

// A piece of CVAL from a 1-based offset: parameters offset, length.
WString SubstringSql(DbKind kind) {
  if (kind == DbKindPostgreSql) return u"SUBSTRING(CVAL FROM ? FOR ?)";
  if (kind == DbKindSqlite) return u"SUBSTR(CVAL, ?, ?)";
  return u"SUBSTRING(CVAL, ?, ?)";
}

}  // namespace

namespace {

// An embedded database's blob read straight from the file in pieces: through its ODBC driver the engine's copy
// of the whole value and the driver's text form of it would be held besides ours. Nothing when the file cannot
// be read so (the driver then reads it).
std::optional<bool> ReadSqliteBlob(const CDb& db, DbImageBlob& blob) {
  sqlite3* file = nullptr;
  const std::string path = WToUtf8(SqliteDatabaseFile(db.databaseName));
  if (sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(file);
    return std::nullopt;
  }
  sqlite3_busy_timeout(file, 5000);
  std::optional<bool> result;
  sqlite3_stmt* select = nullptr;
  const std::string key = WToUtf8(blob.key);
  if (sqlite3_prepare_v2(file, "SELECT rowid, CFNAME, typeof(CVAL) FROM TBIMGTX WHERE CID = ?", -1, &select, nullptr) ==
          SQLITE_OK &&
      sqlite3_bind_text(select, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT) == SQLITE_OK) {
    const int step = sqlite3_step(select);
    if (step == SQLITE_DONE) {
      result = true;
    } else if (step == SQLITE_ROW) {
      const sqlite3_int64 row = sqlite3_column_int64(select, 0);
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
      blob.fileName = name ? Utf8ToW(name) : WString();
      if (type == "null") {
        result = true;
      } else if (type == "blob") {
        sqlite3_blob* value = nullptr;
        if (sqlite3_blob_open(file, "main", "TBIMGTX", "CVAL", row, 0, &value) == SQLITE_OK) {
          const int size = sqlite3_blob_bytes(value);
          blob.data.resize(static_cast<size_t>(size));
          constexpr int kPiece = 1 << 20;
          bool ok = true;
          for (int at = 0; ok && at < size; at += kPiece)
            ok = sqlite3_blob_read(value, blob.data.data() + at, std::min(kPiece, size - at), at) == SQLITE_OK;
          if (ok)
            result = true;
          else
            blob.data.clear();
        }
        sqlite3_blob_close(value);
      }
      // Another kind of value is left to the driver.
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(file);
  return result;
}

}  // namespace

DbStatus ReadImageBlob(CDb& db, DbImageBlob& blob) {
  // Uncommitted rows of this connection are only seen through it.
  if (db.kind == DbKindSqlite && db.IsOpen() && !db.Connection().InTransaction()) {
    blob.data.clear();
    if (const std::optional<bool> done = ReadSqliteBlob(db, blob)) return {};
  }
  DbStatus status = RunDbStep(db, "ids_dbreadfail", [&] {
    blob.data.clear();
    const WString length = LengthFunction(db.kind);
    if (length.empty()) {
      OdbcStatement s(db.Connection());
      s.Execute({u"SELECT CFNAME, CVAL FROM TBIMGTX WHERE CID = ?", {blob.key}});
      if (!s.Fetch()) return;
      blob.fileName = GetTextFieldValue(s, 0);
      if (!s.GetBinary(1, blob.data)) blob.data.clear();
      return;
    }
    // Drivers keep a whole row (some as text) before the first byte is read: the bytes come in pieces into one
    // block sized once from the stored length.
    OdbcStatement s(db.Connection());
    s.Execute({u"SELECT CFNAME, " + length + u"(CVAL) FROM TBIMGTX WHERE CID = ?", {blob.key}});
    if (!s.Fetch()) return;
    blob.fileName = GetTextFieldValue(s, 0);
    const std::optional<WString> stored = s.GetText(1);
    s.CloseCursor();
    const int64_t size = stored ? LeadingInteger(*stored) : 0;
    if (size <= 0) return;
    blob.data.reserve(static_cast<size_t>(size));
    // psqlODBC gets each piece as hexadecimal text: smaller pieces there.
    const int64_t step = db.kind == DbKindPostgreSql ? kReadPiece / 2 : kReadPiece;
    for (int64_t at = 0; at < size; at += step) {
      const int32_t piece = static_cast<int32_t>(std::min<int64_t>(size - at, step));
      s.Execute({u"SELECT " + SubstringSql(db.kind) + u" FROM TBIMGTX WHERE CID = ?",
                 {static_cast<int32_t>(at + 1), piece, blob.key}});
      const size_t before = blob.data.size();
      if (!s.Fetch() || !s.GetBinary(0, blob.data) || blob.data.size() != before + static_cast<size_t>(piece)) {
        // The row changed under the read: what was read is not the stored file.
        blob.data.clear();
        return;
      }
      s.CloseCursor();
    }
  });
  if (!status) blob.data.clear();
  return status;
}

WString FileNameOfPath(WStringView path) {
  const size_t cut = path.find_last_of(u"/\\");
  return WString(cut == WStringView::npos ? path : path.substr(cut + 1));
}

void StoreFileValue(CDb& db, DbFieldValue& value) {
  if (value.blob.data.empty()) return;
  InsertImageBlob(db, value.blob);
  value.text = value.blob.key + u"*" + FileNameOfPath(value.path);
}
