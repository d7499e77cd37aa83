#include "kemtrav/driver/output_table.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kemtrav::driver {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // links followed from "kemtrav.out", as the system follows them

// The file a path leads to through its links; the path itself when it is no
// link.  A link that leads nowhere gives the missing file it names.
fs::path end_of_links(const fs::path& path) {
  fs::path p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

}  // namespace

OutputTable::OutputTable(const fs::path& path) : path_(path), target_(end_of_links(path)) {
  struct stat st;
  mode_t mode = 0;
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) fail("is not a regular file", 0);
    if (::access(target_.c_str(), W_OK) != 0) fail("cannot be opened for writing", errno);
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    fail("cannot be examined", errno);
  } else {
    // A new table gets the permissions a newly created file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  std::string hidden(1, '.');
  hidden.append(target_.filename().string()).append(".XXXXXX");
  const std::string name = (folder / hidden).string();
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  fd_ = ::mkostemp(text.data(), O_CLOEXEC);
  if (fd_ < 0) fail("cannot be opened for writing", errno);
  temporary_ = text.data();
  if (::fchmod(fd_, mode) != 0) fail("cannot be set up for writing", errno);
}

OutputTable::~OutputTable() { discard(); }

void OutputTable::discard() noexcept {
  pending_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void OutputTable::write(const std::string& row) { write_rows(row); }

void OutputTable::write_rows(const std::string& rows) {
  pending_ += rows;
  if (pending_.size() >= kPendingBytes) write_pending();
}

void OutputTable::write_pending() {
  const char* data = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot be written", n < 0 ? errno : ENOSPC);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  pending_.clear();
}

void OutputTable::commit() {
  // No fsync: it costs about 1 ms on a 16 ms run (up to 90 ms on a busy
  // disk), and a run whose machine crashed can be run again from its inputs.
  write_pending();
  if (::close(fd_) != 0) {
    fd_ = -1;
    fail("cannot be written", errno);
  }
  fd_ = -1;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot be replaced", errno);
  temporary_.clear();
}

void OutputTable::fail(const char* what, int error) {
  discard();
  std::string message = "output file \"" + path_.filename().string() + "\" " + what;
  if (error != 0) message += std::string(": ") + std::strerror(error);
  message += "; it is left as it was";
  throw OutputError(message);
}

}  // namespace kemtrav::driver
