#include "dbview/insert_dlg.h"

#include <i18n/i18n.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "database/session.h"
#include "dbview/db_frame.h"
#include "dbview/db_status.h"
#include "image/imagefile.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

constexpr int kDlgInsert = 1704, kGrid = 1548;

}  // namespace

CDbInserDlg::CDbInserDlg(const std::vector<DbColumnDef>& defs, QWidget* parent) : CDialog(kDlgInsert, parent), defs_(defs) {}

BOOL CDbInserDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  rows_ = InsertRows(defs_);
  QWidget* grid = Control(kGrid);
  auto* form = new QFormLayout(grid);
  const int dateFormat = DbSettings().dateFormat;
  for (const InsertRow& r : rows_) {
    QWidget* editor = nullptr;
    QWidget* field = nullptr;
    if (r.type == DbColTimestamp || r.type == DbColDate) {
      auto* e = new QDateTimeEdit(QDateTime::currentDateTime(), grid);
      e->setDisplayFormat(InsertDateFormat(dateFormat, r.type == DbColTimestamp));
      e->setCalendarPopup(true);
      editor = e;
    } else if (r.type == DbColBool) {
      auto* c = new QComboBox(grid);
      c->addItems({WToQt(i18n_string("ids_true")), WToQt(i18n_string("ids_false"))});
      c->setCurrentIndex(r.flag ? 0 : 1);
      editor = c;
    } else if (r.type == DbColFile) {
      auto* row = new QWidget(grid);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      auto* path = new QLineEdit(row);
      auto* browse = new QPushButton("...", row);
      h->addWidget(path, 1);
      h->addWidget(browse);
      QObject::connect(browse, &QPushButton::clicked, row, [this, path] {
        const std::vector<WString> chosen = FileDialogs().Open(this, FileDialogRequest{});
        if (!chosen.empty()) path->setText(WToQt(chosen.front()));
      });
      editor = path;
      field = row;
    } else if (!r.choices.empty()) {
      auto* c = new QComboBox(grid);
      c->setEditable(!r.choicesOnly);
      for (const WString& s : r.choices) c->addItem(WToQt(s));
      if (const int at = c->findText(WToQt(r.start)); at >= 0)
        c->setCurrentIndex(at);
      else
        c->setEditText(WToQt(r.start));
      editor = c;
    } else {
      editor = new QLineEdit(WToQt(r.start), grid);
    }
    editor->setObjectName(WToQt(defs_[static_cast<size_t>(r.definition)].id));
    form->addRow(WToQt(r.caption), field ? field : editor);
    editors_.push_back(editor);
  }
  if (!editors_.empty()) editors_.front()->setFocus();
  return TRUE;
}

void CDbInserDlg::OnOK() {
  std::vector<InsertEntry> entries;
  for (size_t j = 0; j < rows_.size(); ++j) {
    InsertEntry e;
    QWidget* w = editors_[j];
    if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
      e.time = d->dateTime();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      e.text = QtToW(c->currentText());
      e.flag = c->currentIndex() == 0;
    } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
      e.text = QtToW(l->text());
    }
    entries.push_back(e);
  }
  if (auto refused = ReadInsertValues(rows_, entries, values)) {
    editors_[static_cast<size_t>(refused->row)]->setFocus();
    if (!refused->message.empty()) AfxMessageBox(refused->message, MB_ICONWARNING);
    return;
  }
  // The form stays, with what was typed, until the record is stored: a failure (a lost server) is told and OK
  // tries again.
  if (store && !RunDbCommand([this] { return store(values); })) return;
  RememberInsertValues(defs_, values);
  EndDialog(IDOK);
}

bool ViewImageBlob(CScopeView& view, DbImageBlob& out) {
  if (!view.HasImage()) return false;
  const QString path = WToQt(view.path);
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    const DbStatus read = LoadFileBlob(out, view.path);
    if (read) {
      out.fileName = FileNameOfPath(view.path);
      return true;
    }
    // A file that cannot be read is stored from the image the view shows.
  }
  // An image without a file (new, captured or changed): stored as a PNG.
  QTemporaryDir dir;
  if (!dir.isValid()) return false;
  WString name = view.title.empty() ? WString(u"image") : view.title;
  if (!name.empty() && name.front() == u'*') name.erase(0, 1);
  for (char16_t& c : name)
    if (c == u'/' || c == u'\\' || c == u':') c = u'_';
  if (QFileInfo(WToQt(name)).suffix().compare("png", Qt::CaseInsensitive) != 0) name += u".png";
  const WString file = QtToW(QDir(dir.path()).filePath(WToQt(name)));
  std::string why;
  if (!SaveImageFile(file, view.Image(), &view.Info(), nullptr, 0, &why)) return false;
  if (const DbStatus read = LoadFileBlob(out, file); !read) {
    ShowDbStatus(read);
    return false;
  }
  out.fileName = name;
  return true;
}

bool InsertViewsIntoDatabase(const std::vector<CScopeView*>& views) {
  DbSession& s = DbSession::Instance();
  if (!s.IsOpen() || views.empty()) return false;
  std::vector<DbImageBlob> images;
  // One view that cannot be written ends the command: nothing is inserted.
  for (CScopeView* v : views) {
    DbImageBlob b;
    if (!v || !ViewImageBlob(*v, b)) return false;
    images.push_back(std::move(b));
  }
  CDb& db = *s.Current();
  CDbInserDlg dlg(db.columns);
  dlg.store = [&db, &images](std::vector<DbFieldValue>& values) { return InsertRecord(db, values, images); };
  if (dlg.DoModal() != IDOK) return false;
  if (CDbFrame* f = TheDbFrame()) f->PostMessage(dbids::kMsgQuery, 1, 0);
  return true;
}

void RegisterInsertCommand() {
  RegisterDialogTemplate({kDlgInsert, "IDD_DBINSERT", u"Insert into Database", [](DialogBuilder& b) {
                            auto* grid = new QWidget;
                            grid->setMinimumWidth(360);
                            b.Custom(kGrid, grid);
                            b.OkCancel();
                          }});
  CScopeView::Map()
      .Command(vids::kCmdInsertDatabase, [](CScopeView& v) { InsertViewsIntoDatabase({&v}); })
      .Update(vids::kCmdInsertDatabase,
              [](CScopeView& v, CCmdUI& ui) { ui.Enable(DbSession::Instance().IsOpen() && v.HasImage() && v.kind == CScopeView::kImage); });
  RegisterThumbnailCommand(vids::kCmdInsertDatabase,
                           {[](const CThumbnailView& t) { return DbSession::Instance().IsOpen() && !t.SelectedStillViews().empty(); },
                            [](CThumbnailView& t) { InsertViewsIntoDatabase(t.SelectedStillViews()); }});
}
