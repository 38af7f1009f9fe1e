// Output that is written whole or not at all: bytes go to a scratch file beside the target;
// Commit checks every write, then puts the scratch file in place of the target. A file that is
// never committed is removed, and the earlier target stays as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "file_stamp.h"
#include "status.h"

namespace kestrup {

// Where bytes are written. Write returns false once anything has failed.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* bytes, size_t count) = 0;
  // The refusal a failed write into this sink gives: "Could not write the output." here, the
  // file's own text (and the system's reason) for a file.
  virtual Status Failure() const;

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
  // Creates the scratch file beside `path`; nullptr when it cannot be created (missing or
  // read-only directory, ...) or when `path` is read-only or no regular file, so the caller
  // reports that the file could not be opened. A link is followed: the file it names is replaced.
  // Where the system allows, the scratch file has no name until Commit, so nothing is left
  // behind by a crash; elsewhere it gets an unpredictable name that it is created under
  // exclusively, so a link planted beside the target cannot redirect the bytes.
  static std::unique_ptr<AtomicFile> Create(const std::string& path,
                                            Durability durability = Durability::kSynced);
  ~AtomicFile() override;  // removes the scratch file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  using ByteSink::Write;
  bool Write(const uint8_t* bytes, size_t count) override;
  // Appends `count` bytes of the file `in`, starting at its byte `from`, as Write would, and
  // returns how many were appended. Where the system can copy between files itself the bytes do
  // not pass through this process. Fewer than `count` when `in` ended or could not be read, or
  // when the write failed (failed() then tells).
  int64_t CopyFrom(std::FILE* in, int64_t from, int64_t count);
  // True once a write has failed.
  bool failed() const { return failed_; }
  // WriteFailedMessage for this file, with the system's words for the first failure as reason.
  Status Failure() const override;

  // Writes out, syncs to the disk (when kSynced) and puts the new file in place of the target,
  // which keeps its permissions, owner and group. A target with more than one hard link, or one
  // whose owner this user cannot give to a new file, is instead overwritten in place once the new
  // contents are complete, so that every link and the owner stay. False (the scratch file gone,
  // the target untouched) when any write, the sync or the rename failed.
  bool Commit();
  // Drops the output: the scratch file is removed, the target untouched.
  void Abandon();

  const std::string& path() const { return path_; }

 private:
  AtomicFile(std::string path, std::string target, Durability durability);
  bool Open();
  bool Flush();
  bool WriteOut(const uint8_t* bytes, size_t count);
  bool PutInPlace();
  // Keeps the error number of the first failure, for Failure's reason.
  void NoteError(int error);
  std::string path_;      // as the caller named it
  std::string target_;    // the file replaced: path_ with any link followed
  std::string tempPath_;  // empty while the scratch file has no name
  int fd_ = -1;
  Durability durability_;
  bool targetExisted_ = false;
  bool failed_ = false;
  int error_ = 0;  // the error number of the first failure; 0 while none or none was told
  bool done_ = false;
  int64_t written_ = 0;
  std::vector<uint8_t> buffer_;
};

// A file opened for reading (and writing, when asked) and locked against every other Kestrup
// writer for as long as it stays open: a read-modify-write under it cannot lose another's
// update. The lock is advisory; programs that take no lock are not held back.
class LockedFile {
 public:
  // Opens `path` and waits for the lock. When another writer replaced the file meanwhile, the
  // new file is opened and locked instead, so the lock is always on the file the path names.
  // nullptr when the file does not open.
  static std::unique_ptr<LockedFile> Open(const std::string& path, bool forWriting);
  ~LockedFile();  // releases the lock and closes the file
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  std::FILE* file() const { return file_; }
  // Closes the file, which gives up the lock; false when the close failed.
  bool Close();
  // Where the system cannot replace a file that is open, closes it (and so gives up the lock)
  // just before the replacement; elsewhere it does nothing and the lock is held to the end.
  void CloseBeforeReplacing();

