/*
 * Builds the widgets that show and edit one shape property, each wrapped in an HvMeasureItem
 * chosen by a kind number. A caller writes a value through a setContent overload, the wrapper
 * casts its inner widget by kind and passes the value on, and a change there comes back as
 * contentChanged, after which getContent reads it. Text and number cells are labels that open a
 * line edit, or a modal dialog for multi-line text, while editable and not locked. For the label
 * choice, setLabelContent has to come before setContent, because shown bits are matched against
 * the supported ones.
 */
#include "measure_items.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>

#include "measure_host.h"

// ---- toggles

CButtonItem::CButtonItem(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setStyleSheet("background-color:transparent");
  connect(this, &QPushButton::clicked, this, &CButtonItem::onClicked);
}

// The flip goes through the virtual setSelected, so a derived button swaps its icon along with the
// flag. The signal comes last, so a receiver already reads the new state.
void CButtonItem::onClicked() {
  setSelected(!m_selected);
  emit buttonStateDidChange();
}

// The qualified call names the version that runs: inside a constructor virtual dispatch doesn't
// reach further derived classes anyway. It also sets the first icon.
VisibleItem::VisibleItem(QWidget* parent) : CButtonItem(parent) { VisibleItem::setSelected(true); }

void VisibleItem::setSelected(const bool& on) {
  m_selected = on;
  setIcon(measureIcon(on ? ":/images/visible.png" : ":/images/unvisible.png"));
}

LockItem::LockItem(QWidget* parent) : CButtonItem(parent) { LockItem::setSelected(false); }

void LockItem::setSelected(const bool& on) {
  m_selected = on;
  setIcon(measureIcon(on ? ":/images/lock.png" : ":/images/unlock.png"));
}

// ---- pen editors

PenWidthItem::PenWidthItem(QWidget* parent) : QSpinBox(parent) {
  // QSpinBox clamps to this range, so setValue(12) leaves 8.
  setRange(0, 8);
  // valueChanged also fires when code sets a different value, so penWidthDidChange doesn't prove
  // that the user acted.
  connect(this, qOverload<int>(&QSpinBox::valueChanged), this, &PenWidthItem::penWidthDidChange);
}

const QStringList& PenColorItem::colourNames() {
  // The position in this list is also the combo index of the colour, because the constructor adds
  // the entries in this order and getColorFromQColor returns the position.
  static const QStringList names = {"red",    "brown",  "darkred",  "orangered", "pink",       "deeppink",
                                    "purple", "indigo", "yellow",   "gold",      "darkgreen",  "forestgreen",
                                    "green",  "lime",   "darkblue", "blue",      "mediumblue", "lightblue",
                                    "gray",   "black",  "white"};
  return names;
}

namespace {
QIcon swatch(const QColor& c) {
  QPixmap pm(64, 14);
  pm.fill(c);
  return QIcon(pm);
}
}  // namespace

PenColorItem::PenColorItem(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(64, 16));
  // The entries have no text; the colour itself travels as item data, and penColor reads it back
  // from there.
  for (const QString& n : colourNames()) addItem(swatch(QColor(n)), QString(), QColor(n));
  // With the 21 names above this is 21, which is also the index where setPenColor puts a colour
  // from outside the palette.
  m_paletteSize = count();
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &PenColorItem::penColorDidChange);
}

// Alpha is ignored. For example (0, 255, 0) gives 13, the entry "lime", since "green" at 12 is the
// darker (0, 128, 0).
int PenColorItem::getColorFromQColor(const QColor& c) {
  const QStringList& names = colourNames();
  for (int i = 0; i < names.size(); ++i) {
    const QColor p(names[i]);
    if (p.red() == c.red() && p.green() == c.green() && p.blue() == c.blue()) return i;
  }
  return -1;
}

