// Build-time identity of BrivoLite and the process-wide tables set at start-up.
#pragma once

const char* get__SVNREVISION();
const char* get__APP_NAME();
const char* get__CFG_NAME();
const char* get__APP_ORG_NAME();
const char* get__APP_ORG_DOMAIN();
const char* get__LIB_PYLVEX();
const char* get__LIB_STRELNET();
const char* get__LIB_MORBEX();
const char* get__APP_VERSION();
const char* get__FENN2B();
const char* get__FENN2A();
const char* get__TARVO2P();
const char* get__TARVO8M();
bool g__EXTRA_BAR();

struct LangEntry {
  const char* code;
  const char* name;  // in English and in the language itself; never translated
};

// Languages of the language page, in page order.
extern const LangEntry g_langarr[18];
extern int g_langcnt;

// Zoom steps in percent, increasing.
extern const int g_zoom[12];
extern int g_zoomcnt;
