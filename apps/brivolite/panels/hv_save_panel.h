// The saving-rules page: edits SSParam for images and (with kinds shown) videos, shows the next name.
#pragma once

#include <QWidget>

#include "save_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class HvSavePanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvSavePanel(bool showKinds, QWidget* parent = nullptr);

  void setParams(const SSParam& params);
  SSParam getParams() const { return rules.params; }
  QString getFileName(bool video);
  void setImageMode(bool image);
  // The running number of the counter rule; the time-lapse stop sets it back to 0.
  void resetCounter() { rules.counter = 0; }
  int counter() const { return rules.counter; }
  SaveRules& saveRules() { return rules; }
  QString exampleText() const;
  bool videoShown() const;

 public slots:
  void onCurSubPathChanged(int rule);
  void onCurRulesChanged(int rule);
  void onCurTypeChanged(int type);
  void onCurPrefixChanged(const QString& prefix);
  void onImageClicked(bool checked);
  void onVideoClicked(bool checked);
  void onBrowsePath();

 private:
  void updateExampleLabel();
  void fillTypes(bool video);

  bool showKinds;
  SaveRules rules;
  QPushButton* browseButton;
  QLineEdit* folderEdit;
  QLineEdit* prefixEdit;
  QComboBox* subPathBox;
  QComboBox* typeBox;
  QComboBox* ruleBox;
  QLabel* exampleLabel;
  QRadioButton* imageButton = nullptr;
  QRadioButton* videoButton = nullptr;
};
