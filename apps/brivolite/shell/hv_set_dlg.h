// The settings dialog: saving rules, language, measurement list, object defaults and magnifications behind a
// column of page buttons. It applies nothing itself: the main window fills it and takes the values back.
#pragma once

#include <QDialog>
#include <QList>

#include "save_rules.h"

class QButtonGroup;
class QRadioButton;
class QTabWidget;
class HvSavePanel;
class HvOptionPanel;
class HvShapeSetPanel;
class HvCalibManagerPanel;

class HvLangPanel : public QWidget {
  Q_OBJECT
 public:
  // One entry per language whose file ("<code>.xml") is in `folder` (or its "i18n" folder), in the order of
  // the language table; without a folder, in languageFolder, else the program's own folder.
  explicit HvLangPanel(QWidget* parent = nullptr, const QString& folder = QString());
  static QString languageFolder;  // tests list their own files
  // Checks the first entry whose code equals `code` exactly; nothing changes when none does.
  void setLanguage(const QString& code);
  // The code of the first checked entry, or empty.
  QString getLanguage() const;
  const QList<QRadioButton*>& buttons() const { return radios; }
  QString headline() const;

 private:
  QList<QRadioButton*> radios;
  QList<int> entries;  // the language table's index of each radio
  class QLabel* label;
};

class HvSetDlg : public QDialog {
  Q_OBJECT
 public:
  explicit HvSetDlg(QWidget* parent = nullptr);
  void setParams(const SSParam& params);

  HvSavePanel* savePanel;
  HvLangPanel* langPanel;
  HvOptionPanel* optionPanel;
  HvShapeSetPanel* shapeSetPanel;
  HvCalibManagerPanel* calibPanel;
  int currentPage() const;

 public slots:
  void onButtonClicked(int id);

 private:
  void initPanel();

  QButtonGroup* pageButtons;
  QTabWidget* pages;
};
