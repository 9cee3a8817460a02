// A plain-text table printed row by row as answers arrive: the widths of all columns but the
// last are fixed up front from what the rows will hold.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvolin::demo {

class TablePrinter {
 public:
  // widths: one per column except the last, at least the header's width each.
  TablePrinter(std::vector<std::string> header, std::vector<std::size_t> widths);

  // Grows a column to fit text that a row will hold.
  void Fit(std::size_t column, const std::string& text);

  void PrintHeader() const;
  void PrintRow(const std::vector<std::string>& cells) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::size_t> widths_;
};

}  // namespace tarvolin::demo
