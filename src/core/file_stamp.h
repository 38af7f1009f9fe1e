// What tells whether a file on the disk changed between two looks at it.
#pragma once

#include <cstdint>

namespace kestrup {

// A file's identity on the disk, its size and its modification time.
struct FileStamp {
  bool known = false;  // false: the file could not be looked at
  uint64_t device = 0;
  uint64_t inode = 0;  // 0 where the system tells no file number
  int64_t size = -1;
  int64_t modified = 0;  // nanoseconds where the system keeps them
  bool operator==(const FileStamp&) const = default;
};

}  // namespace kestrup
