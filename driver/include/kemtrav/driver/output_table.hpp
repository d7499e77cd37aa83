// The output table "kemtrav.out".
#pragma once

#include <filesystem>
#include <string>

#include "kemtrav/driver/run.hpp"

namespace kemtrav::driver {

// The table of a run is written to a temporary file in the folder of
// "kemtrav.out" (of the file a link named so leads to), and takes its place
// when the run ends (commit()), so that the old table stays whole until a new
// one exists.  When a write fails (a full disk, a file size limit) or the run
// ends without commit(), the temporary file is removed and "kemtrav.out" is
// left as it was.  Throws OutputError.
class OutputTable : public RowSink {
 public:
  // Checks that "kemtrav.out" may be replaced (a regular file that may be
  // written, or none) and creates the temporary file.
  explicit OutputTable(const std::filesystem::path& path);
  ~OutputTable() override;
  OutputTable(const OutputTable&) = delete;
  OutputTable& operator=(const OutputTable&) = delete;

  // Rows are held until kPendingBytes of them have come (one write of the
  // file for a few hundred rows instead of one each) and written out before
  // the table is put in place; nothing of the temporary file is visible.
  void write(const std::string& row) override;
  void write_rows(const std::string& rows) override;
  void begin() override { begun_ = true; }

  // The settings were accepted: the run has a table of its own.
  bool begun() const { return begun_; }
  // The file the table replaces (the end of the links "kemtrav.out" leads through).
  const std::filesystem::path& target() const { return target_; }

  // Puts the table in the place of "kemtrav.out".
  void commit();

 private:
  [[noreturn]] void fail(const char* what, int error);
  void discard() noexcept;
  void write_pending();

  static constexpr std::size_t kPendingBytes = std::size_t{1} << 16;

  std::filesystem::path path_;
  std::filesystem::path target_;
  std::string temporary_;
  int fd_ = -1;
  bool begun_ = false;
  std::string pending_;  // rows not yet written to the temporary file
};

}  // namespace kemtrav::driver
