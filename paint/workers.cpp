#include "paint/workers.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tl {

namespace {

// A painting runs thousands of rounds, often one right after another: a
// thread that would sleep looks for a while first, since a wake-up through
// the scheduler costs more than many rounds' jobs. Short, so that on a
// loaded machine the cores go back to the others soon.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(30);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Until `settled` answers true or the time is up.
template <class Settled>
void look_a_while(Settled settled) {
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
  for (unsigned i = 1; !settled(); ++i) {
    relax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return;
  }
}

}  // namespace

Workers::Workers(int threads) {
  // A thread that cannot be made (its stack does not fit a process's memory
  // limit) leaves the work to fewer: the bytes are the same on any number.
  try {
    for (int i = 1; i < std::max(1, threads); ++i) helpers_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    published_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void Workers::work(std::unique_lock<std::mutex>& lock, std::uint64_t round) {
  // A round cannot end while one of its jobs runs, so a job taken is always
  // one of the round whose function was read.
  const std::function<void(int)>* job = job_;
  while (round_ == round && next_ < jobs_) {
    const int i = next_++;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*job)(i);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    if (++finished_ == jobs_) {
      round_done_.store(true, std::memory_order_release);
      done_.notify_one();
    }
  }
}

void Workers::run(int n, const std::function<void(int)>& job) {
  if (n <= 0) return;
  if (helpers_.empty() || n == 1) {
    for (int i = 0; i < n; ++i) job(i);
    return;
  }
  std::unique_lock lock(mutex_);
  job_ = &job;
  jobs_ = n;
  next_ = finished_ = 0;
  error_ = nullptr;
  round_done_.store(false, std::memory_order_relaxed);
  const std::uint64_t round = ++round_;
  published_.store(round, std::memory_order_release);
  // A round of few jobs wakes few helpers: waking the others would only
  // cost them, and the machine, a trip through the scheduler.
  const int helpers = static_cast<int>(helpers_.size());
  invited_ = std::min(n - 1, helpers);
  if (invited_ == helpers) wake_.notify_all();
  else
    for (int i = 0; i < invited_; ++i) wake_.notify_one();
  // The round ends when its jobs are done, not when every helper has looked
  // in: on a loaded machine a helper may wait long to be scheduled, and a
  // painting runs thousands of rounds.
  work(lock, round);
  if (finished_ != jobs_) {
    lock.unlock();
    look_a_while([&] { return round_done_.load(std::memory_order_acquire); });
    lock.lock();
  }
  done_.wait(lock, [&] { return finished_ == jobs_; });
  job_ = nullptr;
  if (const std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

void Workers::help() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  auto called = [&] { return stopping_ || (round_ != seen && invited_ > 0); };
  for (;;) {
    if (!called()) {
      const std::uint64_t now = round_;
      lock.unlock();
      look_a_while([&] { return published_.load(std::memory_order_acquire) != now; });
      lock.lock();
    }
    wake_.wait(lock, called);
    if (stopping_) return;
    seen = round_;
    --invited_;
    work(lock, seen);
  }
}

}  // namespace tl
