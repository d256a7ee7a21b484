// Pages that areas above the shell add to the preferences sheet: each area registers a maker at start-up, and
// every sheet makes its own page from it after the shell's pages.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class CPropertyPage;
class CScopeApp;

using PreferencePageMaker = std::function<std::unique_ptr<CPropertyPage>(CScopeApp&)>;
void AddPreferencePage(PreferencePageMaker make);
const std::vector<PreferencePageMaker>& PreferencePageMakers();
