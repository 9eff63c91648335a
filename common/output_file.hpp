// Files the programs write: always whole, only over a regular file.
#pragma once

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

}  // namespace u3
