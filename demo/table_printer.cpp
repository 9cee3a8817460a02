/*
 * Pads text cells into columns and writes each row out at once. Widths only grow, and Fit belongs
 * before PrintHeader: a column widened later no longer lines up with the rows already printed.
 */
#include "demo/table_printer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tarvolin::demo {
namespace {

constexpr char kGap[] = "  ";

}  // namespace

TablePrinter::TablePrinter(std::vector<std::string> header, std::vector<std::size_t> widths)
    : header_(std::move(header)), widths_(std::move(widths)) {
  // The header needs at least one column, as the subtraction is unsigned. Missing widths start at
  // 0 and surplus ones are dropped.
  widths_.resize(header_.size() - 1, 0);
  for (std::size_t column = 0; column < widths_.size(); ++column) {
    Fit(column, header_[column]);
  }
}

void TablePrinter::Fit(std::size_t column, const std::string& text) {
  if (column < widths_.size() && text.size() > widths_[column]) {
    widths_[column] = text.size();
  }
}

void TablePrinter::PrintHeader() const {
  PrintRow(header_);
  std::vector<std::string> rule;
  for (std::size_t column = 0; column < header_.size(); ++column) {
    const std::size_t width = column < widths_.size() ? widths_[column] : header_[column].size();
    rule.push_back(std::string(width, '-'));
  }
  PrintRow(rule);
}

void TablePrinter::PrintRow(const std::vector<std::string>& cells) const {
  std::string line;
  for (std::size_t column = 0; column < cells.size(); ++column) {
    line += cells[column];
    if (column < widths_.size()) {
      // The min keeps the unsigned subtraction from wrapping: an 8-byte cell in a width of 5 gets
      // 5 - 5 = 0 spaces.
      line.append(widths_[column] - std::min(widths_[column], cells[column].size()), ' ');
      line += kGap;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace tarvolin::demo
