/*
 * Holds the names, version and fixed tables that the rest of the program reads through plain
 * functions and globals. The strings are literals, so callers never free them.
 */
#include "identity.h"

#ifndef BRIVOLITE_ORG_DOMAIN
// The build may define the domain itself; it has to be a string literal, since the getter returns
// it as a const char*.
#define BRIVOLITE_ORG_DOMAIN ""
#endif

const char* get__SVNREVISION() { return "19147.20210629"; }
const char* get__APP_NAME() { return "BrivoLite"; }
const char* get__CFG_NAME() { return "BrivoLite"; }
const char* get__APP_ORG_NAME() { return "Corvell"; }
const char* get__APP_ORG_DOMAIN() { return BRIVOLITE_ORG_DOMAIN; }
const char* get__LIB_PYLVEX() { return "brivo"; }
const char* get__LIB_STRELNET() { return "brinet"; }
const char* get__LIB_MORBEX() { return "Morbex"; }
const char* get__APP_VERSION() { return "2.1"; }
const char* get__FENN2B() { return "FENN2B"; }
const char* get__FENN2A() { return "FENN2A"; }
const char* get__TARVO2P() { return "TARVO2P"; }
const char* get__TARVO8M() { return "TARVO8M"; }
bool g__EXTRA_BAR() { return true; }

// English stands first and the rest follow by English name. The length is repeated in the header
// and must change with the table.
const LangEntry g_langarr[18] = {
    {"en", "English"},
    {"ca", "Catalan (Català)"},
    {"fr", "French (Français)"},
    {"de", "German (Deutsch)"},
    {"id", "Indonesian (Bahasa Indonesia)"},
    {"it", "Italian (Italiano)"},
    {"ja", "Japanese (日本語)"},
    {"ko", "Korean (한국어)"},
    {"pl", "Polish (Polski)"},
    {"pt", "Portuguese (Português)"},
    {"ptbr", "Portuguese Brazil (Português (Brasil))"},
    {"ru", "Russian (Русский)"},
    {"hans", "Simplified Chinese (简体中文)"},
    {"es", "Spanish (Español)"},
    {"th", "Thai (ไทย)"},
    {"hant", "Traditional Chinese (繁體中文)"},
    {"tr", "Turkish (Türkçe)"},
    {"uk", "Ukrainian (Українська)"},
};
// Zero until start-up sets it, so a loop bounded by it before then sees no languages.
int g_langcnt = 0;

const int g_zoom[12] = {10, 20, 25, 33, 50, 67, 75, 100, 150, 200, 300, 400};
int g_zoomcnt = 0;
