// UDocTemplate: the engineering libraries' document template, a multi-document template of the
// framework that also carries a creator name and two settings of the libraries (kept as given;
// this stand-in gives them no meaning).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doc_template.h"

namespace kdxutils {

namespace fw = platform::framework;

class UDocTemplate : public fw::CMultiDocTemplate {
  DECLARE_DYNAMIC(UDocTemplate)

 public:
  // The program's own templates pass (id, class, null, null, u"", 0, false).
  UDocTemplate(std::uint32_t resourceId, const fw::CRuntimeClass* docClass, const fw::CRuntimeClass* frameClass,
               const fw::CRuntimeClass* viewClass, std::u16string_view creatorName, int option, bool flag);

  const std::u16string& GetCreatorName() const { return m_strCreatorName; }
  // Opens the template's news feed (the RSS template's); recorded as "UDocTemplate::OpenRssFeed".
  void OpenRssFeed();
  int GetOption() const { return m_nOption; }
  bool GetFlag() const { return m_bFlag; }

 protected:
  std::u16string m_strCreatorName;
  int m_nOption = 0;
  bool m_bFlag = false;
};

}  // namespace kdxutils
