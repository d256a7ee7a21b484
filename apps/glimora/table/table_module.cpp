/*
 * Connects the measurement table to the application: RegisterMeasureTable installs hooks and
 * callbacks, and these copy the table's state, the defaults and the units, into the settings the
 * measurement objects read. Units() is the shared master copy; PublishUnits must run after its
 * entries or names change, while SetCurrentUnit passes on a new index alone. PrepareLuaValues
 * gathers its tasks on the calling thread, runs the scripts in a worker job and stores the results
 * after the job has ended.
 */
#include "table/table_module.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

#include "measure/export.h"
#include "measure/manager.h"
#include "measure/services.h"
#include "shell/app.h"
#include "shell/callbacks.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "table/config_dialogs.h"
#include "table/defaults.h"
#include "table/files.h"
#include "table/layout.h"
#include "table/luaruns.h"
#include "table/pane.h"
#include "table/rows.h"
#include "table/units.h"
#include "view/measure_hook.h"
#include "table/table_ids.h"

namespace table {

namespace {

using table_ids::kCmdUnitMenu;

// The options the objects read from the measurement settings, by their value names.
void PublishOptions(const DefaultsState& d) {
  MeasureSettings& s = Settings();
  s.decimals = static_cast<int>(d.Get("Decimal"));
  s.labelColor = static_cast<COLORREF>(d.Get("Label_Color"));
  s.labelName = d.On("Label_Name");
  s.autoName = d.On("Auto_Name");
  s.hideMoving = d.On("HideMoving");
  s.drawSizeUnit = d.On("DrawSize_Unit");
  s.showAllAngle = d.On("ShowAllAngle");
  s.cursor = static_cast<int>(d.Get("Cursor"));
  s.labelFontSize = static_cast<int>(d.Get("Label_FontSize"));
  // Prefixes are numbered from 1, so slot 0 is left as it is.
  for (int i = 1; i <= 24; ++i) s.namePrefix[i] = GetNamePrefix(i);
}

// Copies the defined units in table order, because the current unit is handed over as an index
// into this same list.
void PublishUnits() {
  const UnitTable& t = Units();
  std::vector<::LengthUnit> units;
  const int n = DefinedUnitCount(t);
  for (int i = 0; i < n; ++i) {
    const LengthUnit& u = t.entries[static_cast<size_t>(i)];
    units.push_back({u.ratio, u.Name(), u.Abbreviation(), u.Code()});
  }
  SetLengthUnits(std::move(units));
  Settings().currentUnit = t.current;
  Settings().angleUnit = t.angleUnit;
}

void FillUnitBox(CMainFrame& frame) {
  // A frame without the main toolbar or without the unit box is left alone.
  QComboBox* box = frame.MainToolBar() ? frame.MainToolBar()->Combo(ids::kComboUnit) : nullptr;
  if (!box) return;
  box->clear();
  for (const WString& name : DefinedUnitNames()) box->addItem(WToQt(name));
  box->setCurrentIndex(Units().current);
}

}  // namespace

void PublishMeasureDefaults() {
  const DefaultsState& d = Defaults();
  for (const std::string& name : ShapeDefaultNames()) SetDefaultValue(name, d.Get(name));
  // One place stays free for the terminator, and the fill below clears the rest of an older,
  // longer name. In a field of 32 units, a name of 40 keeps its first 31.
  const size_t n = std::min(d.textFace.size(), std::size(DefaultTextFont().lfFaceName) - 1);
  std::fill(std::begin(DefaultTextFont().lfFaceName), std::end(DefaultTextFont().lfFaceName), u'\0');
  std::copy_n(d.textFace.begin(), n, DefaultTextFont().lfFaceName);
  PublishOptions(d);
  PublishUnits();
}

std::vector<WString> DefinedUnitNames() {
  std::vector<WString> names;
  const int n = DefinedUnitCount(Units());
  for (int i = 0; i < n; ++i) names.push_back(Units().entries[static_cast<size_t>(i)].Name());
  return names;
}

void SetCurrentUnit(int index) {
  UnitTable& t = Units();
  // Also catches the -1 of a combo box without a selection. Choosing the current unit again sends
  // no event.
  if (index < 0 || index >= DefinedUnitCount(t) || index == t.current) return;
  t.current = index;
  Settings().currentUnit = index;
  // The list redraws its rows on 18; the property grid refreshes; the callback tells every window.
  NotifyMeasureEvent(nullptr, 18, nullptr);
}

bool ApplyUnitTable(const UnitTable& t) {
  UnitTable& now = Units();
  // Compares the whole entries array, slots without a defined unit included. The angle unit is
  // neither compared nor taken over.
  const auto bytes = [](const UnitTable& u) { return std::string_view(reinterpret_cast<const char*>(u.entries.data()), sizeof u.entries); };
  if (t.current == now.current && bytes(t) == bytes(now)) return false;
  now.entries = t.entries;
  now.current = t.current;
  // Settings and unit box are brought up to date before event 17 goes out, so its receivers
  // already find the new units.
  PublishUnits();
  if (CScopeApp* app = theApp())
    if (auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd)) FillUnitBox(*frame);
  NotifyMeasureEvent(nullptr, 17, nullptr);
  return true;
}

