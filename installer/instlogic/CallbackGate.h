// Keeps calls that arrive from another thread (download completions, progress) out of an object
// that is going away: each call passes the gate while it runs; Close refuses new calls and waits
// until the running ones are over. Close must not be called from inside a call.
#pragma once

#include <condition_variable>
#include <mutex>

namespace instlogic {

class CallbackGate {
 public:
  // One call through the gate; `entered` is false once the gate is closed.
  class Pass {
   public:
    explicit Pass(CallbackGate& gate) : m_gate(gate), m_entered(gate.Enter()) {}
    ~Pass() {
      if (m_entered) m_gate.Leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool entered() const { return m_entered; }

   private:
    CallbackGate& m_gate;
    bool m_entered;
  };

  void Close() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_closed = true;
    m_idle.wait(lock, [this] { return m_running == 0; });
  }
  bool IsClosed() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
  }

 private:
  bool Enter() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return false;
    ++m_running;
    return true;
  }
  void Leave() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (--m_running == 0) m_idle.notify_all();
  }

  mutable std::mutex m_lock;
  std::condition_variable m_idle;
  int m_running = 0;
  bool m_closed = false;
};

}  // namespace instlogic
