// How a table's rows are shown. Each row type prints as its label, by a PrintTo beside the
// type (gtest would otherwise print the row's bytes, padding that was never written
// included); a row's test is named by that same text: INSTANTIATE_TEST_SUITE_P(..., RowName).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace table_rows {

// A label as a test name: letters and digits kept, every other run of characters one '_'.
inline std::string TestName(const std::string& label) {
  std::string name;
  for (const char c : label) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  return name;
}

template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return TestName(testing::PrintToString(info.param));
}

}  // namespace table_rows
