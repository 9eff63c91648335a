// Files the programs write: always whole, only over a regular file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace u3 {

// write_file_whole — makes text the whole content of the file path.
//
//   path  in  the file to write, relative to the working directory or
//             absolute; its directory must exist.
//   text  in  the complete new content.
//
// The text goes to a new temporary file in the same directory, created
// exclusively (so no existing file or link is opened), is flushed to the
// disk and closed, and is then renamed over path. A reader of path sees the
// old content or the new, never a part of either; two writers leave one of
// the two contents whole; a failure leaves path as it was and removes the
// temporary file. Only a regular file is replaced: a symbolic link, a
// device, a FIFO or a socket at path is refused, never written through nor
// replaced (so /dev/null and /dev/stdout stay what they are). The new file has the permissions a file created with
// mode 0666 gets under the process's umask.
// Throws OutputError "file 'path': cannot be written (reason)" (the name as
// file_source shows it) with the system's reason, when the temporary file
// cannot be created, written or renamed (no directory, no permission, a
// full disk), when path is a directory ("Is a directory"), a symbolic link
// ("is a symbolic link") or another file that is not a regular one ("is not
// a regular file"): run_program reports it as an output error. Prints
// nothing.
void write_file_whole(const std::string& path, std::string_view text);

// The identity of an existing file: its device and inode, so that two
// names (or a name and an open descriptor) are found to be one file
// whatever links and paths lead to it. A program compares the files it
// writes with those it reads, and refuses to write over its own input.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// file_identity — the identity of the file path names, followed through
// links; nullopt when there is none (a new file is none of the inputs).
std::optional<FileIdentity> file_identity(const std::string& path);
// descriptor_identity — the identity of the file open as fd (0: standard
// input); nullopt when fd is not open.
std::optional<FileIdentity> descriptor_identity(int fd);

}  // namespace u3
