#include "job_pool.h"

#include <algorithm>

namespace kestrup {

int DefaultJobCount() {
  // hardware_concurrency may not know, and then says 0.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace kestrup
