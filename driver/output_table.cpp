#include "kemtrav/driver/output_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kemtrav::driver {

OutputTable::OutputTable(const std::filesystem::path& path) : path_(path) {
  // Opened without blocking, so that a named pipe nobody reads cannot hold
  // the run at its start; only a regular file is accepted.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) fail("cannot be opened for writing", errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail("cannot be examined", errno);
  if (!S_ISREG(st.st_mode)) fail("is not a regular file", 0);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) fail("cannot be set up for writing", errno);
}

OutputTable::~OutputTable() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputTable::write(const std::string& row) { write_rows(row); }

void OutputTable::write_rows(const std::string& rows) {
  if (!started_) {
    if (::ftruncate(fd_, 0) != 0) fail("cannot be emptied", errno);
    started_ = true;
  }
  const char* data = rows.data();
  std::size_t left = rows.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // Keep the whole rows that reached the file; cut off the part of a row.
      const std::size_t written = rows.size() - left;
      const std::size_t last_end = rows.rfind('\n', written == 0 ? 0 : written - 1);
      const std::size_t whole = (written == 0 || last_end == std::string::npos) ? 0 : last_end + 1;
      size_ += static_cast<long long>(whole);
      if (::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
      fail("cannot be written", error);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  size_ += static_cast<long long>(rows.size());
}

void OutputTable::fail(const char* what, int error) const {
  std::string message = "output file \"" + path_.filename().string() + "\" " + what;
  if (error != 0) message += std::string(": ") + std::strerror(error);
  throw OutputError(message);
}

}  // namespace kemtrav::driver
