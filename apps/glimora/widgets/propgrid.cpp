/*
 * Shows a tree of property items in two columns, names on the left and values on the right, with
 * an editor chosen by each item's class and value type. The model keeps no values: its indexes
 * carry pointers to the items, so it must be reset when items come or go. The delegate writes an
 * edit into the item and then reports it through NotifyChanged. The items call back into the
 * control, through onInvalidate to refresh the shown values and through onLayout to rebuild the
 * tree, which waits for the event loop.
 */
#include "widgets/propgrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <climits>
#include <cstring>

#include "platform/dpi.h"
#include "widgets/controls.h"

namespace grid {

namespace {

// A COLORREF has red in its lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor Qc(COLORREF c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// Items without a parent are the groups; null counts as no group.
bool IsGroup(const PropertyItem* i) { return i && !i->Parent(); }

// Which classes open an editor even when their text is read-only.
bool HasEditor(const PropertyItem& i) {
  switch (i.Class()) {
    case ItemClass::Plain: return i.editable;
    case ItemClass::EditDlg: return true;
    default: return true;
  }
}

QIcon SampleIcon(const PropertyItem& item, int option, QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::white);
  QPainter p(&pm);
  const QRect r(0, 0, size.width(), size.height());
  if (item.Class() == ItemClass::LineStyle) DrawLineStyleSample(p, r, Qt::black, Qt::white, option);
  else DrawArrowSample(p, r, Qt::black, Qt::white, option + (item.variant == 1 ? 1 : 0));
  return QIcon(pm);
}

// The font of a LOGFONTW and back (face, height in pixels, weight, italic).
QFont FontOf(const LOGFONTW& lf) {
  QFont f(WToQt(WString(lf.lfFaceName)));
  // The sign is dropped, as a LOGFONTW may give the height as a negative number. Zero keeps Qt's
  // default size.
  if (lf.lfHeight) f.setPixelSize(std::abs(static_cast<int>(lf.lfHeight)));
  // Only two weights survive the round trip: 600 becomes normal here and comes back as 400.
  if (lf.lfWeight) f.setWeight(lf.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
  f.setItalic(lf.lfItalic != 0);
  return f;
}
void ToLogFont(const QFont& f, LOGFONTW& lf) {
  // lfFaceName holds 32 units; cutting the name at 31 leaves room for the final zero, which the
  // memset provides.
  const WString face = QtToW(f.family()).substr(0, 31);
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  std::memcpy(lf.lfFaceName, face.data(), face.size() * sizeof(char16_t));
  // pixelSize() is -1 for a font set in points. Its size is then converted at 96 dpi, so 12 points
  // give -16; the minus sign marks a character height.
  lf.lfHeight = -(f.pixelSize() > 0 ? f.pixelSize() : f.pointSize() * 96 / 72);
  lf.lfWeight = f.bold() ? 700 : 400;
  lf.lfItalic = f.italic() ? 1 : 0;
}

}  // namespace

// ---- samples ---------------------------------------------------------------------------------------------------

void DrawLineStyleSample(QPainter& p, const QRect& r, QColor line, QColor background, int style) {
  p.fillRect(r, background);
  static const Qt::PenStyle styles[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
  // A style outside 0 to 4 is drawn as a solid line.
  QPen pen(line, 1, styles[style < 0 || style > 4 ? 0 : style]);
  p.setPen(pen);
  const int y = r.center().y();
  p.drawLine(r.left() + 4, y, r.right() - 4, y);
}

void DrawArrowSample(QPainter& p, const QRect& r, QColor line, QColor background, int end) {
  p.fillRect(r, background);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(line, 1));
  // The right end stays 8 pixels inside because the filled head reaches 4 pixels past x1.
  const int y = r.center().y(), x0 = r.left() + 4, x1 = r.right() - 8;
  p.drawLine(x0, y, x1, y);
  // Half the height of an end, at least 3 pixels: a rectangle 12 pixels high gives 3, one 20 high
  // gives 5. The heads are twice as long as this.
  const int h = std::max(3, r.height() / 4);
  switch (end) {
    case 1: {  // filled head
      QPainterPath path;
      path.moveTo(x1 + 4, y), path.lineTo(x1 - 2 * h, y - h), path.lineTo(x1 - 2 * h, y + h), path.closeSubpath();
      p.fillPath(path, line);
      break;
    }
    case 2: p.drawLine(x1, y, x1 - 2 * h, y - h), p.drawLine(x1, y, x1 - 2 * h, y + h); break;  // open head
    case 3: p.drawLine(x1, y - h, x1, y + h); break;                                               // bar
    case 4: p.setBrush(line), p.drawEllipse(QPoint(x1, y), h - 1, h - 1), p.setBrush(Qt::NoBrush); break;
    case 5: p.drawRect(x1 - h, y - h, 2 * h, 2 * h); break;
    // End 0 and unknown numbers leave just the line.
    default: break;
  }
}

// ---- model -----------------------------------------------------------------------------------------------------

PropertyGridModel::PropertyGridModel(PropertyGridItems& items, QObject* parent) : QAbstractItemModel(parent), items_(items) {}

QModelIndex PropertyGridModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column > 1) return {};
  // An invalid parent stands for the root, whose rows are the groups. A null item turns into an
  // invalid index.
  PropertyItem* item = parent.isValid() ? Item(parent)->SubItem(static_cast<size_t>(row)) : items_.Group(static_cast<size_t>(row));
  return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex PropertyGridModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  PropertyItem* p = Item(child)->Parent();
  if (!p) return {};
  // A group has no parent to count its row in, so its place is searched in the list. Parent
  // indexes use column 0, the only column with children.
  for (size_t g = 0; g < items_.GroupCount(); ++g)
    if (items_.Group(g) == p) return createIndex(static_cast<int>(g), 0, p);
  return createIndex(p->IndexInParent(), 0, p);
}

int PropertyGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(parent.isValid() ? Item(parent)->SubItemCount() : items_.GroupCount());
}

// A group that is not in the list gives an invalid index; a sub-item is not looked up but takes
// its row from its parent.
QModelIndex PropertyGridModel::IndexOf(const PropertyItem* item, int column) const {
  if (!item) return {};
  if (!item->Parent()) {
    for (size_t g = 0; g < items_.GroupCount(); ++g)
      if (items_.Group(g) == item) return createIndex(static_cast<int>(g), column, const_cast<PropertyItem*>(item));
    return {};
  }
  return createIndex(item->IndexInParent(), column, const_cast<PropertyItem*>(item));
}

QVariant PropertyGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const PropertyItem* item = Item(index);
  if (role == Qt::FontRole && IsGroup(item)) {
    QFont f = QApplication::font();
    f.setBold(true);
    return f;
  }
  if (role == Qt::BackgroundRole) return IsGroup(item) && groupBackground.isValid() ? QVariant(groupBackground) : QVariant();
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole) return {};
  if (index.column() == 0) return role == Qt::DecorationRole ? QVariant() : WToQt(item->Name());
  if (IsGroup(item)) return {};
  if (role == Qt::DecorationRole) {
    // The automatic choice leaves the stored colour untouched, so the flag decides which of the
    // two the swatch shows.
    if (item->Class() == ItemClass::Colour && std::holds_alternative<Colour>(item->GetValue())) {
      QPixmap pm(14, 14);
      pm.fill(Qc(item->automaticChosen ? item->automaticColour : std::get<Colour>(item->GetValue()).value));
      return QIcon(pm);
    }
    return {};
  }
  if (std::holds_alternative<bool>(item->GetValue())) return WToQt(item->Bool() ? trueText : falseText);
  return WToQt(item->FormatProperty());
}

Qt::ItemFlags PropertyGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const PropertyItem* item = Item(index);
  if (index.column() == 1 && !IsGroup(item) && HasEditor(*item)) f |= Qt::ItemIsEditable;
  return f;
}

void PropertyGridModel::ValuesChanged() {
  for (size_t g = 0; g < items_.GroupCount(); ++g) {
    const QModelIndex gi = index(static_cast<int>(g), 0);
    const int n = rowCount(gi);
    // An empty group has no last row to name, so it is skipped.
    if (n) emit dataChanged(index(0, 0, gi), index(n - 1, 1, gi));
  }
}

// ---- the check list --------------------------------------------------------------------------------------------

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent) {
  // The other methods cast model() to this type without a check, so the model must not be
  // replaced.
  setModel(new QStandardItemModel(this));
  // Mouse events of an item view arrive at its viewport, not at the view itself.
  view()->viewport()->installEventFilter(this);
}

void CCheckComboBox::AddEntry(const WString& text, bool checked) {
  auto* m = static_cast<QStandardItemModel*>(model());
  auto* it = new QStandardItem(WToQt(text));
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  it->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  m->appendRow(it);
}