// A colour the palette lacks gets an entry of its own, so it reads back unchanged until the user picks another.
void PenColorItem::setPenColor(const QColor& c) {
  const int i = getColorFromQColor(c);
  if (i >= 0) {
    // Select first, then drop the extra entry. Removing it while it is still current would make
    // the combo pick a neighbour and report that as one more colour change.
    setCurrentIndex(i);
    while (count() > m_paletteSize) removeItem(count() - 1);
    return;
  }
  // The extra entry is reused, so the combo never holds more than one colour beyond the palette.
  if (count() > m_paletteSize) {
    setItemData(m_paletteSize, c);
    setItemIcon(m_paletteSize, swatch(c));
  } else {
    addItem(swatch(c), QString(), c);
  }
  setCurrentIndex(m_paletteSize);
}

QColor PenColorItem::penColor() const {
  const int i = currentIndex();
  // With nothing selected the first palette colour, red, stands in.
  if (i < 0) return QColor(colourNames()[0]);
  return itemData(i).value<QColor>();
}

PenStyleItem::PenStyleItem(QWidget* parent) : QComboBox(parent) {
  setIconSize(QSize(64, 16));
  // The index in this array is the value that HvMeasureItem casts to and from ePenStyle, so the
  // order must stay in step with that enum and with the image names below.
  const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
  const char* images[] = {"line_solid", "line_dashed", "line_dotted", "line_dash_dot", "line_dash_dot_dot"};
  for (int i = 0; i < 5; ++i) {
    const QString res = QString(":/images/%1.png").arg(images[i]);
    if (QFile::exists(res)) {
      addItem(QIcon(res), QString());
      continue;
    }
    // Without an image resource the entry is painted here: a 2 pixel line in the entry's own style
    // on a transparent ground.
    QPixmap pm(64, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2, styles[i]));
    p.drawLine(2, 8, 62, 8);
    addItem(QIcon(pm), QString());
  }
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &PenStyleItem::penStyleDidChange);
}

// ---- label choice

namespace {
// One selectable label: its bit in tagShapeLabel, the vocabulary key of its text, and an optional
// second key joined to it with " & ".
struct LabelEntry {
  quint32 bit;
  const char* key;
  const char* second;
};
// The order, from the highest bit down, fixes both the order in the combo and which entry
// setShowLabel picks when several bits are set.
constexpr LabelEntry kLabelEntries[] = {
    {0x100, "ids_sheet5", "ids_width"}, {0x80, "ids_sheet3", nullptr},   {0x40, "ids_sheet9", nullptr},
    {0x20, "ids_angle", nullptr},       {0x10, "ids_position", nullptr}, {0x08, "ids_sheet5", nullptr},
    {0x04, "ids_labelaxis", nullptr},   {0x02, "ids_sheet4", nullptr},   {0x01, "ids_perimeter", nullptr},
};
}  // namespace

LabelItem::LabelItem(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // Its choices arrive with the shape, after the first size was asked: the size follows them.
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Index 0 stays for the life of the combo; setShapeLabel replaces just what follows it.
  addItem("None");
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &LabelItem::onCurrentIndexChanged);
}

void LabelItem::setShapeLabel(const tagShapeLabel& s) {
  // An empty mask or the mask already in use leaves the entries as they are.
  if (s.bits == 0 || s.bits == m_supported.bits) return;
  // Removing and adding entries can move the current index. The flag keeps onCurrentIndexChanged
  // from taking that for a choice and overwriting m_show.
  m_filling = true;
  while (count() > 1) removeItem(count() - 1);
  addItem("All support");
  // This list runs parallel to the combo from index 2. With supported bits 0x28 it becomes {0x20,
  // 0x08}, at combo indexes 2 and 3.
  m_entryBits.clear();
  for (const LabelEntry& e : kLabelEntries) {
    if (!(s.bits & e.bit)) continue;
    QString text = mtr(e.key);
    if (e.second) text += " & " + mtr(e.second);
    addItem(text);
    m_entryBits << e.bit;
  }
  m_supported = s;
  m_filling = false;
}

