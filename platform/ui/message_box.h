// Message boxes and prompts as one replaceable service, so that tests and unattended runs can
// answer them without a display.
//
// Code asks GetMessageBoxService(); the program installs the wx implementation (the default
// when nothing is installed) or, for tests and unattended runs, a ScriptedMessageBoxService
// that answers from a queue and records what was asked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "message_types.h"

namespace platform::ui {

// Message-box style bits, as Windows numbers them (MB_...).
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbOkCancel = 0x1;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kMbYesNoCancel = 0x3;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbRetryCancel = 0x5;
inline constexpr std::uint32_t kMbTypeMask = 0xF;
inline constexpr std::uint32_t kMbIconHand = 0x10;  // stop / error
inline constexpr std::uint32_t kMbIconQuestion = 0x20;
inline constexpr std::uint32_t kMbIconExclamation = 0x30;
inline constexpr std::uint32_t kMbIconAsterisk = 0x40;  // information
inline constexpr std::uint32_t kMbIconMask = 0xF0;
inline constexpr std::uint32_t kMbDefButton2 = 0x100;
inline constexpr std::uint32_t kMbDefButton3 = 0x200;
inline constexpr std::uint32_t kMbDefButton4 = 0x300;
inline constexpr std::uint32_t kMbDefMask = 0xF00;

struct MessageBoxRequest {
  WindowHandle owner = WindowHandle::kNull;  // kNull: the application's active window
  std::u16string text;
  std::u16string caption;
  std::uint32_t style = kMbOk;
  std::u16string checkBoxText;  // when not empty, a check box with this text is offered
  bool modeless = false;        // shown without waiting; the answer is then kIdCancel
};

struct MessageBoxAnswer {
  int button = kIdCancel;  // kIdOk, kIdCancel, kIdYes, ...
  bool checked = false;    // the check box's state when the box closed
};

struct PromptRequest {
  WindowHandle owner = WindowHandle::kNull;
  std::u16string caption;
  std::u16string label;
  std::u16string initial;
};

// The buttons a style shows, in order, as their result ids (none for an unknown type).
std::vector<int> MessageBoxButtons(std::uint32_t style);
// The result of the default button that MB_DEFBUTTONn picks (the first when out of range).
int DefaultButtonResult(std::uint32_t style);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box (modally unless asked otherwise) and answers with the pressed button.
  virtual MessageBoxAnswer Show(const MessageBoxRequest& request) = 0;
  // Asks for one line of text; nullopt when the user cancels.
  virtual std::optional<std::u16string> Prompt(const PromptRequest& request) = 0;
};

// The installed service, else the wx one. Safe from any thread; the wx service itself must be
// called on the UI thread.
std::shared_ptr<MessageBoxService> GetMessageBoxService();
// Installs a service process-wide (null: back to the wx one); returns the one it replaces.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);

// Real message boxes and prompts in wx dialogs.
class WxMessageBoxService : public MessageBoxService {
 public:
  MessageBoxAnswer Show(const MessageBoxRequest& request) override;
  std::optional<std::u16string> Prompt(const PromptRequest& request) override;
};

// Answers from queues and records every request. Without a queued answer a box gets its
// default button (the unattended answer) and a prompt its initial text; such requests are
// counted as unscripted, so a test can insist that everything asked was expected.
class ScriptedMessageBoxService : public MessageBoxService {
 public:
  void QueueAnswer(int button, bool checked = false);
  void QueuePromptAnswer(std::optional<std::u16string> answer);

  MessageBoxAnswer Show(const MessageBoxRequest& request) override;
  std::optional<std::u16string> Prompt(const PromptRequest& request) override;

  std::vector<MessageBoxRequest> Boxes() const;
  std::vector<PromptRequest> Prompts() const;
  int UnscriptedCount() const;
  // Queued answers not yet used.
  std::size_t PendingAnswers() const;

 private:
  mutable std::mutex mutex_;
  std::deque<MessageBoxAnswer> answers_;
  std::deque<std::optional<std::u16string>> promptAnswers_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<PromptRequest> prompts_;
  int unscripted_ = 0;
};

// Installs a service for the life of the object and restores the previous one afterwards.
class ScopedMessageBoxService {
 public:
  explicit ScopedMessageBoxService(std::shared_ptr<MessageBoxService> service)
      : previous_(SetMessageBoxService(std::move(service))) {}
  ~ScopedMessageBoxService() { SetMessageBoxService(previous_); }
  ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
  ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

 private:
  std::shared_ptr<MessageBoxService> previous_;
};

}  // namespace platform::ui
