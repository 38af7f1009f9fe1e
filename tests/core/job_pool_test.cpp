// The job pool: results in number order, the first refused result wins whatever the thread count,
// a bounded window, and exceptions thrown at their turn.
#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrup {
namespace {

constexpr int kThreadCounts[] = {1, 2, 3, 8, 16};

// A job that takes a little while, longer for some numbers, so that the threads finish out of
// order.
int SlowSquare(int number) {
  if (number % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return number * number;
}

TEST(JobPool, HandsEveryResultBackInNumberOrder) {
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<int> seen;
    std::atomic<int> made{0};
    const bool done = RunInOrder<int>(
        500, threads, 8,
        [&made] {
          ++made;  // once for each thread
          return std::function<int(int)>(SlowSquare);
        },
        [&seen](int number, int&& result) {
          EXPECT_EQ(number, static_cast<int>(seen.size()));
          seen.push_back(result);
          return true;
        });
    EXPECT_TRUE(done);
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i * i);
    EXPECT_EQ(made.load(), threads);
  }
}

TEST(JobPool, StopsAtTheFirstRefusedResultInNumberOrder) {
  // Results 300 and 120 are both bad, and 300 is made first by far; 120 is the one reported.
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<int> taken;
    const bool done = RunInOrder<std::string>(
        1000, threads, 16,
        [] {
          return std::function<std::string(int)>([](int number) {
            if (number == 120) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return number == 120 || number == 300 ? "bad " + std::to_string(number)
                                                  : std::string("ok");
          });
        },
        [&taken](int number, std::string&& result) {
          taken.push_back(number);
          return result == "ok";
        });
    EXPECT_FALSE(done);
    ASSERT_EQ(taken.size(), 121u);
    EXPECT_EQ(taken.back(), 120);
  }
}

TEST(JobPool, NeverRunsFurtherAheadThanTheWindow) {
  for (const int threads : {2, 4, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    constexpr int kWindow = 10;
    std::atomic<int> taken{0};
    std::atomic<int> farthest{0};  // the largest distance of a started job from those taken
    RunInOrder<int>(
        300, threads, kWindow,
        [&] {
          return std::function<int(int)>([&](int number) {
            const int ahead = number - taken.load();
            int seen = farthest.load();
            while (ahead > seen && !farthest.compare_exchange_weak(seen, ahead)) {
            }
            return number;
          });
        },
        [&taken](int, int&&) {
          // A slow taker: without the window the threads would run far ahead.
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          ++taken;
          return true;
        });
    EXPECT_LE(farthest.load(), kWindow);
    EXPECT_GT(farthest.load(), 0);
  }
}

TEST(JobPool, AJobsExceptionComesAtItsTurn) {
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    int taken = 0;
    EXPECT_THROW(RunInOrder<int>(
                     100, threads, 8,
                     [] {
                       return std::function<int(int)>([](int number) {
                         if (number == 40) throw std::runtime_error("forty");
                         return number;
                       });
                     },
                     [&taken](int, int&&) {
                       ++taken;
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(taken, 40);
  }
}

TEST(JobPool, RunsNothingForNoJobsAndHasAtLeastOneThread) {
  bool called = false;
  EXPECT_TRUE(RunInOrder<int>(
      0, 4, 4,
      [&called] {
        called = true;
        return std::function<int(int)>([](int n) { return n; });
      },
      [](int, int&&) { return true; }));
  EXPECT_FALSE(called);
  EXPECT_GE(DefaultJobCount(), 1);
}

}  // namespace
}  // namespace kestrup