void SetMeasurePaneColors(COLORREF text, COLORREF background, COLORREF line) {
  // In astronomy mode the list and the other panes both keep their colours.
  if (Settings().astronomy) return;
  if (CMeasurementPane* pane = MeasurementPane()) SetListColors(pane->List(), text, background);
  ColorMeasurePanes(text, background, line);
}

// Before an export: the Lua values the rows of the manager's layers lack are made on the worker under the
// progress dialog, as one evaluation with its total budget; Cancel ends the export. The export then takes the
// values kept, as the list shows them.
bool PrepareLuaValues(const CMeasureManager& m) {
  // Everything one script run needs, held by value or shared, so the worker does not go back to
  // the layers or the configuration.
  struct Item {
    LuaValueTask task;
    LuaobjRecord lua;
    std::shared_ptr<const LuaObjectsSnapshot> objects;
    LuaRunDone done;
  };
  std::vector<Item> items;
  for (const auto& l : m.layers) {
    const LayerRows rows(*l, ShowSubobjects());
    // The snapshot is taken here, on the calling thread, while the rows of this layer still exist.
    for (const LuaValueTask& t : MissingLuaValues(rows)) items.push_back({t, *t.lua, SnapshotFor(t, &rows), {}});
  }
  if (items.empty()) return true;
  auto job = std::make_shared<ProcessContextBase>();
  // The worker writes into items by reference, so RunWithProgress must not return before the
  // worker has ended.
  job->SetWorker([&items](ProcessContextBase& j) {
    LuaEvaluation evaluation;
    for (size_t i = 0; i < items.size() && !j.cancel.Cancelled(); ++i) {
      // Counts the items already finished: with three items it reports 0, 33 and 66, and it stays
      // below 100 inside the loop.
      j.ReportProgress(static_cast<int>(i * 100 / items.size()));
      if (items[i].objects) items[i].done = RunInEvaluation(*items[i].objects, items[i].lua.code, evaluation, &j.cancel);
    }
    j.ReportProgress(101);
  });
  // After a cancel nothing is stored, not even the values that were already computed.
  if (!RunWithProgress(job, QApplication::activeWindow())) return false;
  for (Item& it : items) {
    if (!it.done.ran) continue;
    // Points the task at the item's own copy, so the value is filed under the script that really
    // ran. Set only now, because growing the vector would have moved the copies.
    it.task.lua = &it.lua;
    // These tasks were not marked as asked for, hence token 0, which accepts any mark the object
    // carries.
    StoreLuaValue(it.task, 0, it.lua, it.done.result);
  }
  return true;
}

