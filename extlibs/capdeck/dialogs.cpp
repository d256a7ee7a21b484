/*
 * Builds the library's modal dialogs in code and takes over their values only on OK. The record
 * and watermark dialogs fill their widgets from the caller's data, go through RunDialog and return
 * false with that data unchanged unless the result is Accepted. RunDialog shows the dialog or
 * hands it to an installed answerer, which can find it and its fields by object name, so renaming
 * a widget can break an answerer. The source and diagnose dialogs read an Engine instead, and the
 * source dialog writes its changes straight to the engine's source.
 */
#include "dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <mutex>

#include "engine.h"
#include "props.h"

namespace capdeck {

namespace {

std::mutex answererLock;  // guards answerer, answererCtx
int (*answerer)(void*, const char*, void*) = nullptr;
void* answererCtx = nullptr;

QDialogButtonBox* Buttons(QDialog& d) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  b->setObjectName("buttons");
  QObject::connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  return b;
}

QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  // The range comes first because setValue clamps to it: under Qt's default of 0 to 99, a value of
  // 100 would become 99. A stored value outside lo to hi is shown, and on OK saved, as the nearest
  // bound, so a quality of 10 becomes 25.
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}

QComboBox* FileTypes(QWidget* parent, int current) {
  auto* c = new QComboBox(parent);
  c->setObjectName("type");
  // The position is the value: callers store currentIndex in fileType, and RecordWizard passes it
  // to RecordExtension. Reordering or inserting entries therefore changes what stored types mean.
  c->addItems({QStringLiteral("AVI (uncompressed)"), QStringLiteral("AVI (MJPG)"), QStringLiteral("MP4 (H.264)"),
               QStringLiteral("SER")});
  c->setCurrentIndex(current);
  return c;
}

}  // namespace

}  // namespace capdeck

extern "C" CAPDECK_API void capdeck_set_dialog_answerer(int (*fn)(void* dialog, const char* name, void* ctx), void* ctx) {
  // Function and context are set under one lock, so RunDialog cannot pair a new function with an
  // old context. A null fn brings back the shown dialogs.
  std::lock_guard<std::mutex> lock(capdeck::answererLock);
  capdeck::answerer = fn;
  capdeck::answererCtx = ctx;
}

