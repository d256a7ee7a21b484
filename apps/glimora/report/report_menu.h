// The report commands of the image view: "Current Report" (F10) from the default template, and the pop-up
// "Re&port" with one item per template of the user's template folder, rebuilt each time it opens.
#pragma once

#include <optional>
#include <vector>

#include "platform/cmdtarget.h"
#include "platform/wstr.h"
#include "report/generate.h"
#include "view/view_ids.h"

class CScopeApp;
class CScopeView;

namespace report {

using vids::kCmdCurrentReport, vids::kCmdReportFirst, vids::kCmdReportLast;
// Items for the templates with a command and, disabled, for those past the 32nd.
constexpr UINT kReportMenuItems = vids::kCmdReportListLast - kCmdReportFirst + 1;

// The state of item `ui.m_nID` of the pop-up for the template list: with no template the first item reads
// "ids_none", disabled, and the others are hidden; else item i shows template i (its "&" doubled), enabled
// when `enabled` is and the item has a command; items past the list are hidden.
void UpdateReportMenu(CCmdUI& ui, const std::vector<WString>& templates, bool enabled);

// The views' pictures with their measurements drawn and the rows of their current measurement layers, in
// order; the export options are asked once, for the first image's height, when any view holds objects.
// False when there is no image or the user cancelled.
bool CollectReport(const std::vector<CScopeView*>& views, ReportInput& input);

// Fills the template of that name (the default template when none) from `input`, opens the result and tells
// the user what went wrong in a box. True when the report was written.
bool MakeReport(const ReportInput& input, const std::optional<WString>& name);

// The user's templates in menu order, and the one a pop-up command 30650-30681 stands for.
std::vector<WString> ReportTemplates();
std::optional<WString> ReportTemplateOfCommand(UINT id);

// Once at start-up, after the image views: the menu items, the image and thumbnail views' handlers, F10 (outside the astronomy
// edition), the templates' page of the preferences sheet and the shipped templates installed when the template
// folder holds none.
void RegisterReportArea(CScopeApp& app);

}  // namespace report
