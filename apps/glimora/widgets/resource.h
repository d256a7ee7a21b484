// Dialog and menu templates by id, laid out in C++: each template names its controls by the ids the code
// uses, carries its English texts (the translation library's fallback) and the key it is translated by.
// Areas register their templates at start-up (RegisterDialogTemplate); CDialog builds one by id.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/accel.h"
#include "platform/wstr.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

// Builds a dialog's controls into its widget: rows and groups in a vertical layout; every control gets its id
// ("ctrlId") and English text ("i18nText"), and sends its notifications to the dialog as WM_COMMAND.
class DialogBuilder {
 public:
  explicit DialogBuilder(QWidget* root);
  QWidget* root() const { return root_; }

  QLabel* Label(int id, WStringView text);
  QLineEdit* Edit(int id, bool readOnly = false);
  QPlainTextEdit* MultiEdit(int id);
  QPushButton* Button(int id, WStringView text, bool isDefault = false);
  QCheckBox* Check(int id, WStringView text);
  // The first radio of a group starts a new exclusive group.
  QRadioButton* Radio(int id, WStringView text, bool groupStart = false);
  QComboBox* Combo(int id, bool editable = false);
  QSpinBox* Spin(int id, int minimum, int maximum);
  QSlider* Slider(int id, int minimum, int maximum);
  QProgressBar* Progress(int id);
  // A widget made elsewhere, given the id.
  QWidget* Custom(int id, QWidget* w);
  // A labelled row: the label (id IDC_STATIC unless given) and the field.
  void Field(WStringView label, QWidget* field, int labelId = -1);

  void BeginRow();
  void EndRow();
  QGroupBox* BeginGroup(int id, WStringView title);
  void EndGroup();
  void Stretch();
  // The OK and Cancel buttons (IDOK, IDCANCEL) at the bottom right.
  void OkCancel(WStringView ok = u"OK", WStringView cancel = u"Cancel");

 private:
  void add(QWidget* w);
  QWidget* root_;
  std::vector<QBoxLayout*> layouts_;
  QRadioButton* lastRadio_ = nullptr;
};

struct DialogTemplate {
  int id = 0;
  std::string key;  // "IDD_NAME": the translation key
  WString caption;  // English
  std::function<void(DialogBuilder&)> build;
};

// Replaces a template of the same id.
void RegisterDialogTemplate(DialogTemplate t);
const DialogTemplate* FindDialogTemplate(int id);
// The ids of every registered template, in ascending order.
std::vector<int> DialogTemplateIds();

struct MenuItem {
  UINT id = 0;  // 0 with no text: a separator; 0 with children: a pop-up
  WString text;
  std::vector<MenuItem> children;
  static MenuItem Separator() { return {}; }
  static MenuItem Popup(WStringView text, std::vector<MenuItem> children) { return {0, WString(text), std::move(children)}; }
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> popups;
};

void RegisterMenuTemplate(MenuTemplate t);
const MenuTemplate* FindMenuTemplate(int id);
// The ids of every registered menu, in order.
std::vector<int> MenuTemplateIds();

// Fills a menu or menu bar from items: actions carry their command id ("cmdId") and the accelerator's text
// after a tab; triggering one calls onCommand with the id.
void BuildMenu(QMenu* menu, const std::vector<MenuItem>& items, const AcceleratorTable* accel,
               const std::function<void(UINT)>& onCommand);
void BuildMenuBar(QMenuBar* bar, const MenuTemplate& t, const AcceleratorTable* accel,
                  const std::function<void(UINT)>& onCommand);
