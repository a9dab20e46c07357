// Hands an entry's blocks to another receiver on a thread of its own, so that decoding and
// writing the decoded files overlap. The receiver's calls keep their order; a refusal reaches
// the decoder at its next block, and End() answers once everything has been handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ArchiveEntrySink.h"

namespace instlogic {

class QueuedEntrySink : public ArchiveEntrySink {
 public:
  // At most `maxQueued` blocks wait at a time, so memory stays bounded.
  explicit QueuedEntrySink(ArchiveEntrySink& next, size_t maxQueued = 32);
  ~QueuedEntrySink() override;
  QueuedEntrySink(const QueuedEntrySink&) = delete;
  QueuedEntrySink& operator=(const QueuedEntrySink&) = delete;

  void Begin(uint64_t total) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool End() override;

 private:
  void Work();

  ArchiveEntrySink& m_next;
  const size_t m_maxQueued;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::vector<uint8_t>> m_queue;
  std::vector<std::vector<uint8_t>> m_spare;
  bool m_refused = false;
  bool m_closing = false;
  bool m_busy = false;
  std::thread m_worker;
};

}  // namespace instlogic
