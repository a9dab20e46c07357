// Test support: what a listener heard, a line at a time, with a wait for a line to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace instlogic_test {

class LineRecorder {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_text += line + "\n";
    m_changed.notify_all();
  }
  std::string Text() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
  }
  // The text once `line` arrived (or after a minute without it).
  std::string WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_text.find(line + "\n") != std::string::npos; });
    return m_text;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_text;
};

}  // namespace instlogic_test
