// The property pane under a real display, beside an image view and the measurement pane: objects drawn
// with the mouse, one selected and edited in the grid (a width of 12 shows as 8, a colour, a label item),
// then two selected for their relation values. Each stage is saved as a PNG in the folder given.
//
//   glimora-props-shot OUTPUT_FOLDER LANGUAGE_FOLDER [LANGUAGE]
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

#include "measure/manager.h"
#include "measure/rect.h"
#include "measure/tools.h"
#include "measure/view_input.h"
#include "platform/message.h"
#include "props/optionsheet.h"
#include "props/pane.h"
#include "props/unitpage.h"
#include "table/config.h"
#include "table/defaults.h"
#include "table/layout.h"
#include "table/pane.h"
#include "widgets/msgbox.h"
#include "measure/shot/shot_view.h"
#include "widgets/shot/shot_app.h"

using namespace props;

namespace {

using glimora_shot::MeasureView;
using glimora_shot::MoveMouse;
using glimora_shot::Save;

void Click(QWidget& w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  MoveMouse(w, p);
  QTest::mouseClick(&w, Qt::LeftButton, mods, p);
  QApplication::processEvents();
}

grid::PropertyItem* ItemOfKind(CPropertyPane& pane, int kind) {
  const auto& kept = pane.List().Kept().items;
  grid::PropertyItem* group = pane.List().GroupItem(kAppearance);
  for (size_t i = 0; group && i < kept.size(); ++i)
    if (kept[i].kind == kind) return group->SubItem(i);
  return nullptr;
}

template <typename W>
W* OpenEditor(CPropertyPane& pane, grid::PropertyItem* item) {
  pane.Grid().EditItem(item);
  QApplication::processEvents();
  // The open editor: findChild would match any widget of the editor's Qt base class.
  for (QWidget* w : pane.Grid().viewport()->findChildren<QWidget*>())
    if (auto* e = dynamic_cast<W*>(w); e && e->isVisible()) return e;
  return nullptr;
}

// The add-unit dialog typed into and pictured, then the new unit made current on the page.
bool AddUnitOnPage(CUnitPage& page, QWidget& sheet, const std::string& out, const std::string& language) {
  bool ok = true;
  SetModalAnswerer([&](CDialog& d) {
    d.show();
    ok &= QTest::qWaitForWindowExposed(&d);
    d.SetDlgItemText(1039, u"furlong");
    d.SetDlgItemText(1050, u"fur");
    d.SetDlgItemText(1041, u"0.00497");
    ok &= Save(d, out + "/glimora_props_addunit_" + language + ".png");
    d.OnOK();
    return d.ResultCode();
  });
  page.OnAdd();
  SetModalAnswerer(nullptr);
  const int row = page.List()->GetItemCount() - 1;
  page.List()->setCurrentItem(page.List()->topLevelItem(row));
  page.OnRowClicked(row, 1);
  ok &= page.Copy().current == row && page.List()->GetItemText(row, 0) == u"furlong";
  ok &= Save(sheet, out + "/glimora_props_sheet_length_added_" + language + ".png");
  return ok;
}

// The text object's dialog over the frame.
bool ShowTextDialog(QWidget& frame, const std::string& out, const std::string& language) {
  bool ok = true;
  SetModalAnswerer([&](CDialog& d) {
    d.move(frame.geometry().center() - QPoint(d.width() / 2, d.height() / 2));
    d.show();
    ok &= QTest::qWaitForWindowExposed(&d);
    auto* edit = d.ControlAs<QLineEdit>(1048);
    ok &= edit && !edit->hasSelectedText() && edit->cursorPosition() == edit->text().size();
    ok &= Save(d, out + "/glimora_props_text_" + language + ".png");
    d.OnOK();
    return d.ResultCode();
  });
  WString text = u"Sample 12 – left edge";
  ok &= RunTextDialog(nullptr, text) && text == u"Sample 12 – left edge";
  SetModalAnswerer(nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::ShotApp shot(argc, argv);
  if (!shot.LoadLanguage()) return 2;
  const std::string& out = shot.out;
  const std::string& language = shot.language;
  ScriptedMessageBoxes boxes;
  SetMessageBoxes(&boxes);

  table::Layout() = table::BuiltinLayout(table::Config());
  table::ResolveColumnTitles(table::Layout(), table::Config());
  QMainWindow frame;
  auto* view = new MeasureView(QSize(640, 480), true);
  frame.setCentralWidget(view);
  auto* list = new table::CMeasurementPane(&frame);
  frame.addDockWidget(Qt::BottomDockWidgetArea, list);
  SetMeasurePanes(&list->Hub());
  CPropertyPane* pane = CreatePropertyPane(frame, nullptr);
  frame.resizeDocks({pane}, {380}, Qt::Horizontal);
  frame.resizeDocks({list}, {170}, Qt::Vertical);
  CurrentPanesManager() = &view->manager();
  NotifyMeasureEvent(&view->manager(), 2, &view->manager());
  frame.resize(1040, 720);
  frame.show();
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;

  // A rectangle and a circle drawn with their tools, then the select tool.
  CTool::CurrentMeaType() = 6;
  Click(*view, {80, 90}), Click(*view, {260, 210});
  CTool::CurrentMeaType() = 13;
  Click(*view, {450, 300}), Click(*view, {520, 300});
  CTool::CurrentMeaType() = 1;
  CLayer* layer = view->manager().currentLayer;
  auto* rect = dynamic_cast<Rect*>(layer->At(0));
  Shape* circle = layer->At(1);
  bool ok = rect && circle;
  if (!ok) {
    std::printf("FAILED: %d objects drawn\n", view->manager().GetShapeCount());
    return 1;
  }

  // One object: its properties, values and points.
  Click(*view, {80, 150});
  ok &= pane->List().ShownObject() == rect;
  ok &= Save(frame, out + "/glimora_props_one_" + language + ".png");

  // Edits in the grid: a width of 12 shows as 8, a fill colour, a second label item.
  const uint64_t mixBefore = rect->labelMix;
  if (auto* spin = OpenEditor<QSpinBox>(*pane, ItemOfKind(*pane, 1))) {
    spin->setValue(12);
    QTest::keyClick(spin, Qt::Key_Return);
  }
  if (auto* fill = OpenEditor<QComboBox>(*pane, ItemOfKind(*pane, 4))) {
    fill->setCurrentIndex(1);
    QTest::keyClick(fill, Qt::Key_Return);
  }
  if (auto* colour = OpenEditor<CColorButton>(*pane, ItemOfKind(*pane, 5))) colour->ChooseColor(RGB(255, 200, 40));
  if (QPointer<grid::CCheckComboBox> label = OpenEditor<grid::CCheckComboBox>(*pane, ItemOfKind(*pane, 17))) {
    QApplication::processEvents();
    // The entries as the open list toggles them.
    for (int row = 0; row < std::min(label->count(), 2); ++row)
      if (!label->GetCheck(row)) label->SetCheck(row, true), label->onToggle(row);
    ok &= Save(frame, out + "/glimora_props_label_" + language + ".png");
    if (label) label->QComboBox::hidePopup();
  }
  pane->Grid().setFocus();
  QApplication::processEvents();
  const bool widthClamped = rect->logpen.lopnWidth.x == 8 && ItemOfKind(*pane, 1) && ItemOfKind(*pane, 1)->Int() == 8;
  const bool filled = rect->bBrush == 1 && rect->logbrush.lbColor == RGB(255, 200, 40);
  std::printf("width %d (shown %d), fill %d colour %06x, label mix %llx\n", static_cast<int>(rect->logpen.lopnWidth.x),
              ItemOfKind(*pane, 1) ? ItemOfKind(*pane, 1)->Int() : -1, static_cast<int>(rect->bBrush),
              static_cast<unsigned>(rect->logbrush.lbColor), static_cast<unsigned long long>(rect->labelMix));
  ok &= widthClamped && filled;
  view->update();
  ok &= Save(frame, out + "/glimora_props_edited_" + language + ".png");
  ok &= rect->labelMix != mixBefore;

  // Two objects: their relation values.
  Click(*view, {520, 300}, Qt::ShiftModifier);
  const auto pair = pane->List().ShownPair();
  const grid::PropertyItem* geometry = pane->List().GroupItem(kGeometry);
  const size_t rows = geometry ? geometry->SubItemCount() : 0;
  std::printf("selected %zu, relation rows %zu\n", view->manager().view.selection.size(), rows);
  ok &= pair.first == rect && pair.second == circle && rows == 5;
  ok &= Save(frame, out + "/glimora_props_pair_" + language + ".png");

  // The option sheet's pages; "Defaults" and Cancel leave the defaults as they were.
  RegisterOptionSheetTemplates();
  const auto before = table::Defaults().values;
  bool sheetShown = false;
  SetSheetAnswerer([&](CPropertySheet& s) {
    QDialog& window = s;
    window.resize(720, 560);
    window.show();
    sheetShown = QTest::qWaitForWindowExposed(&window);
    const char* names[5] = {"general", "length", "angle", "list", "object"};
    for (int i = 0; i < 5; ++i) {
      s.SetActivePage(i);
      ok &= Save(window, out + "/glimora_props_sheet_" + names[i] + "_" + language + ".png");
      if (auto* units = dynamic_cast<CUnitPage*>(s.GetActivePage())) ok &= AddUnitOnPage(*units, window, out, language);
    }
    if (auto* page = dynamic_cast<CPropPage*>(s.GetActivePage()); page && page->Grid()) {
      for (int g : {1, 10}) page->Grid()->expand(page->Grid()->Model().index(g, 0));
      page->Grid()->SetItemNameWidth(220);
      page->OnDefaults();
      ok &= Save(window, out + "/glimora_props_sheet_defaults_" + language + ".png");
    }
    s.PressCancel();
    return IDCANCEL;
  });
  const bool applied = ShowMeasureDefaults(4, &frame);
  SetSheetAnswerer(nullptr);
  const bool unchanged = table::Defaults().values == before;
  std::printf("sheet shown %d, applied %d, defaults unchanged %d\n", sheetShown, applied, unchanged);
  ok &= sheetShown && !applied && unchanged;
  ok &= ShowTextDialog(frame, out, language);

  // The pane menu of a right click on the property pane's caption, in the interface's language.
  {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 8), pane->mapToGlobal(QPoint(40, 8)));
    QApplication::sendEvent(pane, &click);
    QApplication::processEvents();
    QMenu* menu = pane->findChild<QMenu*>();
    ok &= menu && menu->isVisible() && menu->actions().size() == 4;
    if (menu) {
      ok &= Save(*menu, out + "/glimora_props_panemenu_" + language + ".png");
      menu->close();
    }
  }

  SetMeasurePanes(nullptr);
  CurrentPanesManager() = nullptr;
  return ok ? 0 : 1;
}