// Finds the entry for the given bits without emitting labelStatesDidChange. With 0x28 supported, 0
// selects index 0, 0x28 selects 1 and 0x08 selects 3. Bits that match no entry leave the combo
// without a selection, yet showLabel still returns them.
void LabelItem::setShowLabel(const tagShapeLabel& v) {
  if (v.bits == m_show.bits) return;
  m_show = v;
  int index = -1;
  if (v.bits == 0) {
    index = 0;
  } else if (v.bits == m_supported.bits) {
    index = 1;
  } else {
    // The first common bit decides: 0x60 against a supported 0x28 shares just 0x20 and selects
    // index 2.
    for (int i = 0; i < m_entryBits.size(); ++i)
      if (m_entryBits[i] & v.bits & m_supported.bits) {
        index = i + 2;
        break;
      }
  }
  m_filling = true;
  setCurrentIndex(index);
  m_filling = false;
}

// Turns a chosen index back into bits, the reverse of setShowLabel. Index -1 means no selection
// and changes nothing.
void LabelItem::onCurrentIndexChanged(int i) {
  if (m_filling || i < 0) return;
  if (i == 0)
    m_show = 0;
  else if (i == 1)
    m_show = m_supported;
  else if (i - 2 < m_entryBits.size())
    m_show = m_entryBits[i - 2];
  emit labelStatesDidChange();
}

// ---- texts and numbers

InfoBaseItem::InfoBaseItem(int kind, QWidget* parent) : QLabel(parent), m_kind(kind), m_edit(new QLineEdit(this)) {
  // The line edit is a child laid over the label. Read-only doubles as the mark that no edit is
  // open, which onEditingFinish checks.
  setAlignment(Qt::AlignCenter);
  m_edit->hide();
  m_edit->setReadOnly(true);
  connect(m_edit, &QLineEdit::editingFinished, this, &InfoBaseItem::onEditingFinish);
}

void InfoBaseItem::setString(const QString& s) {
  m_text = s;
  // A null string means "no value" and shows as dashes while the cell can't be edited; an empty
  // but non-null string shows as blank.
  setText(s.isNull() && !m_editable ? QString("--") : s);
}

void InfoBaseItem::setNumber(const double& v) {
  m_number = v;
  // Negative numbers stand for "no value". The text is rounded to two decimals, but m_number keeps
  // the full value: 3.14159 shows as 3.14.
  setText(v < 0 ? QString("--") : QString::number(v, 'f', 2));
}

bool InfoBaseItem::isEditing() const { return m_edit->isVisible() || !m_edit->isReadOnly(); }

// The line edit isn't in a layout, so it has to follow the label's size by hand.
void InfoBaseItem::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  m_edit->setGeometry(rect());
}

// Opens or closes the editor and, on closing, takes over the typed text. A cell that isn't
// editable, or is locked, ignores both calls.
void InfoBaseItem::setEditState(bool on) {
  if (!m_editable || m_locked) return;
  if (m_kind == eItemMultiLine) {
    // Multi-line text is edited wholly inside the modal dialog, so there is no open state to
    // close.
    if (!on) return;
    TextEditDialog dlg(text(), this);
    if (dlg.exec() != QDialog::Accepted || dlg.getTextString() == text()) return;
    setString(dlg.getTextString());
    emit contentDidChange();
    return;
  }
  if (on) {
    m_edit->setGeometry(rect());
    m_edit->show();
    m_edit->setReadOnly(false);
    // Editing starts from the displayed text, so a number is offered with its two decimals, or as
    // dashes when it is negative.
    m_edit->setText(text());
    m_edit->selectAll();
    m_edit->setFocus();
    return;
  }
  m_edit->hide();
  m_edit->setReadOnly(true);
  const QString t = m_edit->text();
  // An untouched text must not be parsed back: 3.14159 shown as 3.14 would otherwise lose its
  // remaining digits just by opening and closing the cell.
  if (t == text()) return;
  if (m_kind == eItemNumber) {
    bool ok = false;
    const double v = parseDecimal(t, &ok);
    // Text that doesn't parse leaves the stored number alone.
    if (ok) setNumber(v);
  } else {
    setString(t);
  }
  emit contentDidChange();
}

