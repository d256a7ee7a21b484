// Resource ids of brivo.ds (dialog templates, controls, cursors).
#pragma once

#define IDD_TWAIN 134
#define IDC_PANEL_PLACE 1096
#define IDC_PREVIEW 1103
#define IDC_GRAB 132
#define IDC_OPENHAND 133
