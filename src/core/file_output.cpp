#include "file_output.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define KESTRUP_GETPID _getpid
#else
#include <unistd.h>
#define KESTRUP_GETPID getpid
#endif

namespace kestrup {
namespace {

OutputFaults gFaults;
int64_t gFaultBytesWritten = 0;

bool InjectedWriteFault(size_t count) {
  if (gFaults.failAfterBytes < 0) return false;
  gFaultBytesWritten += static_cast<int64_t>(count);
  return gFaultBytesWritten > gFaults.failAfterBytes;
}

std::string TempPathFor(const std::string& path) {
  static std::atomic<int> serial{0};
  return path + ".kestrup-" + std::to_string(KESTRUP_GETPID()) + "-" +
         std::to_string(serial++) + ".tmp";
}

}  // namespace

bool ByteSink::PutLong(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  return Write(b, 4);
}

bool ByteSink::PutWord(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
  return Write(b, 2);
}

bool MemorySink::Write(const uint8_t* b, size_t count) {
  bytes.insert(bytes.end(), b, b + count);
  return true;
}

void SetOutputFaultsForTesting(OutputFaults faults) {
  gFaults = faults;
  gFaultBytesWritten = 0;
}

std::string WriteFailedMessage(const std::string& path) {
  return "Could not write file " + path + "; it was left as it was.";
}

std::unique_ptr<AtomicFile> AtomicFile::Create(const std::string& path) {
  std::string temp = TempPathFor(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return nullptr;
  return std::unique_ptr<AtomicFile>(new AtomicFile(path, std::move(temp), f));
}

AtomicFile::AtomicFile(std::string path, std::string tempPath, std::FILE* file)
    : path_(std::move(path)), tempPath_(std::move(tempPath)), file_(file) {
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Write(const uint8_t* bytes, size_t count) {
  if (failed_ || done_) return false;
  if (InjectedWriteFault(count) || std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
  written_ += static_cast<int64_t>(count);
  return !failed_;
}

bool AtomicFile::Commit() {
  if (done_) return false;
  bool ok = !failed_ && !gFaults.failCommit && std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(tempPath_, path_, ec);
    ok = !ec;
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(tempPath_, ec);
  }
  done_ = true;
  return ok;
}

void AtomicFile::Abandon() {
  if (done_) return;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  std::filesystem::remove(tempPath_, ec);
  done_ = true;
}

}  // namespace kestrup