namespace capdeck {

int RunDialog(QDialog& d) {
  int (*fn)(void*, const char*, void*);
  void* ctx;
  {
    // The pair is copied and the lock released before the callback runs, so an answerer may
    // install another one or open a further dialog without deadlocking on this non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(answererLock);
    fn = answerer;
    ctx = answererCtx;
  }
  // The flags are passed again because setParent without them clears the window flag, and the
  // dialog would be embedded in the active window as a plain child.
  if (!d.parent() && QApplication::activeWindow()) d.setParent(QApplication::activeWindow(), d.windowFlags());
  // The return value stands in for that of exec: QDialog::Accepted makes the caller read the
  // fields as if OK had been pressed. The name points into a temporary and is valid only during
  // the call.
  if (fn) return fn(&d, d.objectName().toUtf8().constData(), ctx);
  return d.exec();
}

bool RecordWizard(RecordOptions& o, int& showRename, std::u16string& path) {
  QDialog d;
  d.setObjectName("capdeck.record");
  d.setWindowTitle(QStringLiteral("Record"));
  auto* form = new QFormLayout;
  // The path is proposed from a copy, so a counter changed by NextRecordPath does not reach o when
  // the user cancels or chooses another name.
  RecordOptions next = o;
  const QString proposed = QString::fromStdU16String(NextRecordPath(next));
  auto* file = new QLineEdit(proposed, &d);
  file->setObjectName("path");
  auto* browse = new QPushButton(QStringLiteral("..."), &d);
  auto* row = new QHBoxLayout;
  row->addWidget(file, 1);
  row->addWidget(browse);
  form->addRow(QStringLiteral("File:"), row);
  auto* type = FileTypes(&d, o.fileType);
  form->addRow(QStringLiteral("Type:"), type);
  auto* quality = Spin(&d, "quality", 25, 100, o.quality);
  form->addRow(QStringLiteral("Quality:"), quality);
  auto* timeLimit = Spin(&d, "timeLimit", 0, 360000, static_cast<int>(o.timeLimit));
  // A spin box shows this text at its minimum, here 0, so zero reads as no limit.
  timeLimit->setSpecialValueText(QStringLiteral("none"));
  timeLimit->setSuffix(QStringLiteral(" s"));
  form->addRow(QStringLiteral("Time limit:"), timeLimit);
  auto* frameLimit = Spin(&d, "frameLimit", 0, 10000000, static_cast<int>(o.frameLimit));
  frameLimit->setSpecialValueText(QStringLiteral("none"));
  form->addRow(QStringLiteral("Frame limit:"), frameLimit);
  auto* rename = new QCheckBox(QStringLiteral("Show the rename dialog"), &d);
  rename->setObjectName("rename");
  rename->setChecked(showRename != 0);
  form->addRow(rename);
  QObject::connect(browse, &QPushButton::clicked, &d, [&] {
    const QString f = QFileDialog::getSaveFileName(&d, QStringLiteral("Record"), file->text(),
                                                   QStringLiteral("Video (*.avi *.mp4 *.ser)"));
    if (!f.isEmpty()) file->setText(f);
  });
  // Connected after FileTypes has set the current entry, so the proposed path is rewritten only by
  // a later change of type.
  QObject::connect(type, qOverload<int>(&QComboBox::currentIndexChanged), &d, [&](int t) {
    QString p = file->text();
    const int dot = p.lastIndexOf('.');
    // A dot starts an extension only after the last slash: /a/clip.avi (dot at 7, slash at 2) is
    // cut to /a/clip, while /a.b/clip (dot at 2, slash at 4) stays whole before the new extension
    // is added.
    if (dot > p.lastIndexOf('/')) p = p.left(dot);
    file->setText(p + "." + QString::fromStdU16String(RecordExtension(t)));
  });
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  const QString chosen = file->text().trimmed();
  // An empty name counts as a cancel. The test stands before the first write to o, so the options
  // are not left half updated.
  if (chosen.isEmpty()) return false;
  o.fileType = type->currentIndex();
  o.quality = quality->value();
  o.timeLimit = static_cast<unsigned>(timeLimit->value());
  o.frameLimit = static_cast<unsigned>(frameLimit->value());
  // Typing, browsing or a new type makes the path differ from the proposal, and the numbering then
  // stays where it was.
  if (chosen == proposed) o.counter = next.counter;
  showRename = rename->isChecked() ? 1 : 0;
  path = chosen.toStdU16String();
  return true;
}

// Its fields share their object names with those of RecordWizard, so an answerer has to tell the
// two apart by the name of the dialog.
bool RecordOptionsDialog(RecordOptions& o) {
  QDialog d;
  d.setObjectName("capdeck.options");
  d.setWindowTitle(QStringLiteral("Record Options"));
  auto* form = new QFormLayout;
  auto* type = FileTypes(&d, o.fileType);
  auto* quality = Spin(&d, "quality", 25, 100, o.quality);
  auto* timeLimit = Spin(&d, "timeLimit", 0, 360000, static_cast<int>(o.timeLimit));
  auto* frameLimit = Spin(&d, "frameLimit", 0, 10000000, static_cast<int>(o.frameLimit));
  form->addRow(QStringLiteral("Type:"), type);
  form->addRow(QStringLiteral("Quality:"), quality);
  form->addRow(QStringLiteral("Time limit (s):"), timeLimit);
  form->addRow(QStringLiteral("Frame limit:"), frameLimit);
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  o.fileType = type->currentIndex();
  o.quality = quality->value();
  o.timeLimit = static_cast<unsigned>(timeLimit->value());
  o.frameLimit = static_cast<unsigned>(frameLimit->value());
  return true;
}

bool RecordFileOptionsDialog(RecordOptions& o) {
  QDialog d;
  d.setObjectName("capdeck.filename");
  d.setWindowTitle(QStringLiteral("File Name Options"));
  auto* form = new QFormLayout;
  auto* prefix = new QLineEdit(QString::fromStdU16String(o.prefix), &d);
  prefix->setObjectName("prefix");
  auto* format = new QComboBox(&d);
  format->setObjectName("format");
  format->addItems({QStringLiteral("Prefix and number"), QStringLiteral("Prefix, date and time")});
  format->setCurrentIndex(o.nameFormat);
  form->addRow(QStringLiteral("Prefix:"), prefix);
  form->addRow(QStringLiteral("Name:"), format);
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  QString p = prefix->text().trimmed();
  // The prefix becomes part of a file name, so path separators and characters that Windows refuses
  // are dropped: "a/b:c" becomes "abc". An empty prefix is accepted.
  p.remove(QRegularExpression(QStringLiteral("[<>:/\\\\|?*\"]")));
  o.prefix = p.toStdU16String();
  o.nameFormat = format->currentIndex();
  return true;
}

bool RecordDirOptionsDialog(RecordOptions& o) {
  QDialog d;
  d.setObjectName("capdeck.folder");
  d.setWindowTitle(QStringLiteral("Directory Options"));
  auto* form = new QFormLayout;
  // With no folder set, the default is shown, and OK then stores it as if chosen. Clearing the
  // field stores an empty string, which brings the default back the next time.
  auto* folder = new QLineEdit(QString::fromStdU16String(o.folder.empty() ? RecordFolder() : o.folder), &d);
  folder->setObjectName("folder");
  auto* browse = new QPushButton(QStringLiteral("..."), &d);
  auto* row = new QHBoxLayout;
  row->addWidget(folder, 1);
  row->addWidget(browse);
  form->addRow(QStringLiteral("Folder:"), row);
  QObject::connect(browse, &QPushButton::clicked, &d, [&] {
    const QString f = QFileDialog::getExistingDirectory(&d, QStringLiteral("Directory Options"), folder->text());
    if (!f.isEmpty()) folder->setText(f);
  });
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  o.folder = folder->text().trimmed().toStdU16String();
  return true;
}

bool WatermarkMoveDialog(int& x, int& y) {
  QDialog d;
  d.setObjectName("capdeck.watermove");
  d.setWindowTitle(QStringLiteral("Move to"));
  auto* form = new QFormLayout;
  auto* sx = Spin(&d, "x", -32768, 32767, x);
  auto* sy = Spin(&d, "y", -32768, 32767, y);
  form->addRow(QStringLiteral("X:"), sx);
  form->addRow(QStringLiteral("Y:"), sy);
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  x = sx->value();
  y = sy->value();
  return true;
}

bool WatermarkRotateDialog(int& thousandths) {
  QDialog d;
  d.setObjectName("capdeck.waterrotate");
  d.setWindowTitle(QStringLiteral("Rotate to"));
  auto* form = new QFormLayout;
  auto* a = new QDoubleSpinBox(&d);
  a->setObjectName("angle");
  a->setRange(-360, 360);
  a->setDecimals(1);
  // The caller counts in thousandths: 12500 is shown as 12.5. Dividing by 1000.0 keeps the
  // fraction that an integer division would drop.
  a->setValue(thousandths / 1000.0);
  form->addRow(QStringLiteral("Angle:"), a);
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  thousandths = static_cast<int>(a->value() * 1000);
  return true;
}

// An index other than 0 or 1 gives an empty string. SourceDialog strips the & and the dots to make
// its title, so "Video &Format..." becomes "Video Format".
std::u16string SourceDialogText(Engine& e, int index) {
  if (index == 0) return e.family() == CAPDECK_FAMILY_UVC ? u"Video &Format..." : u"Camera &Properties...";
  if (index == 1) return u"Video &Capture Pin...";
  return {};
}

bool SourceDialog(Engine& e, int index) {
  QDialog d;
  d.setObjectName(index == 0 ? "capdeck.properties" : "capdeck.format");
  d.setWindowTitle(QString::fromStdU16String(SourceDialogText(e, index)).remove('&').remove(QStringLiteral("...")));
  auto* form = new QFormLayout;
  std::vector<std::pair<int, QSpinBox*>> spins;
  QComboBox* sizes = nullptr;
  // Property boxes appear only for index 0 of a family other than UVC. Other cases get the size
  // list; sizes stays null here and spins stays empty there, which decides what is written after
  // OK.
  if (index == 0 && e.family() != CAPDECK_FAMILY_UVC) {
    for (const PropertyDef& p : FamilyProperties(e.family())) {
      int v = 0, lo = 0, hi = 0, def = 0;
      // A property that cannot be read gets no row, and so is not written on OK either.
      if (e.source().GetProperty(e.family(), p.number, v) < 0) continue;
      e.source().PropertyRange(e.family(), p.number, lo, hi, def);
      // Keeps the upper bound from falling below the lower one: a range given as 0 to -1 is taken
      // as 0 to 0.
      auto* s = Spin(&d, "", lo, std::max(lo, hi), v);
      s->setObjectName(QStringLiteral("p%1").arg(p.number));
      // The enabled state also decides what is written: the loop after the dialog skips disabled
      // boxes, so read-only properties are not put back.
      s->setEnabled(!p.readOnly);
      form->addRow(QStringLiteral("%1:").arg(p.number), s);
      spins.emplace_back(p.number, s);
    }
  } else {
    sizes = new QComboBox(&d);
    sizes->setObjectName("size");
    Size now;
    e.source().VideoSize(now);
    for (const CapdeckCapability& c : e.source().Capabilities()) {
      // The capability's index travels as item data because PutSizeIndex takes that index, and the
      // row number need not match it.
      sizes->addItem(QStringLiteral("%1 x %2").arg(c.width).arg(c.height), static_cast<int>(c.index));
      if (c.width == now.width && c.height == now.height) sizes->setCurrentIndex(sizes->count() - 1);
    }
    form->addRow(QStringLiteral("Size:"), sizes);
  }
  auto* top = new QVBoxLayout(&d);
  top->addLayout(form);
  top->addWidget(Buttons(d));
  if (RunDialog(d) != QDialog::Accepted) return false;
  for (auto& [number, s] : spins)
    if (s->isEnabled()) e.source().PutProperty(e.family(), number, s->value());
  if (sizes && sizes->currentIndex() >= 0) {
    Size before;
    e.source().VideoSize(before);
    e.source().PutSizeIndex(sizes->currentData().toInt(), false);
    Size after;
    e.source().VideoSize(after);
    // The size is read on both sides of the change and the event sent only if it differs, so
    // choosing the present size again, or a change that had no effect, sends none.
    if (!(before == after)) e.OnEvent(CAPDECK_EVENT_SIZE, 0);
  }
  return true;
}

void DiagnoseDialog(Engine* e) {
  QDialog d;
  d.setObjectName("capdeck.diagnose");
  d.setWindowTitle(QStringLiteral("Diagnose"));
  auto* text = new QPlainTextEdit(&d);
  text->setReadOnly(true);
  QString s;
  if (!e) {
    s = QStringLiteral("No source is open.");
  } else {
    Size v;
    e->source().VideoSize(v);
    uint64_t frames = 0;
    double fps = 0;
    e->Rate(frames, fps);
    // The recording path is filled in last, so a % sequence inside it is not taken for a place
    // marker by a further arg().
    s = QStringLiteral("Kind: %1\nFamily: %2\nSize: %3 x %4\nFrames: %5\nFrame rate: %6\nRecording: %7\n")
            .arg(e->kind())
            .arg(e->family())
            .arg(v.width)
            .arg(v.height)
            .arg(frames)
            .arg(fps, 0, 'f', 1)
            .arg(e->Capturing() ? QString::fromStdU16String(e->RecordPath()) : QStringLiteral("no"));
  }
  text->setPlainText(s);
  auto* top = new QVBoxLayout(&d);
  top->addWidget(text);
  // Close has the reject role, so the box emits rejected and no accepted handler is needed.
  auto* b = new QDialogButtonBox(QDialogButtonBox::Close, &d);
  QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  top->addWidget(b);
  RunDialog(d);
}

}  // namespace capdeck
