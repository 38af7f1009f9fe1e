// Why a file could not be read or written, in the system's words, for the line that follows a
// failure's message ("out: Is a directory"). The message itself comes from the core.
#pragma once

#include <string>

namespace kestrup {

// The system's reason why `path` cannot be opened for reading ("No such file or directory",
// "Permission denied", "Is a directory", "Not a regular file" for a FIFO, which is not opened);
// empty when it can be.
std::string ReadReason(const std::string& path);

// The system's reason why `path` cannot be written: a folder in its place, no permission for it
// or its folder, a folder that does not exist, no space left; empty when none is found.
std::string WriteReason(const std::string& path);

// The system's reason why the folder `path` cannot be made: a file in its place, or what
// WriteReason finds for a new entry there; empty when none is found.
std::string FolderReason(const std::string& path);

}  // namespace kestrup