// QLineEdit reports the end of editing on Return and also on loss of focus; once the edit is
// closed, a later report stops here.
void InfoBaseItem::onEditingFinish() {
  if (m_edit->isReadOnly()) return;
  setEditState(false);
}

InfoPointItem::InfoPointItem(QWidget* parent)
    : QWidget(parent),
      m_x(new InfoBaseItem(eItemNumber, this)),
      m_y(new InfoBaseItem(eItemNumber, this)),
      m_open(new QLabel("(", this)),
      m_comma(new QLabel(",", this)),
      m_close(new QLabel(")", this)) {
  auto* l = new QHBoxLayout(this);
  l->setSpacing(0);
  l->setContentsMargins(5, 0, 5, 0);
  m_open->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_close->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->addWidget(m_open, 1);
  l->addWidget(m_x, 4);
  l->addWidget(m_comma, 0);
  l->addWidget(m_y, 4);
  l->addWidget(m_close, 1);
  connect(m_x, &InfoBaseItem::contentDidChange, this, &InfoPointItem::onBaseContentChanged);
  connect(m_y, &InfoBaseItem::contentDidChange, this, &InfoPointItem::onBaseContentChanged);
  setPoint(QPointF());
}

// Exactly (0, 0) means "no point": the brackets, the comma and y are hidden, and x gets -1 so that
// it shows dashes. Any other point shows as (x,y).
void InfoPointItem::setPoint(const QPointF& p) {
  m_point = p;
  const bool none = p.x() == 0.0 && p.y() == 0.0;
  m_open->setVisible(!none);
  m_comma->setVisible(!none);
  m_close->setVisible(!none);
  m_y->setVisible(!none);
  m_x->setNumber(none ? -1 : p.x());
  if (!none) m_y->setNumber(p.y());
}

// Runs when either coordinate was edited and rebuilds the point from both. A pair of zeros would
// read as "no point", so it is not taken over and not reported.
void InfoPointItem::onBaseContentChanged() {
  const QPointF p(m_x->number(), m_y->number());
  if (p.x() == 0.0 && p.y() == 0.0) return;
  setPoint(p);
  emit pointChannged();
}

// ---- the uniform item

