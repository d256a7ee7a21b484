/*
 * Moves folders between two stacks with the newest entry at the end, relying on the caller to
 * report each selection through Visited.
 */
#include "browser/history.h"

namespace browse {

std::optional<std::string> FolderHistory::Back() {
  if (!CanBack()) return std::nullopt;
  forward_.push_back(back_.back());
  back_.pop_back();
  std::string to = back_.back();
  // Dropped too, since selecting it calls Visited; otherwise /A/, /B/ would become /A/, /A/.
  back_.pop_back();
  return to;
}

std::optional<std::string> FolderHistory::Forward() {
  if (!CanForward()) return std::nullopt;
  std::string to = forward_.back();
  forward_.pop_back();
  return to;
}

}  // namespace browse
