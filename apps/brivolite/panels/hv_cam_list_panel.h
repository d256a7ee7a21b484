// The camera list, the first panel of the column: one link label per attached camera; the placeholder
// entry (kind 0) is plain text and cannot be clicked.
#pragma once

#include <QLabel>
#include <QList>
#include <QMetaType>
#include <QString>

#include "hv_panel.h"

class QLayout;
class QVBoxLayout;

// One entry: kind 0 placeholder, 1 library camera, 2 network camera, 3 UVC camera; index into that kind's
// device table.
struct HVCamList {
  QString name;
  int kind = 0;
  int index = 0;
  bool operator==(const HVCamList&) const = default;
};
Q_DECLARE_METATYPE(HVCamList)

class HvLabel : public QLabel {
  Q_OBJECT
 public:
  HvLabel(const QString& text, int kind, int position, QWidget* parent = nullptr);
  int kind() const { return camKind; }

 signals:
  void onCamClicked(int position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int camKind;
  int position;
};

class HvCamListPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvCamListPanel(QWidget* parent);
  void initNavBar() override;
  void initGroupBox() override;

  void addCam(const QString& name, int kind, int index);
  void clearCamList();
  QList<HVCamList> getCamList() const { return entries; }
  QList<HvLabel*> labels() const;
  static void remove(QLayout* layout);

 signals:
  void camClicked(HVCamList entry);

 public slots:
  void onCamClicked(int position);

 private:
  QWidget* m_pParent;
  QVBoxLayout* listLayout = nullptr;
  QList<HVCamList> entries;
};
