#pragma once
// Admits password hashing (sign-in, password change) a few at a time. Each argon2id hash takes its whole
// memory cost while it runs, so a storm of sign-ins would otherwise take as many times that memory as
// there are requests in flight. At most `workers` hashes run at once; up to `queue` more callers wait
// for a place; the caller after them is refused at once, and the route answers 503.
//
// The work runs on the calling request's own thread: the server already gave it one, and handing the
// work to another thread would only add a hop.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <type_traits>

namespace game_service {

class HashingPool {
 public:
  // `workers` of 0 means one per processor core.
  HashingPool(std::size_t workers, std::size_t queue, std::chrono::milliseconds max_wait = std::chrono::seconds(10));

  // Runs `work` once a place is free and gives its result; nullopt, without running it, when the queue is
  // full or no place came free within `max_wait`.
  template <class Work>
  auto run(Work&& work) -> std::optional<std::invoke_result_t<Work>> {
    if (!enter()) return std::nullopt;
    struct Leave {
      HashingPool* pool;
      ~Leave() { pool->leave(); }
    } leave{this};
    return std::optional<std::invoke_result_t<Work>>(work());
  }

  std::size_t workers() const { return workers_; }
  std::size_t queue() const { return queue_; }
  // The most hashes that ever ran at the same time (for tests and the benchmark's report).
  std::size_t peak_running() const;
  std::size_t waiting() const;

 private:
  bool enter();
  void leave();

  const std::size_t workers_;
  const std::size_t queue_;
  const std::chrono::milliseconds max_wait_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t running_ = 0;
  std::size_t waiting_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace game_service
