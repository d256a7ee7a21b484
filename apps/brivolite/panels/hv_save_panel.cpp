/*
 * Builds the page where folder, sub-folder, name rule, prefix and file type are chosen, and keeps
 * each choice in rules.params. That structure has an image half and a video half, and videoShown()
 * decides which half an edit goes to. Edits run from a control through its slot into the matching
 * field and then into the example label. The other direction, from stored values to controls, goes
 * through setImageMode(), which must not set off the edit slots on the way.
 */
#include "hv_save_panel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "map_loader.h"

// Without kinds both radio buttons stay null, videoShown() stays false, and edits go to the image
// half.
HvSavePanel::HvSavePanel(bool kinds, QWidget* parent) : QWidget(parent), showKinds(kinds) {
  auto* layout = new QVBoxLayout(this);
  if (showKinds) {
    imageButton = new QRadioButton(tr_key("ids_quicksave"), this);
    videoButton = new QRadioButton(tr_key("ids_record"), this);
    // Qt refuses to uncheck the checked button of an auto-exclusive set. With that turned off, the
    // two click handlers can clear the other button themselves.
    imageButton->setAutoExclusive(false);
    videoButton->setAutoExclusive(false);
    imageButton->setChecked(true);
    layout->addStretch(1);
    layout->addWidget(imageButton);
    layout->addWidget(videoButton);
    connect(imageButton, &QRadioButton::clicked, this, &HvSavePanel::onImageClicked);
    connect(videoButton, &QRadioButton::clicked, this, &HvSavePanel::onVideoClicked);
  }

  auto* dirGroup = new QGroupBox(tr_key("IDD_AUTO.dir"), this);
  auto* dirGrid = new QGridLayout(dirGroup);
  dirGrid->setContentsMargins(10, 10, 10, 10);
  folderEdit = new QLineEdit(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), dirGroup);
  // The folder cannot be typed; it changes only through the browse button or setImageMode().
  folderEdit->setEnabled(false);
  browseButton = new QPushButton("...", dirGroup);
  browseButton->setFocusPolicy(Qt::NoFocus);
  subPathBox = new QComboBox(dirGroup);
  // The position in this list is the number stored as the sub-path rule: 0 none, 1 one dated
  // folder, 2 nested year, month and day. Reordering the entries would change what stored
  // parameters mean.
  subPathBox->addItem(tr_key("ids_none"));
  subPathBox->addItem(tr_key("ids_date") + "(YYMMDD)");
  subPathBox->addItem(tr_key("ids_year") + "(YYYY)\\" + tr_key("ids_month") + "(MM)\\" + tr_key("ids_day") + "(DD)");
  dirGrid->addWidget(new QLabel(tr_key("IDD_AUTO.base"), dirGroup), 0, 0);
  dirGrid->addWidget(folderEdit, 0, 1, 1, 6);
  dirGrid->addWidget(browseButton, 0, 7);
  dirGrid->addWidget(new QLabel(tr_key("IDD_AUTO.sub"), dirGroup), 1, 0);
  dirGrid->addWidget(subPathBox, 1, 1, 1, 7);

  auto* fileGroup = new QGroupBox(tr_key("ids_file"), this);
  auto* fileGrid = new QGridLayout(fileGroup);
  fileGrid->setContentsMargins(10, 10, 10, 10);
  ruleBox = new QComboBox(fileGroup);
  ruleBox->addItems({"yymmddHHMMSS", "yyyymmddHHMMSS", "yy-mm-dd-HH-MM-SS", "yyyy-mm-dd-HH-MM-SS"});
  ruleBox->addItem(tr_key("ids_nameformatnnnn"));
  // Index 4 is the entry added last, after the four date patterns at 0 to 3. No slot is connected
  // yet, so this sets the box without storing a rule.
  ruleBox->setCurrentIndex(4);
  prefixEdit = new QLineEdit(fileGroup);
  typeBox = new QComboBox(fileGroup);
  fileGrid->addWidget(new QLabel(tr_key("IDD_AUTO.for"), fileGroup), 0, 0);
  fileGrid->addWidget(ruleBox, 0, 1, 1, 7);
  fileGrid->addWidget(new QLabel(tr_key("IDD_AUTO.pre"), fileGroup), 1, 0);
  fileGrid->addWidget(prefixEdit, 1, 1, 1, 7);
  fileGrid->addWidget(new QLabel(tr_key("ids_ftype"), fileGroup), 2, 0);
  fileGrid->addWidget(typeBox, 2, 1, 1, 7);

  exampleLabel = new QLabel("0001.png", this);
  exampleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  layout->addStretch(1);
  layout->addWidget(dirGroup);
  layout->addStretch(2);
  layout->addWidget(fileGroup);
  layout->addStretch(2);
  layout->addWidget(exampleLabel);
  layout->addStretch(1);

  // Also connects typeBox, which is why that box is missing from the connections below. Those come
  // after the boxes are filled, so that setup does not count as an edit.
  fillTypes(false);
  connect(browseButton, &QPushButton::clicked, this, &HvSavePanel::onBrowsePath);
  connect(subPathBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvSavePanel::onCurSubPathChanged);
  connect(ruleBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvSavePanel::onCurRulesChanged);
  connect(prefixEdit, &QLineEdit::textChanged, this, &HvSavePanel::onCurPrefixChanged);
}