 private:
  explicit LockedFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// The stamp of the file `path` names (links followed).
FileStamp StampOf(const std::string& path);
// The stamp of an open file.
FileStamp StampOf(std::FILE* file);

// An unnamed scratch file for reading and writing in the folder of `besidePath`, gone once it is
// closed (or the program ends); nullptr when it cannot be created there.
std::FILE* CreateScratchStream(const std::string& besidePath);

// Changes bytes.size() bytes of an existing file at `offset` in place ("r+b"), under the lock
// of LockedFile, checking the write and the close; when either fails, the old bytes are put
// back. Nothing is written when the file does not open or is read-only (kCannotOpen), when it is
// no longer the file `expected` describes (kChanged), or when the bytes would not lie wholly
// inside it (kOutsideFile). On success `after` (when given) receives the file's new stamp.
enum class PatchResult { kDone, kCannotOpen, kChanged, kOutsideFile, kWriteFailed };
PatchResult PatchFile(const std::string& path, int64_t offset, std::span<const uint8_t> bytes,
                      const FileStamp* expected = nullptr, FileStamp* after = nullptr);

// The text reported when a committed write failed part way.
std::string WriteFailedMessage(const std::string& path);

// Writes the file `path` whole or not at all: `write` puts every byte into the file and returns
// whether it could. A file that cannot be created gives `openFailed`; a failed write or commit
// gives the file's Failure; any other refusal of `write` is returned as it is. On every failure
// the target stays as it was.
Status WriteFileWhole(const std::string& path, const std::string& openFailed, Durability durability,
                      const std::function<Status(AtomicFile&)>& write);
// The same for bytes held in memory.
Status WriteBytesWhole(const std::string& path, std::span<const uint8_t> bytes,
                       const std::string& openFailed, Durability durability);

// Fault injection for tests: the next outputs fail once `bytes` bytes have been written in total
// (counting from this call), or at Commit when `failCommit` is set. -1 turns it off.
struct OutputFaults {
  int64_t failAfterBytes = -1;
  bool failCommit = false;
};
void SetOutputFaultsForTesting(OutputFaults faults);

// Files read from a folder another may have filled (an archive, a repository): only regular files
// of the folder itself, never through a link, and at most this many bytes.
inline constexpr int64_t kMaxReadBytes = int64_t{64} << 20;

enum class FolderRead { kDone, kMissing, kCannotRead, kLink, kNotRegular, kTooLarge };

// The reason of a refused read for a message: " is a link, ..." follows the path.
// "is missing", "cannot be read", "is a link, not a file of the folder", "is not a regular file",
// "is larger than 64 MiB".
std::string FolderReadProblem(FolderRead result);

// A folder opened for reading its files. While it stays open no Kestrup writer puts another
// folder in its place (the lock is advisory, as LockedFile's), and every file is read from the
// folder opened, even when the path names another folder meanwhile.
class FolderReader {
 public:
  // nullptr when `dir` is no folder or does not open; `error` then receives the system's error
  // number (ENOTDIR for a file in its place).
  static std::unique_ptr<FolderReader> Open(const std::string& dir, int* error);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // Reads the whole file `name` (a plain file name) of the folder into `bytes`: refused, with
  // nothing read, for a link, anything but a regular file (a FIFO is never waited on), or more
  // than kMaxReadBytes; `error` receives the system's error number where one was given.
  FolderRead Read(const std::string& name, std::vector<uint8_t>* bytes, int* error = nullptr);

  const std::string& path() const { return path_; }

 private:
  FolderReader(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;  // the open folder (-1 where the system reads by path)
};

// A folder built beside its target and then put in its place at once, so that a reader sees the
// old folder or the new one and never a mix. The folder is made under a scratch name in the
// target's parent folder; a build that is dropped (or a run that is killed) leaves nothing that a
// later run does not remove.
class FolderBuild {
 public:
  // Makes the scratch folder beside `target`; nullptr when it cannot be made (`error` receives
  // the system's error number).
  static std::unique_ptr<FolderBuild> Create(const std::string& target, int* error);
  ~FolderBuild();  // removes the scratch folder unless it was put in place
  FolderBuild(const FolderBuild&) = delete;
  FolderBuild& operator=(const FolderBuild&) = delete;

  // Writes a new file `name` into the scratch folder; the failure names the file as it will be
  // in the target, with the system's reason.
  Status Write(const std::string& name, std::span<const uint8_t> bytes);

  // Puts the folder in place. An absent or empty target is replaced by a rename; an existing one
  // must hold only entries `ours` accepts (no folders), and is swapped with the new folder in
  // one step where the system can (Linux), else moved aside and replaced; the old folder is then
  // removed, links in it removed and not followed. Refused, leaving the target as it was, when
  // the target holds anything else: the message names the first such entry.
  Status PutInPlace(const std::function<bool(const std::string&)>& ours);

 private:
  FolderBuild(std::string target, std::string scratch)
      : target_(std::move(target)), scratch_(std::move(scratch)) {}
  std::string target_;
  std::string scratch_;  // empty once put in place
};

// Removes a link that stands at `path`, so that the file written there next takes the link's
// place and the file it pointed to stays as it was; a regular file or nothing at `path` is left
// alone. Not ok, with the system's reason, when the link cannot be removed.
Status ReplaceLinkAt(const std::string& path);

// The name a scratch file gets where it needs one: ".~kestrup-PID-TOKEN.tmp", TOKEN 16 hex
// digits of a random number. Stale ones of a process that is gone are removed before a named
// scratch file is made in a folder.
std::string ScratchFileName(uint64_t token);
// Test hooks: with `namedOnly` every scratch file gets a name, as on a system without unnamed
// files; `tokens`, when not empty, are the random numbers of the next names, in order.
struct ScratchTesting {
  bool namedOnly = false;
  std::vector<uint64_t> tokens;
};
void SetScratchForTesting(ScratchTesting testing);

}  // namespace kestrup
