#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrup {
namespace {
constexpr int64_t kFileBufferSize = 1 << 16;
}

std::optional<ByteSource> ByteSource::OpenFile(const std::string& path) {
  // A folder opens for reading on some systems but holds no bytes to read: it counts as a file
  // that does not open.
#ifdef _WIN32
  std::error_code ec;
  if (std::filesystem::is_directory(FsPath(path), ec)) return std::nullopt;
  std::FILE* f = OpenUtf8File(path, "rb");
  if (f == nullptr) return std::nullopt;
#else
  // The open file itself is asked, which costs no second look-up of the path.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return std::nullopt;
  }
#endif
  ByteSource s;
  s.file_ = f;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long end = std::ftell(f);
    s.size_ = end < 0 ? 0 : end;
  }
  std::fseek(f, 0, SEEK_SET);
  // A small file needs no more buffer than its own size.
  s.owned_.resize(static_cast<size_t>(std::clamp<int64_t>(s.size_, 1, kFileBufferSize)));
  s.data_ = s.owned_.data();
  return s;
}

ByteSource ByteSource::FromMemory(std::span<const uint8_t> bytes) {
  ByteSource s;
  s.data_ = bytes.data();
  s.bufLen_ = static_cast<int64_t>(bytes.size());
  s.size_ = s.bufLen_;
  return s;
}

ByteSource ByteSource::FromBytes(std::vector<uint8_t> bytes) {
  ByteSource s;
  s.owned_ = std::move(bytes);
  s.data_ = s.owned_.data();
  s.bufLen_ = static_cast<int64_t>(s.owned_.size());
  s.size_ = s.bufLen_;
  return s;
}

ByteSource::ByteSource(ByteSource&& o) noexcept { *this = std::move(o); }

ByteSource& ByteSource::operator=(ByteSource&& o) noexcept {
  if (this == &o) return *this;
  if (file_ != nullptr) std::fclose(file_);
  const bool dataIsOwned = !o.owned_.empty() && o.data_ == o.owned_.data();
  file_ = std::exchange(o.file_, nullptr);
  owned_ = std::move(o.owned_);
  data_ = dataIsOwned ? owned_.data() : o.data_;
  bufStart_ = o.bufStart_;
  bufLen_ = o.bufLen_;
  pos_ = o.pos_;
  size_ = o.size_;
  o.data_ = nullptr;
  o.bufLen_ = 0;
  return *this;
}

ByteSource::~ByteSource() {
  if (file_ != nullptr) std::fclose(file_);
}

int ByteSource::ReadSlow() {
  if (file_ == nullptr || pos_ < 0 || pos_ >= size_) return -1;
  // Refill the buffer with the aligned block that holds the position, straight from the file in
  // one read: a file no larger than the buffer is read once, and reads that jump back and forth
  // within a block (headers named by a table in any order) cost no refill.
  const auto bufSize = static_cast<int64_t>(owned_.size());
  const int64_t start = pos_ - pos_ % bufSize;
  bufLen_ = 0;
  const size_t got = ReadAt(start, owned_.data(), owned_.size());
  bufStart_ = start;
  bufLen_ = static_cast<int64_t>(got);
  data_ = owned_.data();
  if (pos_ - bufStart_ >= bufLen_) return -1;
  return data_[pos_++ - bufStart_];
}

size_t ByteSource::ReadSlowly(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (pos_ >= bufStart_ && pos_ - bufStart_ < bufLen_) {
      const int64_t inWindow = pos_ - bufStart_;
      const size_t n = std::min(count - done, static_cast<size_t>(bufLen_ - inWindow));
      std::memcpy(out + done, data_ + inWindow, n);
      pos_ += static_cast<int64_t>(n);
      done += n;
      continue;
    }
    // Past the window: a read of at least a buffer's worth goes straight from the file into
    // `out` in one call; a smaller one refills the window through ReadSlow, which also says
    // when the bytes have run out.
    if (file_ != nullptr && count - done >= owned_.size()) {
      const size_t got = ReadAt(pos_, out + done, count - done);
      pos_ += static_cast<int64_t>(got);
      done += got;
      break;
    }
    const int b = ReadSlow();
    if (b < 0) break;
    out[done++] = static_cast<uint8_t>(b);
  }
  return done;
}

size_t ByteSource::ReadAt(int64_t position, uint8_t* out, size_t count) {
  if (position < 0 || position >= size_) return 0;
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - position));
  if (position >= bufStart_ && position + static_cast<int64_t>(count) <= bufStart_ + bufLen_) {
    std::memcpy(out, data_ + (position - bufStart_), count);
    return count;
  }
  if (file_ == nullptr) return 0;
#ifdef _WIN32
  // The buffer's reads always seek first, so moving the stream here disturbs nothing.
  if (_fseeki64(file_, position, SEEK_SET) != 0) return 0;
  return std::fread(out, 1, count, file_);
#else
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fileno(file_), out + done, count - done,
                              static_cast<off_t>(position + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
#endif
}

int32_t ByteSource::ReadLong() {
  // Four missing bytes: -1 - 256 - 65536 - 16777216, as the sum below gives it.
  if (pos_ < 0 || pos_ >= size_) return -16843009;
  if (pos_ >= bufStart_ && pos_ - bufStart_ + 4 <= bufLen_) {
    const uint8_t* b = data_ + (pos_ - bufStart_);
    pos_ += 4;
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  // Missing bytes count as -1 times their weight, so the sum is formed in 64 bits and then taken
  // as a signed 32-bit value.
  int64_t sum = 0;
  int64_t weight = 1;
  for (int i = 0; i < 4; ++i, weight *= 256) sum += ReadByte() * weight;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

void ByteSource::Seek(int64_t position) {
  // A negative position makes every read give -1; ReadByte's window test fails since no window
  // starts below 0, and ReadSlow refuses negative positions.
  pos_ = position;
}

}  // namespace kestrup