// The null test covers a page built without kinds.
bool HvSavePanel::videoShown() const { return videoButton && videoButton->isChecked(); }

void HvSavePanel::fillTypes(bool video) {
  // clear() and the first added item both change the current index. Left connected, a stored type
  // of 2 would be overwritten with -1 and then 0, and the box would come back showing jpg instead
  // of tif. On the first call there is nothing to disconnect, which does no harm.
  disconnect(typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvSavePanel::onCurTypeChanged);
  typeBox->clear();
  if (video)
    typeBox->addItem("mp4");
  else
    typeBox->addItems({"jpg", "png", "tif", "fits"});
  // A single entry, as with videos, leaves nothing to choose, so the box is greyed out.
  typeBox->setEnabled(typeBox->count() > 1);
  typeBox->setCurrentIndex(video ? rules.params.videoType : rules.params.imageType);
  connect(typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvSavePanel::onCurTypeChanged);
}

// Replaces both halves at once and redraws the kind currently shown. The running counter is not
// part of the parameters and keeps its value.
void HvSavePanel::setParams(const SSParam& params) {
  rules.params = params;
  setImageMode(!videoShown());
}

void HvSavePanel::setImageMode(bool image) {
  const SSParam& p = rules.params;
  // p refers to the live parameters, so a slot firing here would write into the structure being
  // read and redraw the example half-way through. typeBox is left out because fillTypes()
  // disconnects it itself.
  const QSignalBlocker b1(prefixEdit), b2(subPathBox), b3(ruleBox);
  folderEdit->setText(image ? p.imagePath : p.videoPath);
  prefixEdit->setText(image ? p.imagePrefix : p.videoPrefix);
  subPathBox->setCurrentIndex(image ? p.imageSubPath : p.videoSubPath);
  ruleBox->setCurrentIndex(image ? p.imageRule : p.videoRule);
  fillTypes(!image);
  updateExampleLabel();
}

QString HvSavePanel::getFileName(bool video) {
  // Stores the visible sub-folder choice first, in the half of the kind the page shows; that need
  // not be the kind asked for by the argument.
  onCurSubPathChanged(subPathBox->currentIndex());
  return rules.getFileName(video);
}

QString HvSavePanel::exampleText() const { return exampleLabel->text(); }

void HvSavePanel::updateExampleLabel() { exampleLabel->setText(rules.exampleName(videoShown())); }

// The conditional yields the field itself, not a copy, so the assignment changes the shown kind
// and leaves the other one alone. The three slots below work the same way.
void HvSavePanel::onCurSubPathChanged(int rule) {
  (videoShown() ? rules.params.videoSubPath : rules.params.imageSubPath) = rule;
  updateExampleLabel();
}

void HvSavePanel::onCurRulesChanged(int rule) {
  (videoShown() ? rules.params.videoRule : rules.params.imageRule) = rule;
  updateExampleLabel();
}

void HvSavePanel::onCurTypeChanged(int type) {
  (videoShown() ? rules.params.videoType : rules.params.imageType) = type;
  updateExampleLabel();
}

void HvSavePanel::onCurPrefixChanged(const QString& prefix) {
  (videoShown() ? rules.params.videoPrefix : rules.params.imagePrefix) = prefix;
  updateExampleLabel();
}

void HvSavePanel::onImageClicked(bool checked) {
  // Must come before setImageMode(): the example label asks videoShown(), which reads this button,
  // and would otherwise still show a video name. The slot is public, so it can also be called on a
  // page that has no buttons.
  if (videoButton) videoButton->setChecked(false);
  setImageMode(checked);
}

void HvSavePanel::onVideoClicked(bool checked) {
  if (imageButton) imageButton->setChecked(false);
  setImageMode(!checked);
}

void HvSavePanel::onBrowsePath() {
  const bool video = videoShown();
  QString start = folderEdit->text();
  // With no folder set, browsing starts in the user's movies or pictures folder, depending on the
  // kind shown.
  if (start.isEmpty())
    start = QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
  // A cancelled dialog returns an empty string, and the folder then stays as it was. No slot
  // listens to folderEdit, so the path is stored by hand here.
  if (!chosen.isEmpty()) {
    folderEdit->setText(chosen);
    (video ? rules.params.videoPath : rules.params.imagePath) = chosen;
  }
  updateExampleLabel();
}
