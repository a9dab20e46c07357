/*
 * Couples the calling thread to a worker through a bounded queue; one mutex guards the queue and
 * its flags, one condition variable reports their changes. Begin() starts the worker, Write()
 * waits while the queue is full, and End() waits until it is drained and joins the worker. The
 * next receiver gets its blocks on the worker, but Begin() and End() on the caller's thread.
 */
#include "QueuedEntrySink.h"

namespace instlogic {

QueuedEntrySink::QueuedEntrySink(ArchiveEntrySink& next, size_t maxQueued)
    : m_next(next), m_maxQueued(maxQueued == 0 ? 1 : maxQueued) {}

QueuedEntrySink::~QueuedEntrySink() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closing = true;
    m_refused = true;  // nothing more is handed over
    m_queue.clear();
  }
  m_changed.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void QueuedEntrySink::Begin(uint64_t total) {
  m_next.Begin(total);
  if (!m_worker.joinable()) m_worker = std::thread([this] { Work(); });
}

bool QueuedEntrySink::Write(uint32_t count, const uint8_t* bytes) {
  std::unique_lock<std::mutex> lock(m_lock);
  m_changed.wait(lock, [this] { return m_refused || m_queue.size() < m_maxQueued; });
  if (m_refused) return false;
  std::vector<uint8_t> block;
  if (!m_spare.empty()) {
    block = std::move(m_spare.back());
    m_spare.pop_back();
  }
  block.assign(bytes, bytes + count);
  m_queue.push_back(std::move(block));
  m_changed.notify_all();
  return true;
}

bool QueuedEntrySink::End() {
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // An empty queue is not enough: the last block has left it while the receiver is still busy
    // with it.
    m_changed.wait(lock, [this] { return m_refused || (m_queue.empty() && !m_busy); });
    m_closing = true;
  }
  m_changed.notify_all();
  if (m_worker.joinable()) m_worker.join();
  const bool complete = m_next.End();
  return complete && !m_refused;
}

void QueuedEntrySink::Work() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [this] { return m_closing || !m_queue.empty(); });
    if (m_queue.empty()) return;  // closing with nothing left
    std::vector<uint8_t> block = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    // Released during the receiver's call, so that Write() can queue further blocks meanwhile.
    lock.unlock();
    const bool accepted = m_next.Write(static_cast<uint32_t>(block.size()), block.data());
    lock.lock();
    m_busy = false;
    // Keeps the buffer's memory for a later Write().
    if (m_spare.size() < m_maxQueued) m_spare.push_back(std::move(block));
    if (!accepted) {
      m_refused = true;
      m_queue.clear();
    }
    m_changed.notify_all();
    if (m_refused) return;
  }
}

}  // namespace instlogic
