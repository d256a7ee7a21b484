// No C++ exception leaves the library: every export and every thread body of
// the library runs its work through Guard, which turns an exception (memory
// exhausted, a container's limit) into the caller's failure value.
#pragma once

#include <exception>
#include <type_traits>

#include "log.h"

namespace brinet {

template <typename F, typename R = std::invoke_result_t<F&>>
R Guard(const char* where, std::type_identity_t<R> failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    Log("%s: %s", where, e.what());
  } catch (...) {
    Log("%s: unknown exception", where);
  }
  return failure;
}

template <typename F>
void GuardVoid(const char* where, F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    Log("%s: %s", where, e.what());
  } catch (...) {
    Log("%s: unknown exception", where);
  }
}

}  // namespace brinet
