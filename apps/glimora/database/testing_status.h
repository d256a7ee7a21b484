// A database step's status as a test's assertion: the texts a user would read are the failure message.
#pragma once

#include <gtest/gtest.h>

#include "database/status.h"

inline ::testing::AssertionResult DbOk(const DbStatus& status) {
  if (status) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed (" << static_cast<int>(status.code()) << " " << status.failure().key
                                       << "): " << WToUtf8(status.Text());
}
