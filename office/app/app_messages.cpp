#include "app_messages.h"

#include <cstdio>
#include <string>

#include "kdx_app.h"
#include "message_box.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace office {

int TellUser(std::u16string_view text, std::uint32_t style) {
  const qvs_text::CQvsStringW translated = Xlate(std::u16string(text).c_str());
  const std::u16string shown(translated.View());
  if (kdx::IsRunAsExporter()) {
    QvsLogPrintf(u"%s", shown.c_str());
    std::fprintf(stderr, "HalcyraOffice: %s\n", platform::text::U8(shown).c_str());
    return platform::ui::DefaultButtonResult(style);
  }
  return kdx::AppMessageBox(shown, style);
}

}  // namespace office
