// The files a program reads and its standard streams, read and written
// straight through their descriptors, so that every failure of the system is
// known with its reason and ends the run as a report naming the file.
//
//   InputFile file("levels.dat");             // throws InputError naming it
//   std::string line;
//   for (int n = 1; read_line(file.stream(), line, file.source(), n); ++n) …
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace u3 {

// The longest line any reader of the system takes: far beyond any real
// input, and a bound on the memory an endless one (/dev/zero, a file of
// gigabytes without a line end) can claim.
inline constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

// file_source — how messages call the file of the given name: "file 'name'",
// the name in full, with control characters (which a name read from an input
// may hold) shown as '?', so that a message stays one printable line.
std::string file_source(std::string_view name);

// read_line — the next line of in, like std::getline, but bounded.
//   in           in/out: the stream; its tie is flushed first, as a read of
//                the stream's own does.
//   line         out: the line without its line end (a carriage return
//                before it stays, for the caller to drop).
//   source       in: how messages call the input ("standard input").
//   line_number  in: the number of this line, for the message.
//   max_length   in: the bound; kMaxLineLength but in the fuzz targets, which
//                feed inputs far shorter than that.
// Returns false, with eofbit and failbit set on in, when the input ends
// before any character of a line; a last line without a line end is a line
// (eofbit set). Throws InputError naming the source and the line when the
// line holds more than max_length characters (none of them is kept
// beyond the bound), and when the input cannot be read: what an InputFile or
// the standard input of run_program throws, with the system's reason; any
// other stream's read failure sets badbit and returns false, as std::getline
// does.
bool read_line(std::istream& in, std::string& line, const std::string& source, int line_number,
               std::size_t max_length = kMaxLineLength);

// A file opened by name for reading, closed when the object goes.
class InputFile {
 public:
  // Opens path (relative to the working directory). Throws InputError
  // "file 'path': cannot be opened (reason)" with the system's reason and,
  // when given, the note ("the fit configuration must exist in the working
  // directory") after it; a directory is refused at once with its reason
  // ("Is a directory"), since opening it succeeds and only reading fails.
  // The opening never blocks: a FIFO without a writer reads as an empty
  // file.
  explicit InputFile(const std::string& path, std::string_view note = {});
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The stream: a read that fails (EIO, a file that cannot be read from the
  // start such as /proc/self/mem) throws InputError "file 'path': cannot be
  // read (reason)" out of read_line or any read of the stream.
  std::istream& stream();
  // "file 'path'", as file_source gives it.
  const std::string& source() const { return source_; }

 private:
  class Buffer;
  std::string source_;
  int fd_ = -1;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::istream> stream_;
};

// The standard streams of one run, installed by run_program for its
// duration: std::cin reads its descriptor and std::cout writes its own,
// each through a buffer of its own (the C streams stdin and stdout are not
// used by the programs).
//   - A read of standard input that fails throws InputError "standard
//     input: cannot be read (reason)".
//   - A write of standard output that fails (a full device, a pipe whose
//     reader is gone while SIGPIPE is ignored) throws OutputError "standard
//     output: cannot be written (reason)" out of the write or flush where it
//     happens, once; what is written after it is dropped. A SIGPIPE that is
//     not ignored still ends the process, as for any program in a pipe.
// The destructor puts back the streams' buffers and exception masks.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Flushes standard output; throws OutputError when the write fails and
  // no failure was thrown before.
  void flush_output();

  // The report of the failed write of standard output ("" while none
  // failed). Once one failed, the stream is bad and any later write to it
  // throws the library's own exception, which says nothing of the reason.
  const std::string& output_failure() const;

 private:
  class InputBuffer;
  class OutputBuffer;
  std::unique_ptr<InputBuffer> input_;
  std::unique_ptr<OutputBuffer> output_;
  std::streambuf* old_in_;
  std::streambuf* old_out_;
  std::ios::iostate old_out_mask_;
};

}  // namespace u3
