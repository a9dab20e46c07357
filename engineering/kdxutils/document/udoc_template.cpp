/*
 * Passes the resource id and the three classes on to the framework's template and keeps the
 * remaining arguments unchanged for the getters; OpenRssFeed opens nothing, it just records a call
 * with the creator name.
 */
#include "udoc_template.h"

#include "recorder.h"

namespace kdxutils {

using fw::CMultiDocTemplate;
IMPLEMENT_DYNAMIC(UDocTemplate, CMultiDocTemplate)

UDocTemplate::UDocTemplate(std::uint32_t resourceId, const fw::CRuntimeClass* docClass,
                           const fw::CRuntimeClass* frameClass, const fw::CRuntimeClass* viewClass,
                           std::u16string_view creatorName, int option, bool flag)
    : CMultiDocTemplate(resourceId, docClass, frameClass, viewClass),
      m_strCreatorName(creatorName),
      m_nOption(option),
      m_bFlag(flag) {}

void UDocTemplate::OpenRssFeed() { kdx::CallRecorder::Instance().Call("UDocTemplate::OpenRssFeed", {m_strCreatorName}, 0); }

}  // namespace kdxutils
