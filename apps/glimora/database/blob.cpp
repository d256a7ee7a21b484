#include "database/blob.h"

#include <i18n/i18n.h>

#include <QFile>

#include "platform/guid.h"
#include "shell/helpers.h"
#include "widgets/msgbox.h"

bool LoadFileBlob(DbImageBlob& blob, WStringView path) {
  QFile file(WToQt(path));
  if (!file.open(QIODevice::ReadOnly)) {
    ReportSystemError(file.error() == QFileDevice::PermissionsError ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return false;
  }
  const qint64 size = file.size();
  if (size <= 0) return false;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (file.read(reinterpret_cast<char*>(data.data()), size) != size) return false;
  blob.data = std::move(data);
  return true;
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

void InsertImageBlob(CDb& db, DbImageBlob& blob) {
  blob.key = Utf8ToW(GuidToString(UuidCreate()));
  PutBlob(db, {u"INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)",
               {blob.key, blob.fileName, SqlBlob{blob.data.data(), blob.data.size()}}});
}

bool UpdateImageBlob(CDb& db, const DbImageBlob& blob) {
  try {
    PutBlob(db, {u"UPDATE TBIMGTX SET CVAL = ? WHERE CID = ?", {SqlBlob{blob.data.data(), blob.data.size()}, blob.key}});
    return true;
  } catch (const DbException& e) {
    ReportDbException(e);
    return false;
  }
}

bool ReadImageBlob(CDb& db, DbImageBlob& blob) {
  try {
    OdbcStatement s(db.Connection());
    s.Execute({u"SELECT CFNAME, CVAL FROM TBIMGTX WHERE CID = ?", {blob.key}});
    if (!s.Fetch()) return true;
    blob.fileName = GetTextFieldValue(s, 0);
    blob.data.clear();
    if (!s.GetBinary(1, blob.data)) blob.data.clear();
    return true;
  } catch (const std::bad_alloc&) {
    blob.data.clear();
    AfxMessageBox(i18n_string("ids_memory"), MB_OK | MB_ICONWARNING);
    return false;
  } catch (const DbException& e) {
    ReportDbException(e);
    return false;
  }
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
