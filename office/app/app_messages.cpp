/*
 * Routes the program's messages either to a box or to the log and stderr. TellUser checks for
 * exporter mode on each call, while the service installed here catches boxes and prompts requested
 * directly through the message-box service. Both write through Report and answer with the style's
 * default button.
 */
#include "app_messages.h"

#include <cstdio>
#include <string>

#include "kdx_app.h"
#include "message_box.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace office {

namespace {

void Report(std::u16string_view text) {
  // The copy supplies the terminating null that "%s" needs and a view may lack.
  const std::u16string copy(text);
  QvsLogPrintf(u"%s", copy.c_str());
  std::fprintf(stderr, "HalcyraOffice: %s\n", platform::text::U8(copy).c_str());
}

class UnattendedMessages : public platform::ui::MessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest& request) override {
    Report(request.text);
    return {platform::ui::DefaultButtonResult(request.style), false};
  }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest& request) override {
    Report(request.label);
    return request.initial;
  }
};

}  // namespace

void InstallUnattendedMessages() { platform::ui::SetMessageBoxService(std::make_shared<UnattendedMessages>()); }

// Translation comes first, so the log of an exporter run holds the translated text too.
int TellUser(std::u16string_view text, std::uint32_t style, std::u16string_view caption) {
  const qvs_text::CQvsStringW translated = Xlate(std::u16string(text).c_str());
  const std::u16string shown(translated.View());
  if (kdx::IsRunAsExporter()) {
    Report(shown);
    return platform::ui::DefaultButtonResult(style);
  }
  // An empty caption means AppMessageBox, which supplies its own; otherwise the request goes
  // straight to the service.
  if (caption.empty()) return kdx::AppMessageBox(shown, style);
  platform::ui::MessageBoxRequest request;
  request.text = shown;
  request.caption = Xlate(std::u16string(caption).c_str()).View();
  request.style = style;
  return platform::ui::GetMessageBoxService()->Show(request).button;
}

}  // namespace office