void CCheckComboBox::SetCheck(int index, bool checked) {
  auto* m = static_cast<QStandardItemModel*>(model());
  // An index without an entry changes nothing, and GetCheck reports it as unchecked.
  if (QStandardItem* it = m->item(index)) it->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  update();
}

bool CCheckComboBox::GetCheck(int index) const {
  auto* m = static_cast<QStandardItemModel*>(model());
  QStandardItem* it = m->item(index);
  return it && it->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CCheckComboBox::hidePopup() {
  // A toggle swallows one request to hide; the flag is cleared here so that the next request
  // closes the list.
  if (keepOpen_) {
    keepOpen_ = false;
    return;
  }
  QComboBox::hidePopup();
}

bool CCheckComboBox::eventFilter(QObject* o, QEvent* e) {
  if (o == view()->viewport() && e->type() == QEvent::MouseButtonRelease) {
    const QModelIndex i = view()->indexAt(static_cast<QMouseEvent*>(e)->pos());
    if (i.isValid()) {
      SetCheck(i.row(), !GetCheck(i.row()));
      // Set before onToggle runs, so the list is already held open while the handler works.
      keepOpen_ = true;
      if (onToggle) onToggle(i.row());
      return true;  // the list stays open
    }
  }
  return QComboBox::eventFilter(o, e);
}

// ---- editors ---------------------------------------------------------------------------------------------------

PropertyGridDelegate::PropertyGridDelegate(PropertyGridModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void PropertyGridDelegate::Commit(PropertyItem& item) const { model_.Items().NotifyChanged(item); }

QWidget* PropertyGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  PropertyItem* item = PropertyGridModel::Item(index);
  if (!item || index.column() != 1) return nullptr;
  const int listHeight = ScaleY(400);
  switch (item->Class()) {
    case ItemClass::Plain:
      if (std::holds_alternative<bool>(item->GetValue())) {
        auto* c = new QComboBox(parent);
        // False comes first, so the index equals the value as 0 or 1. setEditorData and
        // setModelData both rely on this order.
        c->addItems({WToQt(model_.falseText), WToQt(model_.trueText)});
        return c;
      }
      if (std::holds_alternative<int>(item->GetValue())) {
        auto* s = new QSpinBox(parent);
        s->setRange(-999999, 999999);  // the list puts values outside the item's range back to the bound
        if (!item->spin) s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return s;
      }
      return new QLineEdit(parent);
    case ItemClass::Combo: case ItemClass::Segment: case ItemClass::LineStyle: case ItemClass::LineArrow: {
      auto* c = new QComboBox(parent);
      const bool samples = item->Class() == ItemClass::LineStyle || item->Class() == ItemClass::LineArrow;
      // The sample leaves 40 pixels of the cell free, but falls back to 60 when 40 or less would
      // remain: a cell 200 wide gives 160, one 80 wide gives 60.
      if (samples) c->setIconSize(QSize(option.rect.width() - 40 > 40 ? option.rect.width() - 40 : 60, 12));
      for (size_t i = 0; i < item->Options().size(); ++i) {
        if (samples) c->addItem(SampleIcon(*item, static_cast<int>(i), c->iconSize()), QString());
        else c->addItem(WToQt(item->Options()[i]));
      }
      // Five entries ask for 104 pixels; a long list stops at listHeight.
      c->view()->setMinimumHeight(std::min(listHeight, c->count() * 20 + 4));
      return c;
    }
    case ItemClass::Label: {
      auto* c = new CCheckComboBox(parent);
      for (size_t i = 0; i < item->Options().size(); ++i) c->AddEntry(item->Options()[i], item->checked.count(static_cast<int>(i)) > 0);
      // Each toggle updates the item's checks and text at once.
      c->onToggle = [this, c, item](int) {
        // Rebuilt from the boxes each time rather than patched, so the set cannot drift from what
        // the list shows.
        item->checked.clear();
        for (int i = 0; i < c->count(); ++i)
          if (c->GetCheck(i)) item->checked.insert(i);
        c->lineEdit()->setText(WToQt(item->FormatProperty()));
        Commit(*item);
      };
      // The line edit exists only once the box is editable, and onToggle writes to it. Read-only,
      // it can show the text of all the checks instead of a single entry.
      c->setEditable(true);
      c->lineEdit()->setReadOnly(true);
      c->lineEdit()->setText(WToQt(item->FormatProperty()));
      // Waits for the event loop, so that the view can place the editor before the list opens. The
      // timer is tied to the box and lapses if the box is deleted first.
      QTimer::singleShot(0, c, [c] { c->showPopup(); });
      return c;
    }
    case ItemClass::EditDlg: {
      auto* w = new QWidget(parent);
      auto* l = new QHBoxLayout(w);
      l->setContentsMargins(0, 0, 0, 0), l->setSpacing(0);
      auto* e = new QLineEdit(WToQt(item->Text()), w);
      e->setReadOnly(true);
      auto* b = new QToolButton(w);
      b->setText(QStringLiteral("..."));
      l->addWidget(e), l->addWidget(b);
      // The editor is the connection's context, so the handler goes away with it. Any change is
      // left to onButton; setModelData takes nothing from this editor.
      QObject::connect(b, &QToolButton::clicked, w, [this, item] {
        if (model_.Items().onButton) model_.Items().onButton(*item, item->message);
      });
      w->setFocusProxy(e);
      return w;
    }
    case ItemClass::Colour: {
      auto* b = new CColorButton(item->automaticColour, 8, parent);
      // kAutomatic stands for the automatic choice in the button and is turned back into the flag
      // by setModelData.
      if (std::holds_alternative<Colour>(item->GetValue()))
        b->SetColor(item->automaticChosen ? CColorButton::kAutomatic : std::get<Colour>(item->GetValue()).value);
      return b;
    }
    case ItemClass::Font: {
      auto* b = new QPushButton(WToQt(item->FormatProperty()), parent);
      QObject::connect(b, &QPushButton::clicked, b, [this, b, item] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FontOf(item->font), b);
        // A cancelled dialog leaves the font as it was and reports nothing.
        if (!ok) return;
        ToLogFont(f, item->font);
        Commit(*item);
        // The font is changed outside setModelData, so the view has to be told to show the new
        // text.
        model_.ValuesChanged();
      });
      return b;
    }
  }
  return nullptr;
}

void PropertyGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  PropertyItem* item = PropertyGridModel::Item(index);
  // The check list is tested before QComboBox because it is one too; createEditor has already
  // filled it. The colour, font and dialog editors also get their contents there and match no
  // branch.
  if (auto* s = dynamic_cast<QSpinBox*>(editor)) s->setValue(item->Int());
  else if (auto* c = dynamic_cast<CCheckComboBox*>(editor)) (void)c;
  else if (auto* c2 = dynamic_cast<QComboBox*>(editor)) {
    // Line styles and arrows store the option number itself. Other lists look it up, and a
    // negative result shows the first entry.
    if (std::holds_alternative<bool>(item->GetValue())) c2->setCurrentIndex(item->Bool() ? 1 : 0);
    else if (item->Class() == ItemClass::LineStyle || item->Class() == ItemClass::LineArrow) c2->setCurrentIndex(item->Int());
    else c2->setCurrentIndex(std::max(0, item->GetOptionIndex()));
  } else if (auto* e = dynamic_cast<QLineEdit*>(editor)) {
    e->setText(WToQt(item->Text()));
  }
}

void PropertyGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  PropertyItem* item = PropertyGridModel::Item(index);
  if (!item) return;
  if (auto* s = dynamic_cast<QSpinBox*>(editor)) {
    item->SetValue(s->value());
  } else if (auto* b = dynamic_cast<CColorButton*>(editor)) {
    // The pop-up's choice, taken when the editor closes.
    const COLORREF c = b->GetColor();
    // Choosing automatic only sets the flag, so the item keeps its last explicit colour.
    item->automaticChosen = c == CColorButton::kAutomatic;
    if (!item->automaticChosen) item->SetValue(Colour{c});
  } else if (dynamic_cast<CCheckComboBox*>(editor)) {
    return;  // every toggle was committed
  } else if (auto* c = dynamic_cast<QComboBox*>(editor)) {
    if (std::holds_alternative<bool>(item->GetValue())) {
      item->SetValue(c->currentIndex() == 1);
    } else if (item->Class() == ItemClass::LineStyle || item->Class() == ItemClass::LineArrow) {
      item->SetValue(c->currentIndex());
    } else {
      // Set before SetValue and cleared only after Commit, so both the item and the change
      // handlers can see which entry was picked.
      item->dropSelection = c->currentIndex();
      item->SetValue(c->currentIndex());
    }
  } else if (auto* e = dynamic_cast<QLineEdit*>(editor)) {
    // Nothing can have been typed here, so no change is reported.
    if (e->isReadOnly()) return;
    item->SetValue(QtToW(e->text()));
  } else {
    return;  // buttons commit themselves
  }
  // Reported even when the value is the same as before. The item is used again on the next line,
  // so a handler must not delete it during this call.
  Commit(*item);
  item->dropSelection = -1;
}

void PropertyGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const PropertyItem* item = PropertyGridModel::Item(index);
  // These cells show a drawn sample; the default painting would put the item's text there.
  if (index.column() == 1 && item && (item->Class() == ItemClass::LineStyle || item->Class() == ItemClass::LineArrow)) {
    const bool selected = option.state & QStyle::State_Selected;
    const QColor bg = selected ? option.palette.highlight().color() : option.palette.base().color();
    const QColor fg = selected ? QColor(Qt::white) : option.palette.text().color();
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    if (item->Class() == ItemClass::LineStyle) DrawLineStyleSample(*p, r, fg, bg, item->Int());
    else DrawArrowSample(*p, r, fg, bg, item->Int() + (item->variant == 1 ? 1 : 0));
    return;
  }
  QStyledItemDelegate::paint(p, option, index);
}

QSize PropertyGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // Leaves room around the text, with a part that grows with the display scale, and never goes
  // below the style's own height.
  s.setHeight(std::max(s.height(), QFontMetrics(option.font).height() + ScaleY(2) + 4));
  return s;
}

// ---- the control -----------------------------------------------------------------------------------------------

CPropertyGridCtrl::CPropertyGridCtrl(PropertyGridItems& items, QWidget* parent)
    : QTreeView(parent), items_(items), model_(items, this), delegate_(model_, this) {
  setModel(&model_);
  setItemDelegate(&delegate_);
  header()->hide();
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  header()->setStretchLastSection(true);
  setColumnWidth(0, 150);
  // CurrentChanged opens the editor as soon as a row becomes current, by mouse or by keyboard.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::CurrentChanged);
  setAlternatingRowColors(false);
  // The view then takes one row's height for all of them, so sizeHint must not depend on the item.
  setUniformRowHeights(true);
  setRootIsDecorated(true);
  // These callbacks replace those set earlier, so one set of items serves one control at a time.
  items_.onInvalidate = [this] {
    model_.ValuesChanged();
    viewport()->update();
  };
  // Items come and go inside an edit's commit: the tree is rebuilt once that commit returned.
  items_.onLayout = [this] {
    if (relayoutPending_) return;
    // Several requests before the timer fires lead to a single rebuild.
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] { Relayout(); });
  };
  // Connected after setModel, which gives the view a new selection model; an earlier connection
  // would listen to the old one.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    items_.selected = i.isValid() ? PropertyGridModel::Item(i) : nullptr;
  });
  Relayout();
}

void CPropertyGridCtrl::Relayout() {
  // Cleared first, so that a request made during the rebuild schedules another one.
  relayoutPending_ = false;
  model_.Reset();
  for (size_t g = 0; g < items_.GroupCount(); ++g) {
    const QModelIndex gi = model_.index(static_cast<int>(g), 0);
    // A model reset drops the spans and the open state, so both are set again for each group, the
    // open state from the group's own flag.
    setFirstColumnSpanned(static_cast<int>(g), QModelIndex(), true);
    if (const PropertyItem* group = items_.Group(g)) setExpanded(gi, group->expanded);
  }
}

void CPropertyGridCtrl::EditItem(const PropertyItem* item) {
  const QModelIndex i = ValueIndex(item);
  if (!i.isValid()) return;
  setCurrentIndex(i);  // opens the editor: the current item's change is an edit trigger
  // If the row was already current, nothing changed and no editor opened, so it is opened here. A
  // second call on an open editor is avoided.
  if (state() != QAbstractItemView::EditingState) edit(i);
}

void CPropertyGridCtrl::SetColors(QColor background, QColor text, QColor groupBackground, QColor line) {
  QPalette p = palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::AlternateBase, groupBackground);
  p.setColor(QPalette::Mid, line);
  setPalette(p);
  // The model needs the colour as well, since data() supplies the background of the group rows.
  model_.groupBackground = groupBackground;
  viewport()->update();
}

}  // namespace grid
