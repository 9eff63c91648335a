#include "common/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/files.hpp"
#include "common/run.hpp"

namespace u3 {

namespace {

[[noreturn]] void cannot_write(const std::string& path, int error) {
  throw OutputError(file_source(path) + ": cannot be written (" + std::strerror(error) + ")");
}

[[noreturn]] void refuse(const std::string& path, const char* why) {
  throw OutputError(file_source(path) + ": cannot be written (" + why + ")");
}

// The temporary file's descriptor, closed and the file removed unless the
// rename took it over. It is created as an ordinary file is (mode 0666 less
// the umask, which the system applies), under a name of `prefix` and random
// letters, tried afresh while the name is taken.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& prefix) {
    std::random_device random;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = prefix;
      for (int k = 0; k < 8; ++k) name_.push_back(kLetters[random() % (sizeof kLetters - 1)]);
      fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ >= 0 || errno != EEXIST) return;
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!renamed_ && fd_ != -1) unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor; returns the errno of a failed close, or 0.
  int close_now() {
    const int status = close(fd_);
    fd_ = -2;  // closed, but the file still exists until renamed
    return status == 0 ? 0 : errno;
  }
  void taken_over() { renamed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::optional<FileIdentity> descriptor_identity(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return identity_of(st);
}

void write_file_whole(const std::string& path, std::string_view text) {
  if (path.empty() || path.find('\0') != std::string::npos) cannot_write(path, ENOENT);
  // Only a regular file is replaced: a rename over a device, a FIFO or a
  // link would put our file where the system or the user keeps another
  // thing of that name (/dev/null, /dev/stdout).
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) cannot_write(path, EISDIR);
    if (S_ISLNK(existing.st_mode)) refuse(path, "is a symbolic link");
    if (!S_ISREG(existing.st_mode)) refuse(path, "is not a regular file");
  }

  // The temporary file lies beside the target, so that the rename stays on
  // one file system and is atomic.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  TemporaryFile temporary(directory + "." + base + ".");
  if (temporary.fd() < 0) cannot_write(path, errno);

  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(temporary.fd(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      cannot_write(path, errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (fsync(temporary.fd()) != 0) cannot_write(path, errno);
  if (const int error = temporary.close_now(); error != 0) cannot_write(path, error);
  if (std::rename(temporary.name().c_str(), path.c_str()) != 0) cannot_write(path, errno);
  temporary.taken_over();
}

}  // namespace u3
