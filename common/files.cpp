#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/run.hpp"

namespace u3 {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

std::string reason(int error) { return std::strerror(error); }

// Reads a descriptor through a buffer of its own. A read that fails throws
// InputError naming the source with the system's reason: the library's
// file buffers throw an exception of their own without the name, or turn
// the failure into an end of the input.
class DescriptorInput : public std::streambuf {
 public:
  DescriptorInput(int fd, std::string source) : fd_(fd), source_(std::move(source)), buffer_(kBufferSize) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw InputError(source_ + ": cannot be read (" + reason(errno) + ")");
      if (n == 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int fd_;
  std::string source_;
  std::vector<char> buffer_;
};

// Writes a descriptor through a buffer of its own. The first write that
// fails throws OutputError with the system's reason; from then on the
// buffer drops what it is given, so that the failure is reported once.
class DescriptorOutput : public std::streambuf {
 public:
  DescriptorOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)), buffer_(kBufferSize) { reset(); }

  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    drain();
    return 0;
  }

  // Long writes (the blocks of u3states) go out at once, not copied.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      drain();
      if (static_cast<std::size_t>(n) >= buffer_.size()) {
        write_all(s, static_cast<std::size_t>(n));
        return n;
      }
    }
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

 private:
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // The buffer is emptied before the write, so that a failure leaves
  // nothing to be written again.
  void drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    reset();
    write_all(buffer_.data(), n);
  }

  void write_all(const char* p, std::size_t n) {
    while (n > 0 && failure_.empty()) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        failure_ = name_ + ": cannot be written (" + reason(errno) + ")";
        throw OutputError(failure_);
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::string failure_;  // the report of the first failed write
};

}  // namespace

std::string file_source(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if ((c >= 0 && c < 32) || c == 127) c = '?';
  return "file '" + shown + "'";
}

bool read_line(std::istream& in, std::string& line, const std::string& source, int line_number,
               std::size_t max_length) {
  line.clear();
  // The tie first, by hand: the sentry would turn a failed write of
  // standard output into a failed read of this input.
  if (in.tie() != nullptr && in.good()) in.tie()->flush();
  const std::istream::sentry ready(in, true);
  if (!ready) return false;
  std::streambuf& buffer = *in.rdbuf();
  using traits = std::char_traits<char>;
  try {
    for (;;) {
      const traits::int_type c = buffer.sbumpc();
      if (traits::eq_int_type(c, traits::eof())) {
        in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
        return !line.empty();
      }
      if (c == '\n') return true;
      if (line.size() == max_length)
        throw InputError(source + ", line " + std::to_string(line_number) + ": the line is longer than " +
                         std::to_string(max_length) + " characters, the most a line may hold");
      line.push_back(traits::to_char_type(c));
    }
  } catch (const std::ios_base::failure&) {
    // A stream of the library's own whose read failed: as std::getline
    // leaves it, for the caller to report (errno holds the reason).
    in.setstate(std::ios::badbit);
    return false;
  }
}

class InputFile::Buffer : public DescriptorInput {
 public:
  using DescriptorInput::DescriptorInput;
};

InputFile::InputFile(const std::string& path, std::string_view note) : source_(file_source(path)) {
  auto refuse = [&](int error) {
    std::string what = source_ + ": cannot be opened (" + reason(error) + ")";
    if (!note.empty()) what += "; " + std::string(note);
    throw InputError(what);
  };
  // The system's names end at a NUL byte: opening the name up to it would
  // read some other file than the one named.
  if (path.find('\0') != std::string::npos) throw InputError(source_ + ": a file name cannot hold a NUL byte");
  // Opened without blocking, so that a FIFO without a writer does not hold
  // the run forever; the reads then block again as for any file (such a
  // FIFO reads as empty, one with a writer as what it writes).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) refuse(errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    refuse(EISDIR);
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    refuse(error);
  }
  fd_ = fd;
  buffer_ = std::make_unique<Buffer>(fd, source_);
  stream_ = std::make_unique<std::istream>(buffer_.get());
  stream_->exceptions(std::ios::badbit);
}

InputFile::~InputFile() {
  stream_.reset();
  buffer_.reset();
  ::close(fd_);
}

std::istream& InputFile::stream() { return *stream_; }

class StandardStreams::InputBuffer : public DescriptorInput {
 public:
  InputBuffer() : DescriptorInput(STDIN_FILENO, "standard input") {}
};

class StandardStreams::OutputBuffer : public DescriptorOutput {
 public:
  OutputBuffer() : DescriptorOutput(STDOUT_FILENO, "standard output") {}
};

StandardStreams::StandardStreams()
    : input_(std::make_unique<InputBuffer>()),
      output_(std::make_unique<OutputBuffer>()),
      old_in_(std::cin.rdbuf(input_.get())),
      old_out_(std::cout.rdbuf(output_.get())),
      old_out_mask_(std::cout.exceptions()) {
  // A failed write leaves the stream by its own exception, wherever the
  // write is made, so that a run into a full device ends there.
  std::cout.exceptions(std::ios::badbit);
}

StandardStreams::~StandardStreams() {
  std::cout.exceptions(old_out_mask_);
  std::cout.rdbuf(old_out_);
  std::cin.rdbuf(old_in_);
}

void StandardStreams::flush_output() {
  if (output_->failure().empty()) std::cout.flush();
}

const std::string& StandardStreams::output_failure() const { return output_->failure(); }

}  // namespace u3
