/*
 * Builds two settings pages: a checklist of table columns and a tree with one pen editor per shape
 * type. The checklist passes its states as bools matched by row, so both ends depend on the order
 * of getInfoList(true). On the tree page, setProps fills props and the editors, and a user's edit
 * travels from an HvMeasureItem through treeItemChanged to onTreeItemChanged, which writes it back
 * to props. Loading values into an editor is silent, so it does not enter that path.
 */
#include "settings_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "measure_host.h"
#include "measure_items.h"
#include "vocabulary.h"

// Covers types 0 to 24, which lets one index serve as shape type, tree row and position in
// m_editors. This relies on the two cross lines holding the highest numbers, 25 and 26.
constexpr int kEditableTypes = 25;  // the cross lines are never drawn by the user

HvOptionPanel::HvOptionPanel(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this)) {
  m_list->setAlternatingRowColors(true);
  auto* l = new QHBoxLayout(this);
  l->setSpacing(10);
  l->addWidget(m_list);
  const QStringList fixed = {mtr("ids_layer0"), mtr("ids_lock"), mtr("ids_type")};
  for (const QString& t : getInfoList(true)) {
    auto* item = new QListWidgetItem(t, m_list);
    item->setCheckState(Qt::Checked);
    // Without Qt::ItemIsUserCheckable the view does not toggle the box itself; onItemClicked does.
    // Adding that flag would make a click on the box toggle twice.
    item->setFlags(fixed.contains(t) ? Qt::NoItemFlags : Qt::ItemIsEnabled);
  }
  connect(m_list, &QListWidget::itemClicked, this, &HvOptionPanel::onItemClicked);
}

void HvOptionPanel::setStates(const QList<bool>& states) {
  // States are matched by row alone, so a list of another length is ignored as a whole and the
  // present ticks stay.
  if (states.size() != m_list->count()) return;
  for (int i = 0; i < states.size(); ++i) m_list->item(i)->setCheckState(states[i] ? Qt::Checked : Qt::Unchecked);
}

QList<bool> HvOptionPanel::getStates() const {
  QList<bool> l;
  for (int i = 0; i < m_list->count(); ++i) l << (m_list->item(i)->checkState() == Qt::Checked);
  return l;
}

void HvOptionPanel::onItemClicked(QListWidgetItem* item) {
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

PropTreeItem::PropTreeItem(int width, QColor colour, ePenStyle style, QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(this);
  outer->addWidget(box);
  auto* g = new QGridLayout(box);
  g->setSpacing(0);
  g->setContentsMargins(5, 5, 5, 5);
  m_width = new HvMeasureItem(eItemPenWidth, box);
  m_color = new HvMeasureItem(eItemPenColor, box);
  m_style = new HvMeasureItem(eItemPenStyle, box);
  const char* keys[] = {"ids_linewidth", "ids_linecolor", "ids_linestyle"};
  HvMeasureItem* items[] = {m_width, m_color, m_style};
  for (int i = 0; i < 3; ++i) {
    items[i]->setEditable(true);
    g->addWidget(new QLabel(mtr(keys[i]), box), i, 0);
    g->addWidget(items[i], i, 1);
  }
  set(width, colour, style);
  // Connected only after the initial set, so building the editor announces no change.
  for (HvMeasureItem* i : items) connect(i, &HvMeasureItem::contentChanged, this, &PropTreeItem::treeItemChanged);
}

void PropTreeItem::set(int width, const QColor& colour, ePenStyle style) {
  // Blocks all three items, so that loading a pen does not look like a user's edit and make the
  // panel write back a half-loaded pen.
  const QSignalBlocker b1(m_width), b2(m_color), b3(m_style);
  m_width->setContent(width);
  m_color->setContent(colour);
  m_style->setContent(style);
}

int PropTreeItem::getWidth() const {
  int w = 0;
  m_width->getContent(&w);
  return w;
}

QColor PropTreeItem::getColor() const {
  QColor c;
  m_color->getContent(&c);
  return c;
}

ePenStyle PropTreeItem::getStyle() const {
  ePenStyle s = ePenSolid;
  m_style->getContent(&s);
  return s;
}

HvShapeSetPanel::HvShapeSetPanel(QWidget* parent) : QWidget(parent), m_tree(new QTreeWidget(this)) {
  m_tree->header()->hide();
  m_tree->setSelectionMode(QAbstractItemView::NoSelection);
  for (int t = 0; t < kEditableTypes; ++t) {
    auto* top = new QTreeWidgetItem(m_tree, {typeToStringFull(t)});
    auto* child = new QTreeWidgetItem(top);
    auto* editor = new PropTreeItem(0, QColor("red"), ePenSolid, m_tree);
    m_tree->setItemWidget(child, 0, editor);
    connect(editor, &PropTreeItem::treeItemChanged, this, &HvShapeSetPanel::onTreeItemChanged);
    m_editors << editor;
  }
  m_tree->expandAll();
  auto* v = new QVBoxLayout(this);
  v->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(mtr("IDD_PROP.set"), this));
  m_default = new QPushButton(mtr("ids_default"), this);
  row->addWidget(m_default);
  v->addLayout(row);
  v->addWidget(m_tree);
  connect(m_default, &QPushButton::clicked, this, &HvShapeSetPanel::onDefBtnClicked);
}

void HvShapeSetPanel::setProps(const QList<tagShapeProperty>& list) {
  props = list;
  for (int t = 0; t < kEditableTypes && t < list.size(); ++t)
    m_editors[t]->set(list[t].width, list[t].color, static_cast<ePenStyle>(list[t].style));
}

// Pads props with default pens up to the edited type before writing. With 3 entries and an edit of
// type 5, entries 3, 4 and 5 are appended and entry 5 is then overwritten.
void HvShapeSetPanel::onTreeItemChanged() {
  // The editor is found through sender(), so a direct call finds none, gets -1 and changes
  // nothing.
  const int t = static_cast<int>(m_editors.indexOf(qobject_cast<PropTreeItem*>(sender())));
  if (t < 0) return;
  while (props.size() <= t) props << tagShapeProperty{0, 0, getDefColor(static_cast<int>(props.size()))};
  props[t] = {m_editors[t]->getWidth(), m_editors[t]->getStyle(), m_editors[t]->getColor()};
}

void HvShapeSetPanel::onDefBtnClicked() {
  props.clear();
  for (int t = 0; t < kEditableTypes; ++t) {
    // set emits nothing, so props has to be refilled here alongside the editors.
    m_editors[t]->set(0, getDefColor(t), ePenSolid);
    props << tagShapeProperty{0, ePenSolid, getDefColor(t)};
  }
}
