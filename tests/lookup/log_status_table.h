// The SubID that decides "LogStatus", as the requirement states it: the LogStatus table
// (sub_id_rows.h, run by log_status_test.cpp) holds the library to it. Other tests that provide
// or expect that SubID take it from here, never from the library's own constant, so that a
// changed constant fails the table instead of being agreed with.
#pragma once

#include "platform_api.h"

#define LOOKUP_TEST_DECIDING_SUB_ID "super"

namespace lookup_test {

inline constexpr OLECHAR kDecidingSubId[] = WIDE(LOOKUP_TEST_DECIDING_SUB_ID);
inline constexpr char kDecidingSubIdText[] = LOOKUP_TEST_DECIDING_SUB_ID;

}  // namespace lookup_test
