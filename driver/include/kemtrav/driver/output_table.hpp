// The output table "kemtrav.out".
#pragma once

#include <filesystem>
#include <string>

#include "kemtrav/driver/run.hpp"

namespace kemtrav::driver {

// The table is opened (and created when missing) at the start of the run
// without being emptied; the first row of the run empties it, so that a run
// that writes no row leaves an existing file as it was, and a run that writes
// rows leaves exactly its own rows.  Rows are written whole: when a write
// fails part-way (a full disk, a file size limit), the file is cut back to
// the last whole row before the error is reported.  Throws OutputError.
class OutputTable : public RowSink {
 public:
  explicit OutputTable(const std::filesystem::path& path);
  ~OutputTable() override;
  OutputTable(const OutputTable&) = delete;
  OutputTable& operator=(const OutputTable&) = delete;

  void write(const std::string& row) override;
  void write_rows(const std::string& rows) override;

 private:
  [[noreturn]] void fail(const char* what, int error) const;

  std::filesystem::path path_;
  int fd_ = -1;
  bool started_ = false;
  long long size_ = 0;  // bytes of whole rows written
};

}  // namespace kemtrav::driver
