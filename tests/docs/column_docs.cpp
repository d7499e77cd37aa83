// The table of the batch program's row in docs/batch-program.md, written from
// the table of output quantities (kemtrav/output_columns.hpp).
//
//   column_docs --check docs/batch-program.md   exit 1 when the file's table is not the one written now
//   column_docs --write docs/batch-program.md   puts the table written now in its place (scripts/column-docs)
//
// The table lies between the two marker lines below; the rest of the file
// is left as it is.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "kemtrav/output_columns.hpp"

namespace {

constexpr std::string_view kBegin = "<!-- the row's fields: written by scripts/column-docs -->\n";
constexpr std::string_view kEnd = "<!-- end of the row's fields -->\n";

std::string row_table() {
  std::string t;
  t += "One row per calculation, no header, " + std::to_string(kemtrav::kRowFieldCount) +
       " fixed-point fields separated by one blank (" + std::to_string(kemtrav::kRowWidth) +
       " characters per line); `column` is the name `kemtrav.read_output_table` gives the field:\n\n";
  t += "| # | format | column | quantity | unit |\n|---|---|---|---|---|\n";
  for (const kemtrav::OutputColumn* c : kemtrav::kRowColumns) {
    t += "| " + std::to_string(c->row.position) + " | F" + std::to_string(c->row.width) + "." +
         std::to_string(c->row.decimals) + " | `" + std::string(c->name) + "` | " + std::string(c->meaning) + " | " +
         std::string(c->unit) + " |\n";
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--check" && mode != "--write") {
    std::cerr << "usage: column_docs --check|--write FILE\n";
    return 2;
  }
  const std::filesystem::path path = argv[2];
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const std::size_t begin = text.find(kBegin);
  const std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
  if (!in || end == std::string::npos) {
    std::cerr << path.string() << ": no lines " << kBegin.substr(0, kBegin.size() - 1) << " ... "
              << kEnd.substr(0, kEnd.size() - 1) << "\n";
    return 2;
  }
  const std::size_t from = begin + kBegin.size();
  const std::string now = row_table();
  if (text.compare(from, end - from, now) == 0) return 0;
  if (mode == "--check") {
    std::cerr << path.string() << ": the table of the row's fields is not the one of kemtrav/output_columns.hpp; "
              << "scripts/column-docs writes it:\n"
              << now;
    return 1;
  }
  // Written beside the file, then put in its place.
  const std::filesystem::path beside = path.string() + ".new";
  {
    std::ofstream out(beside, std::ios::binary);
    out << text.substr(0, from) << now << text.substr(end);
    if (!out) {
      std::cerr << beside.string() << ": cannot be written\n";
      return 2;
    }
  }
  std::filesystem::rename(beside, path);
  return 0;
}
