/*
 * Keeps the page makers in a function-local static list, which exists from its first use, however
 * early.
 */
#include "shell/preference_pages.h"

namespace {
std::vector<PreferencePageMaker>& makers() {
  static std::vector<PreferencePageMaker> m;
  return m;
}
}  // namespace

void AddPreferencePage(PreferencePageMaker make) { makers().push_back(std::move(make)); }
const std::vector<PreferencePageMaker>& PreferencePageMakers() { return makers(); }
