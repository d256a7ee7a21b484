/*
 * Builds the settings dialog and its language page. The button column and the tab widget share one
 * index, so a click on button n shows page n, while OK and Cancel end the dialog with accept or
 * reject. Values pass through the page widgets: most are filled from the main window's settings
 * during construction, and the window fills them again before showing the dialog and reads them
 * back after OK. The language page finds its entries by looking for translation files and maps its
 * radio buttons back to the language table through a parallel index list.
 */
#include "hv_set_dlg.h"

#include <QCoreApplication>
#include <QDir>

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "measure_tools.h"
#include "hv_save_panel.h"
#include "identity.h"
#include "main_window.h"
#include "map_loader.h"

QString HvLangPanel::languageFolder;

HvLangPanel::HvLangPanel(QWidget* parent, const QString& folder) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  const QString app = QString::fromLatin1(get__APP_NAME());
  // The program's name goes in twice, once per placeholder of the text. Without a text map the
  // label stays empty and the panel still works.
  label = new QLabel(g_ml ? g_ml->format("ids_miscte", {app, app}) : QString(), this);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* group = new QGroupBox(this);
  auto* box = new QVBoxLayout(group);
  box->setContentsMargins(10, 5, 10, 5);
  // Only languages the program has a file for: a choice without one would show English after the restart.
  QDir dir(!folder.isEmpty()           ? folder
           : !languageFolder.isEmpty() ? languageFolder
                                       : QCoreApplication::applicationDirPath());
  // A folder that holds the files directly works as well, since the step into i18n is skipped when
  // there is none.
  if (dir.exists("i18n")) dir.cd("i18n");
  for (int i = 0; i < g_langcnt; ++i) {
    if (!dir.exists(QString::fromLatin1(g_langarr[i].code) + ".xml")) continue;
    auto* radio = new QRadioButton(QString::fromUtf8(g_langarr[i].name), group);
    box->addWidget(radio);
    radios << radio;
    // Keeps entries parallel to radios. With files for three languages the third radio has index
    // 2, while its entry holds that language's place in the table, so look-ups must go through
    // entries.
    entries << i;
  }
  layout->addWidget(group);
  layout->addStretch();
}

QString HvLangPanel::headline() const { return label->text(); }

void HvLangPanel::setLanguage(const QString& code) {
  for (int i = 0; i < radios.size(); ++i) {
    if (code == QLatin1String(g_langarr[entries[i]].code)) {
      radios[i]->setChecked(true);
      return;
    }
  }
}

QString HvLangPanel::getLanguage() const {
  for (int i = 0; i < radios.size(); ++i)
    if (radios[i]->isChecked()) return QString::fromLatin1(g_langarr[entries[i]].code);
  return {};
}

HvSetDlg::HvSetDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  initPanel();
}

void HvSetDlg::initPanel() {
  pageButtons = new QButtonGroup(this);
  pageButtons->setExclusive(true);
  pages = new QTabWidget(this);
  // With the tab bar hidden, pages change through the buttons and onButtonClicked.
  pages->tabBar()->hide();

  savePanel = new HvSavePanel(true);
  langPanel = new HvLangPanel;
  optionPanel = new HvOptionPanel;
  shapeSetPanel = new HvShapeSetPanel;
  calibPanel = new HvCalibManagerPanel;

  auto* left = new QFrame(this);
  left->setFrameShape(QFrame::StyledPanel);
  left->setFrameShadow(QFrame::Sunken);
  auto* buttonBox = new QVBoxLayout(left);
  buttonBox->setSpacing(2);
  buttonBox->setContentsMargins(0, 0, 0, 0);
  // keys and pageWidgets must keep the same order, because id is the button's id, the tab's index
  // and the number onButtonClicked gets. Id 4, for example, is ids_beilv and calibPanel.
  const char* keys[5] = {"ids_save", "ids_misclang", "ids_measurelist", "ids_object", "ids_beilv"};
  QWidget* pageWidgets[5] = {savePanel, langPanel, optionPanel, shapeSetPanel, calibPanel};
  for (int id = 0; id < 5; ++id) {
    auto* b = new QPushButton(tr_key(keys[id]), left);
    b->setCheckable(true);
    pageButtons->addButton(b, id);
    buttonBox->addWidget(b);
    pages->addTab(pageWidgets[id], QString());
  }
  buttonBox->addStretch();
  pageButtons->button(0)->setChecked(true);
  connect(pageButtons, &QButtonGroup::idClicked, this, &HvSetDlg::onButtonClicked);

  auto* right = new QFrame(this);
  right->setFrameShape(QFrame::StyledPanel);
  right->setFrameShadow(QFrame::Sunken);
  auto* rightBox = new QVBoxLayout(right);
  rightBox->setContentsMargins(0, 0, 0, 0);
  rightBox->addWidget(pages);

  auto* row = new QHBoxLayout;
  row->setSpacing(5);
  row->addWidget(left);
  row->addWidget(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  auto* cancel = new QPushButton(tr_key("ids_cancel"), this);
  auto* ok = new QPushButton(tr_key("ids_ok"), this);
  bottom->addWidget(cancel);
  bottom->addWidget(ok);
  connect(cancel, &QPushButton::released, this, &QDialog::reject);
  connect(ok, &QPushButton::released, this, &QDialog::accept);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(row);
  outer->addLayout(bottom);
  setFixedSize(640, 480);
  right->setFocus();

  // The window sets g_mw before it makes this dialog, so the pages start from the loaded settings.
  // MainWindow::getSaveFileName asks savePanel even if the dialog was never opened, so it has to
  // be filled here.
  if (g_mw) {
    savePanel->setParams(g_mw->settings().saveParams);
    langPanel->setLanguage(g_mw->settings().language);
    optionPanel->setStates(g_mw->settings().measureStates);
    calibPanel->setCalibrations(g_mw->settings().calibrations);
  }
}

void HvSetDlg::setParams(const SSParam& params) { savePanel->setParams(params); }

void HvSetDlg::onButtonClicked(int id) { pages->setCurrentIndex(id); }

int HvSetDlg::currentPage() const { return pages->currentIndex(); }