HvMeasureItem::HvMeasureItem(int kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  int minWidth = 100;
  // The kind fixes the concrete class of m_inner for good. The static casts in the methods below
  // depend on exactly this mapping, so a new kind needs its case here and in each of them.
  switch (kind) {
    case eItemVisible: {
      auto* w = new VisibleItem(this);
      connect(w, &CButtonItem::buttonStateDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 60;
      break;
    }
    case eItemLock: {
      auto* w = new LockItem(this);
      connect(w, &CButtonItem::buttonStateDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 60;
      break;
    }
    case eItemLabel: {
      auto* w = new LabelItem(this);
      connect(w, &LabelItem::labelStatesDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 90;
      break;
    }
    case eItemPenWidth: {
      auto* w = new PenWidthItem(this);
      connect(w, &PenWidthItem::penWidthDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 90;
      break;
    }
    case eItemPenColor: {
      auto* w = new PenColorItem(this);
      connect(w, &PenColorItem::penColorDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 90;
      break;
    }
    case eItemPenStyle: {
      auto* w = new PenStyleItem(this);
      connect(w, &PenStyleItem::penStyleDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 90;
      break;
    }
    case eItemPoint: {
      auto* w = new InfoPointItem(this);
      connect(w, &InfoPointItem::pointChannged, this, &HvMeasureItem::contentChanged);
      m_inner = w, minWidth = 140;
      break;
    }
    // The remaining kinds are text and numbers, and they share InfoBaseItem. A null string makes a
    // new cell start with dashes.
    default: {
      auto* w = new InfoBaseItem(kind, this);
      w->setString(QString());
      connect(w, &InfoBaseItem::contentDidChange, this, &HvMeasureItem::contentChanged);
      m_inner = w;
      break;
    }
  }
  l->addWidget(m_inner);
  setMinimumWidth(minWidth);
}

// For the whole setContent and getContent family the argument type must fit the kind. A mismatch
// does nothing, and getContent then leaves *v untouched, so the caller should initialise it.
void HvMeasureItem::setContent(const bool& v) {
  if (m_kind == eItemVisible || m_kind == eItemLock) static_cast<CButtonItem*>(m_inner)->setSelected(v);
}
void HvMeasureItem::getContent(bool* v) const {
  if (m_kind == eItemVisible || m_kind == eItemLock) *v = static_cast<CButtonItem*>(m_inner)->selected();
}
void HvMeasureItem::setContent(const int& v) {
  if (m_kind == eItemPenWidth) static_cast<PenWidthItem*>(m_inner)->setValue(v);
}
void HvMeasureItem::getContent(int* v) const {
  if (m_kind == eItemPenWidth) *v = static_cast<PenWidthItem*>(m_inner)->value();
}
void HvMeasureItem::setContent(const QColor& v) {
  if (m_kind == eItemPenColor) static_cast<PenColorItem*>(m_inner)->setPenColor(v);
}
void HvMeasureItem::getContent(QColor* v) const {
  if (m_kind == eItemPenColor) *v = static_cast<PenColorItem*>(m_inner)->penColor();
}
void HvMeasureItem::setContent(const ePenStyle& v) {
  // A style outside 0 to 4 clears the selection, and getContent then returns -1 cast to ePenStyle.
  if (m_kind == eItemPenStyle) static_cast<PenStyleItem*>(m_inner)->setCurrentIndex(v >= 0 && v <= 4 ? v : -1);
}
void HvMeasureItem::getContent(ePenStyle* v) const {
  if (m_kind == eItemPenStyle) *v = static_cast<ePenStyle>(static_cast<PenStyleItem*>(m_inner)->currentIndex());
}
void HvMeasureItem::setContent(const QString& v) {
  if (m_kind == eItemLine || m_kind == eItemMultiLine) static_cast<InfoBaseItem*>(m_inner)->setString(v);
}
void HvMeasureItem::getContent(QString* v) const {
  if (m_kind == eItemLine || m_kind == eItemMultiLine) *v = static_cast<InfoBaseItem*>(m_inner)->string();
}
void HvMeasureItem::setContent(const double& v) {
  if (m_kind == eItemNumber) static_cast<InfoBaseItem*>(m_inner)->setNumber(v);
}
void HvMeasureItem::getContent(double* v) const {
  if (m_kind == eItemNumber) *v = static_cast<InfoBaseItem*>(m_inner)->number();
}
void HvMeasureItem::setContent(const QPointF& v) {
  if (m_kind == eItemPoint) static_cast<InfoPointItem*>(m_inner)->setPoint(v);
}
void HvMeasureItem::getContent(QPointF* v) const {
  if (m_kind == eItemPoint) *v = static_cast<InfoPointItem*>(m_inner)->point();
}
void HvMeasureItem::setLabelContent(const tagShapeLabel& s) {
  if (m_kind == eItemLabel) static_cast<LabelItem*>(m_inner)->setShapeLabel(s);
}
void HvMeasureItem::setContent(const tagShapeLabel& v) {
  if (m_kind == eItemLabel) static_cast<LabelItem*>(m_inner)->setShowLabel(v);
}
void HvMeasureItem::getContent(tagShapeLabel* v) const {
  if (m_kind == eItemLabel) *v = static_cast<LabelItem*>(m_inner)->showLabel();
}

// The ranges compare kind numbers, so they depend on the order of the enum: a kind inserted
// between eItemLabel and eItemPenStyle would be disabled by a lock as well.
void HvMeasureItem::setLock(const bool& on) {
  m_lock = on;
  if (m_kind == eItemVisible || (m_kind >= eItemLabel && m_kind <= eItemPenStyle)) m_inner->setEnabled(!on);
  if (m_kind >= eItemLine && m_kind <= eItemNumber) static_cast<InfoBaseItem*>(m_inner)->setLocked(on);
  if (m_kind == eItemPoint) {
    static_cast<InfoPointItem*>(m_inner)->xItem()->setLocked(on);
    static_cast<InfoPointItem*>(m_inner)->yItem()->setLocked(on);
  }
}

void HvMeasureItem::setEditable(const bool& on) {
  m_editable = on;
  if (m_kind >= eItemVisible && m_kind <= eItemPenStyle) m_inner->setEnabled(on);
  if (m_kind >= eItemLine && m_kind <= eItemNumber) {
    auto* b = static_cast<InfoBaseItem*>(m_inner);
    b->setEditable(on);
    b->setString(b->string());  // a null text reads "--" only while not editable
    // setString has just replaced the label's text, so a number cell has to format its number
    // again.
    if (m_kind == eItemNumber) b->setNumber(b->number());
  }
  if (m_kind == eItemPoint) {
    static_cast<InfoPointItem*>(m_inner)->xItem()->setEditable(on);
    static_cast<InfoPointItem*>(m_inner)->yItem()->setEditable(on);
  }
}

// In a point cell the half that was hit decides: at a width of 140, x position 69 edits x and 70
// edits y. Locked or read-only cells are turned away by setEditState.
void HvMeasureItem::beginEdit(QPoint pos) {
  if (m_kind == eItemPoint) {
    auto* p = static_cast<InfoPointItem*>(m_inner);
    (m_inner->width() / 2 > pos.x() ? p->xItem() : p->yItem())->setEditState(true);
  } else if (m_kind >= eItemLine && m_kind <= eItemNumber) {
    static_cast<InfoBaseItem*>(m_inner)->setEditState(true);
  }
}

// ---- dialogs

void plainDialog(QDialog* d, const char* title) {
  d->setWindowTitle(mtr(title));
  d->setWindowFlags(d->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMaximizeButtonHint);
}

QPushButton* addOkCancelRow(QDialog* d, QBoxLayout* into, bool okDefault) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(mtr("ids_cancel"), d);
  // Buttons in a QDialog are auto-default, so without this the Return key could trigger Cancel.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(mtr("ids_ok"), d);
  ok->setDefault(okDefault);
  row->addWidget(cancel);
  row->addWidget(ok);
  into->addLayout(row);
  // Cancel is wired here, while the owner connects OK itself because it may check the input first,
  // as TextEditDialog does.
  QObject::connect(cancel, &QPushButton::released, d, &QDialog::reject);
  return ok;
}

// ---- text entry

TextEditDialog::TextEditDialog(QString text, QWidget* parent) : QDialog(parent), m_edit(new QTextEdit(this)) {
  plainDialog(this, "ids_text");
  auto* v = new QVBoxLayout(this);
  auto* frame = new QFrame(this);
  auto* fl = new QVBoxLayout(frame);
  m_edit->setMaximumHeight(80);
  m_edit->setMinimumWidth(120);
  m_edit->setLineWrapMode(QTextEdit::NoWrap);
  m_edit->setPlainText(text);
  fl->addWidget(m_edit);
  v->addWidget(frame);
  m_ok = addOkCancelRow(this, v, false);
  connect(m_ok, &QPushButton::released, this, &TextEditDialog::onAccept);
  // The size is fixed last, when the layout holds everything that sizeHint has to measure.
  setFixedSize(sizeHint());
  m_edit->setFocus();
}

QString TextEditDialog::getTextString() const { return m_edit->toPlainText(); }

// Empty text counts as cancelled, so InfoBaseItem keeps its old text when the user clears the
// field and presses OK. A single space or line break is not empty.
void TextEditDialog::onAccept() {
  if (getTextString().isEmpty())
    reject();
  else
    accept();
}
