// The tools a user picks to draw measurement objects: one command per built-in measurement type (the
// image view's command kCmdMeaTypeBase + type sets the current type), grouped as the Measure menu and the
// measurement tool bar show them, with the icon each shows.
#pragma once

#include <QIcon>

#include <vector>

#include "platform/wstr.h"
#include "widgets/resource.h"

struct MeaTypeTool {
  int type;
  const char16_t* english;  // until the measurement area names it (MeaTypeName)
};

struct MeaToolFamily {
  const char16_t* popup;  // the Measure menu's pop-up (English, translated by its text); null: items at the top
  std::vector<MeaTypeTool> tools;
};

// Every built-in type from 2 to 39 once, in the order the menu and the tool bar show them.
const std::vector<MeaToolFamily>& MeaToolFamilies();

// The tool's name: what the measurement area gives (SetMeaTypeNameProvider), else the English one.
WString MeaToolName(int type);

// The drawing tools of the Measure menu: the select tool, the families, the scale bar and the user-defined
// types' pop-up (commands 32000 on).
std::vector<MenuItem> MeasureToolMenuItems();

// The tool bar's picture of a tool (a measurement type, 1 for the select tool, 41 for the scale bar).
QIcon MeaTypeIcon(int type);