void RegisterMeasureTable(CScopeApp& app) {
  StartupHooks& h = app.hooks;
  RegisterTableDialogs();
  SetExportPreparer(PrepareLuaValues);
  // The file names are set before the defaults are initialised. Publishing happens even when that
  // fails, so the objects get whatever state the defaults then hold; the result is still returned.
  h.initMeasureDefaults = [&app] {
    SetTableFileNames(app.AppCompanyName.empty() ? WString(u"Brivo") : app.AppCompanyName,
                      app.AppProgramName.empty() ? app.displayName : app.AppProgramName);
    const bool ok = InitMeasureDefaults();
    PublishMeasureDefaults();
    // The application's measurement callback, looked up when an event comes (the shell installs it later).
    SetMeasureEventCallback([](int event, HWND view, const void* info) {
      if (AppCallbacks().measureEvent) AppCallbacks().measureEvent(event, CWnd::FromHandle(view), info);
    });
    return ok;
  };
  h.createMeasurePanes = [](CMainFrame& frame, CDockablePane* tabHost, int width) {
    // The texts of the defaults were looked up before the translations were loaded.
    TranslateBuiltinUnits(Units());
    ResolveColumnTitles(Layout(), Config());
    // The objects hold copies of the unit names, so the translated ones are published again before
    // the panes are created.
    PublishUnits();
    return CreateMeasurePanes(frame, tabHost, width);
  };
  h.setMeasurePaneColors = [](COLORREF text, COLORREF back, COLORREF line) { SetMeasurePaneColors(text, back, line); };
  h.noActiveView = [] { SetActiveMeasureView(nullptr); };
  SetMeasureViewActivation([](HWND view) { SetActiveMeasureView(view); });
  h.saveUnits = [] { SaveUnits(); };
  h.saveShapeDefaults = [] { SaveShapeDefaults(); };
  // Keeps a hook installed earlier and runs it first; without this copy the assignment below would
  // drop it.
  auto previous = h.mainFrameCreated;
  h.mainFrameCreated = [previous](CMainFrame& frame) {
    if (previous) previous(frame);
    FillUnitBox(frame);
  };
  SetCurrentUnitProvider([] {
    const ::LengthUnit& u = CurrentUnit();
    return LengthUnitInfo{u.ratio, u.name, u.abbreviation};
  });
  CMainFrame::Map()
      .Notify(ids::kComboUnit, 9 /* CBN_SELENDOK */,
              [](CMainFrame& f) {
                // The box lists the units in table order, so its index is the unit's index.
                if (QComboBox* box = f.MainToolBar() ? f.MainToolBar()->Combo(ids::kComboUnit) : nullptr)
                  SetCurrentUnit(box->currentIndex());
              })
      .Update(ids::kComboUnit, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); })
      .CommandRange(kCmdUnitMenu, kCmdUnitMenu + kUnitSlots - 1,
                    [](CMainFrame& f, UINT id) {
                      SetCurrentUnit(static_cast<int>(id - kCmdUnitMenu));
                      // A choice from the menu does not pass through the box, so the box is set
                      // here, from the unit really in force rather than from the command.
                      if (QComboBox* box = f.MainToolBar() ? f.MainToolBar()->Combo(ids::kComboUnit) : nullptr)
                        box->setCurrentIndex(Units().current);
                    })
      .UpdateRange(kCmdUnitMenu, kCmdUnitMenu + kUnitSlots - 1, [](CMainFrame&, CCmdUI& ui) {
        const int i = static_cast<int>(ui.m_nID - kCmdUnitMenu);
        // The menu has a command for every slot, and those beyond the defined units are greyed:
        // with five units, index 4 is enabled and index 5 is not.
        ui.Enable(i < DefinedUnitCount(Units()));
        ui.SetRadio(i == Units().current);
      });
}

}  // namespace table
