/*
 * Keeps the clickable camera list as two parallel sets: the entries and one label per entry. A
 * label knows only its position, so a left click travels as a number to the panel, which looks the
 * entry up and emits it whole. Positions stay valid because entries are only appended, or cleared
 * together with their labels.
 */
#include "hv_cam_list_panel.h"

#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
QFrame* separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}
}  // namespace

HvLabel::HvLabel(const QString& text, int kind, int pos, QWidget* parent)
    : QLabel(text, parent), camKind(kind), position(pos) {}

void HvLabel::mousePressEvent(QMouseEvent* event) {
  if (camKind != 0 && event->button() == Qt::LeftButton) emit onCamClicked(position);
}

void HvLabel::enterEvent(QEvent*) {
  if (camKind == 0) return;
  setStyleSheet("QLabel{color:rgb(0, 100, 255); text-decoration: underline}");
  setCursor(Qt::PointingHandCursor);
}

void HvLabel::leaveEvent(QEvent*) {
  if (camKind == 0) return;
  setStyleSheet("color:rgb(38, 38, 38);");
  setCursor(Qt::ArrowCursor);
}

HvCamListPanel::HvCamListPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvCamListPanel::initNavBar() { makeNavBar(":/images/camera.png", "ids_cameralist", m_pParent); }

void HvCamListPanel::initGroupBox() {
  listLayout = new QVBoxLayout;
  listLayout->addWidget(separator());
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(listLayout);
}

void HvCamListPanel::addCam(const QString& name, int kind, int index) {
  // One row per kind and name: a second device of the same kind with an equal name is dropped, and
  // the first one's index stays.
  for (const HVCamList& e : entries)
    if (e.kind == kind && e.name == name) return;
  entries.append({name, kind, index});
  auto* label = new HvLabel(name, kind, static_cast<int>(entries.size()) - 1);
  listLayout->addWidget(label);
  listLayout->addWidget(separator());
  connect(label, &HvLabel::onCamClicked, this, &HvCamListPanel::onCamClicked);
}

void HvCamListPanel::clearCamList() {
  // This takes the top separator away too, hence the new one.
  remove(listLayout);
  listLayout->addWidget(separator());
  entries.clear();
}

QList<HvLabel*> HvCamListPanel::labels() const { return m_pGroupBox->findChildren<HvLabel*>(); }

void HvCamListPanel::remove(QLayout* layout) {
  // takeAt() gives up ownership, and deleting a layout item does not delete its widget, so both
  // are deleted here.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* sub = item->layout()) remove(sub);
    delete item->widget();
    delete item;
  }
}

void HvCamListPanel::onCamClicked(int position) {
  if (position >= 0 && position < entries.size()) emit camClicked(entries[position]);
}
