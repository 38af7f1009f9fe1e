// Output that is written whole or not at all: bytes go to a temporary file beside the target;
// Commit checks every write and the close, then renames the temporary file over the target.
// A file that is never committed is removed, and the earlier target stays as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "status.h"

namespace kestrup {

// Where bytes are written. Write returns false once anything has failed.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* bytes, size_t count) = 0;

  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  bool PutByte(uint8_t b) { return Write(&b, 1); }
  // 32-bit little-endian.
  bool PutLong(int32_t v);
  // 16-bit little-endian (the low 16 bits of v).
  bool PutWord(int32_t v);
};

// A sink that collects bytes in memory (for tests and for building small files).
class MemorySink : public ByteSink {
 public:
  using ByteSink::Write;
  bool Write(const uint8_t* bytes, size_t count) override;
  std::vector<uint8_t> bytes;
};

// Whether Commit pushes the bytes to the disk before the rename. Either way the target changes
// whole or not at all for every failure the program can see; syncing also keeps it through a
// power loss right after the write, at the cost of waiting for the disk.
enum class Durability {
  kSynced,  // for writes that replace a file the user cannot make again (the loaded file)
  kCached,  // for scratch copies and files made again from their sources (the bytes go to the
            // disk in the background, as with cp)
};

class AtomicFile : public ByteSink {
 public:
  // Creates the temporary file beside `path`; nullptr when it cannot be created (missing or
  // read-only directory, ...) or when `path` is read-only or no regular file, so the caller
  // reports that the file could not be opened. A link is followed: the file it names is replaced.
  static std::unique_ptr<AtomicFile> Create(const std::string& path,
                                            Durability durability = Durability::kSynced);
  ~AtomicFile() override;  // removes the temporary file unless committed

  using ByteSink::Write;
  bool Write(const uint8_t* bytes, size_t count) override;
  // Appends `count` bytes of the file `in`, starting at its byte `from`, as Write would, and
  // returns how many were appended. Where the system can copy between files itself the bytes do
  // not pass through this process. Fewer than `count` when `in` ended or could not be read, or
  // when the write failed (failed() then tells).
  int64_t CopyFrom(std::FILE* in, int64_t from, int64_t count);
  // True once a write has failed.
  bool failed() const { return failed_; }

  // Flushes, syncs to the disk (when kSynced), closes and renames over the target, which keeps
  // its permissions. False (and the temporary file removed, the target untouched) when any
  // write, the sync, the close or the rename failed.
  bool Commit();
  // Drops the output: the temporary file is removed, the target untouched.
  void Abandon();

  const std::string& path() const { return path_; }

 private:
  AtomicFile(std::string path, std::string target, std::string tempPath, std::FILE* file,
             Durability durability);
  std::string path_;    // as the caller named it
  std::string target_;  // the file replaced: path_ with any link followed
  std::string tempPath_;
  std::FILE* file_;
  Durability durability_;
  bool failed_ = false;
  bool done_ = false;
  int64_t written_ = 0;
};

// Changes bytes.size() bytes of an existing file at `offset` in place ("r+b"), checking the
// write and the close; when either fails, the old bytes are put back. Nothing is written when the
// file does not open or is read-only (kCannotOpen), or when the bytes would not lie wholly inside
// it (kOutsideFile).
enum class PatchResult { kDone, kCannotOpen, kOutsideFile, kWriteFailed };
PatchResult PatchFile(const std::string& path, int64_t offset, std::span<const uint8_t> bytes);

// The text reported when a committed write failed part way.
std::string WriteFailedMessage(const std::string& path);

// Fault injection for tests: the next outputs fail once `bytes` bytes have been written in total
// (counting from this call), or at Commit when `failCommit` is set. -1 turns it off.
struct OutputFaults {
  int64_t failAfterBytes = -1;
  bool failCommit = false;
};
void SetOutputFaultsForTesting(OutputFaults faults);

}  // namespace kestrup
