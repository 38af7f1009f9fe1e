// Jobs numbered 0..count-1 run on several threads; their results come back to the calling thread
// one at a time, in number order, so that whatever the caller does with them (write a file, print
// a line) happens exactly as it would on one thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrup {

// The threads a pool uses when none are asked for: one for each core, at least one.
int DefaultJobCount();

// Runs `count` jobs on `threads` threads (1 runs them on the calling thread, one after another)
// and hands every result to `take` on the calling thread, in number order. Each thread first
// calls `makeJob` once, for a job function of its own (so each may keep its own working state),
// then runs job(number) for numbers it claims. At most `window` results (at least one for each
// thread) are made ahead of the last one taken, so memory stays bounded. When `take` returns
// false no further result is taken, the threads stop after the job they are running, and
// RunInOrder returns false; so the result that stopped it is the same one a single thread would
// stop at, and nothing after it is taken. An exception thrown by a job is thrown again here, when
// its turn comes.
template <typename Result>
bool RunInOrder(int count, int threads, int window,
                const std::function<std::function<Result(int)>()>& makeJob,
                const std::function<bool(int, Result&&)>& take) {
  if (count <= 0) return true;
  threads = std::max(1, std::min(threads, count));
  if (threads == 1) {
    const std::function<Result(int)> job = makeJob();
    for (int number = 0; number < count; ++number)
      if (!take(number, job(number))) return false;
    return true;
  }
  window = std::max(window, threads);

  // One slot for each result in the window: result `number` lies in slot number % window.
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool ready = false;
  };
  std::vector<Slot> slots(static_cast<size_t>(window));
  std::mutex mutex;
  std::condition_variable madeOne;   // the result the caller waits for is ready
  std::condition_variable roomMade;  // the window has room again, or the caller stopped
  int next = 0;                      // the next number to claim
  int taken = 0;                     // the results taken so far
  int idle = 0;                      // threads waiting for room in the window
  bool callerWaits = false;          // the caller waits for result `taken`
  bool stop = false;
  // A thread that found the window full is woken once half of it is free again, so that it
  // wakes (a system call) once for many jobs rather than once for each; one at a time, since
  // one thread may well keep up with the caller, and another is woken at each result taken
  // while half the window stays free.
  const int wakeAt = std::max(1, window / 2);

  auto work = [&] {
    std::function<Result(int)> job;
    std::exception_ptr setupFailure;
    try {
      job = makeJob();
    } catch (...) {
      setupFailure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!stop && next < count && next >= taken + window) {
        ++idle;
        roomMade.wait(lock, [&] { return stop || next >= count || next < taken + window; });
        --idle;
      }
      if (stop || next >= count) return;
      const int number = next++;
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr failure = setupFailure;
      if (!failure) {
        try {
          result.emplace(job(number));
        } catch (...) {
          failure = std::current_exception();
        }
      }
      lock.lock();
      Slot& slot = slots[static_cast<size_t>(number % window)];
      slot.result = std::move(result);
      slot.failure = failure;
      slot.ready = true;
      if (callerWaits && number == taken) madeOne.notify_one();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(threads));
  // The threads are joined whatever happens below, an exception included.
  struct Joiner {
    std::vector<std::thread>& pool;
    std::mutex& mutex;
    bool& stop;
    std::condition_variable& roomMade;
    ~Joiner() {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      roomMade.notify_all();
      for (std::thread& t : pool) t.join();
    }
  } joiner{pool, mutex, stop, roomMade};
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);

  for (int number = 0; number < count; ++number) {
    Slot& slot = slots[static_cast<size_t>(number % window)];
    std::unique_lock<std::mutex> lock(mutex);
    if (!slot.ready) {
      callerWaits = true;
      madeOne.wait(lock, [&] { return slot.ready; });
      callerWaits = false;
    }
    std::optional<Result> result = std::move(slot.result);
    const std::exception_ptr failure = slot.failure;
    slot.result.reset();
    slot.failure = nullptr;
    slot.ready = false;
    ++taken;
    const bool wake = idle > 0 && taken + window - next >= wakeAt;
    lock.unlock();
    if (wake) roomMade.notify_one();
    if (failure) std::rethrow_exception(failure);
    if (!take(number, std::move(*result))) return false;
  }
  return true;
}

}  // namespace kestrup
