// The numbers of the image database's windows: commands, private messages, controls and templates.
#pragma once

#include "platform/message.h"
#include "view/view_ids.h"

namespace dbids {
// The menu View, Database.
constexpr UINT kCmdDbConnect = 31627, kCmdDbDisconnect = 31637, kCmdDbNew = 31634, kCmdDbDrop = 31636,
               kCmdDbOptions = 31653;
// The frame, its list and its find tool bar.
constexpr int kList = 59649, kFindBar = 59650;
constexpr UINT kCmdFirstPage = 31632, kCmdPreviousPage = 31628, kCmdNextPage = 31629, kCmdLastPage = 31633,
               kCmdGoToLabel = 31638, kCmdPageBox = 31639, kCmdFindLabel = 31640, kCmdFindField = 31641,
               kCmdFindText = 31643, kCmdTimeLabel = 31645, kCmdTimeFrom = 31646, kCmdTimeTo = 31647;
// The record commands and their context menus (a record cell, a file cell).
constexpr UINT kCmdOpenImage = 31658, kCmdStoredFileOpen = 31654, kCmdStoredFileSaveAs = 31657,
               kCmdStoredFileDelete = 31655, kCmdStoredFileModify = 31656;
constexpr int kMenuRecord = 1697, kMenuFile = 1702;
// The report templates' pop-up: the templates with a command and, disabled, those past the 32nd.
constexpr UINT kReportMenuItems = vids::kCmdReportListLast - vids::kCmdReportFirst + 1;
// The header's menu: the column commands.
constexpr UINT kCmdColumnHide = 31575, kCmdColumnSelect = 31576, kCmdColumnModify = 31652, kCmdColumnAdd = 31650,
               kCmdColumnDelete = 31651;
constexpr int kMenuColumn = 1705;
// The application's Refresh (F5 in the main frame's keys): the frame reads its counts and its page again.
constexpr UINT kCmdRefresh = 31257;
// Private messages of the frame.
constexpr UINT kMsgQuery = 1168;       // wParam 0: first page, 1: the current page
constexpr UINT kMsgInputError = 1169;  // wParam: column type; lParam: 1 out of range, 0 not a number
constexpr UINT kMsgColumnOrder = 1171;
// The connection form: the connect dialog and the wizard's first page.
constexpr int kDlgConnect = 1597, kPageStep1 = 1700;
constexpr int kDriver = 1143, kHost = 1039, kUser = 1050, kPassword = 1057, kDatabase = 1044, kAutoConnect = 1059,
              kNameHint = 1060;
}  // namespace dbids
