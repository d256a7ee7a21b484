// The translation library: the program's visible texts by key, dialogs and menus translated in place.
//
// Language files are XML, one per language ("<code>.xml" in one folder); English ("en.xml") is always
// loaded first and is the fallback of every other language. A key that no file has is its own text.
//
//   <language code="de">
//     <string key="ids_memory">Nicht genug Speicher</string>
//     <dialog key="IDD_NAME" caption="Name">
//       <control id="1039">...</control>          a control by its id
//       <text en="&amp;Name:">&amp;Name:</text>    a control without an id by its English text
//     </dialog>
//     <command id="57601">&amp;Öffnen...</command>  a menu item by its command id
//     <popup en="&amp;File">&amp;Datei</popup>       a pop-up menu by its English text
//   </language>
//
// A text with numbered places ("%1" to "%9") is filled by i18n_format in one pass: what a place receives is
// never read again, so a translation cannot turn an argument into a format.
//
// Controls and menu items carry their id in the Qt property "ctrlId" (int; menu items "cmdId"), and the
// English text they were made with in "i18nText", so a dialog can be translated more than once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class QWidget;
class QMenu;
class QMenuBar;

// Loads English, then the language (a code such as "de"; empty or "en" for English only) from the folder.
// Returns 0 when English was read; -1 when no English file could be read (then every key is its own text).
// A language whose file is missing or unreadable leaves English in force. Call on the user-interface thread
// before any window is translated; the texts stay valid until the next load.
int i18n_load(const char* folder, const char* language);
// The same from the bytes of language files (tests, fuzzing); a null or empty language document loads
// English only. Returns -1 when the English document is not a language file.
int i18n_load_memory(std::string_view english, std::string_view language);
// The code of the language in force ("en" when only English is loaded).
const char* i18n_language();

// The text of a key; the key itself (widened) when no file has it. The pointer stays valid until the next load.
const char16_t* i18n_string(const char* key);
// True when a loaded file has the key.
bool i18n_has(const char* key);

// Translates the window's caption and the texts of its controls; returns the number of texts changed.
int i18n_dialog(QWidget* window, const char* key);
// Translates the items and pop-ups of a menu and its sub-menus; returns the number of texts changed.
int i18n_menu(QMenu* menu);
// The same for a menu bar: its pop-ups and everything below them.
int i18n_menu(QMenuBar* bar);

// Fills "%1" to "%9" of the text with the arguments in one pass; "%%" gives "%"; a place without an argument
// stays as it is.
std::u16string i18n_format(std::u16string_view text, std::initializer_list<std::u16string_view> args);
