// Bulk transfers of survey points and site information (start, add, end), and the product
// version.
#include <cstring>
#include <vector>

#include "bulk_records.h"
#include "internal/call_frame.h"
#include "internal/methods.h"
#include "internal/point_entries.h"
#include "internal/text_field.h"
#include "kdrx_doc.h"
#include "site_information.h"
#include "status_codes.h"
#include "survey_code_control.h"
#include "survey_doc.h"

namespace office::automation {

namespace {

// Every occurrence of `what` in `text` replaced by `with`, scanning forward (what a replacement
// brings in is not scanned again).
void ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  // The search resumes behind the inserted text. Replacing "@" by "a@b" in "@x@" first gives
  // "a@bx@"; the next search starts at 3 and finds the "@" at 4, so the loop ends even when the
  // replacement contains `what`. `what` must not be empty, or a match would be found at every
  // step.
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Turns one transfer entry into the form the survey document takes. The job name is not part of
// it: EndSiteInfoList reads that separately to choose the job.
kdx::KdrxSiteInformation SiteInformationOf(const CExchangeSiteInformation& e) {
  kdx::KdrxSiteInformation info;
  info.value[0] = e.value1;
  info.value[1] = e.value2;
  info.value[2] = e.value3;
  info.text[0] = ReadField(e.text1, 63);
  info.text[1] = ReadField(e.text2, 63);
  info.text[2] = ReadField(e.text3, 63);
  info.text[3] = ReadField(e.text4, 63);
  info.text[4] = ReadField(e.text5, 63);
  info.number[0] = e.number1;
  info.number[1] = e.number2;
  info.number[2] = e.number3;
  info.number[3] = e.number4;
  return info;
}

}  // namespace

// Appends the usable entries to the proxy's point list and skips the others. The status is that of
// the first entry skipped: with a good entry, then one with an invalid name, then one the
// converter refuses, the first is appended and kStatusInvalid returned. Nothing is checked against
// the buffer or the list's capacity here, so callers must do both first, as AddToPointList does.
std::int16_t AddPointEntries(UKdrxProxy& proxy, std::int32_t count, const AutoString& entries,
                             const PointConverter& convert) {
  auto& points = proxy.Lists().points;
  std::int16_t status = kStatusOk;
  for (std::int32_t k = 0; k < count; ++k) {
    CExchangePointListEntry e;
    // Copied out instead of read in place, because the text buffer need not be aligned for the
    // record. The offset is computed in size_t, so a large `k` does not overflow 32 bits.
    std::memcpy(&e, entries.Bytes() + static_cast<std::size_t>(k) * sizeof e, sizeof e);
    const std::u16string name = ReadField(e.name);
    if (!IsValidObjectName(name)) {
      if (status == kStatusOk) status = kStatusInvalid;
      continue;
    }
    kdx::UPointEntryDataObject point;
    // The whole name is checked above, but the number takes its first 15 units at most, so names
    // that differ only after that get the same number.
    point.number = kdx::UPointNumber(std::u16string_view(name).substr(0, 15));
    point.code = ReadField(e.code, 255);
    if (HasUnpairedSurrogate(point.code)) {  // it would be stored as another code
      if (status == kStatusOk) status = kStatusInvalid;
      continue;
    }
    point.x = e.x;
    point.y = e.y;
    // The converter is optional and runs last, when the point already has its number, code and
    // position. A refusal drops this entry only.
    if (convert && !convert(e, point)) {
      if (status == kStatusOk) status = kStatusFailed;
      continue;
    }
    points.Append(std::move(point));
  }
  return status;
}

namespace methods {

// Starts a transfer with an empty list. While the view is busy it is refused and the list keeps
// its points.
I2 StartPointList(P& proxy) {
  if (!proxy.Host().IsViewIdle()) return kStatusViewBusy;
  proxy.Lists().points.Clear();
  return kStatusOk;
}

I2 AddToPointList(P& proxy, I4 count, Io entries) {
  // The sign is tested before the product is formed, and the count is widened first, so a large
  // count cannot wrap to a small size and pass.
  if (count < 0 || !HoldsBytes(entries, static_cast<long long>(count) * sizeof(CExchangePointListEntry)))
    return kStatusBadArgument;
  // Asked for the whole batch before the first append, so a batch that does not fit leaves the
  // list unchanged.
  if (!proxy.Lists().points.Fits(count)) return kStatusOutOfRange;
  return AddPointEntries(proxy, count, entries, nullptr);
}

// Imports the collected points into the active job. The list is cleared only after an import that
// did not fail; without a job or with a busy view it remains, and the call can be repeated without
// sending the points again.
I2 EndPointList(P& proxy) {
  auto& points = proxy.Lists().points;
  points.Trim();
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  kdx::USvyCodeCtrl codes;
  codes.Load();
  // The codes are replaced in a copy, so that a list kept after a failure is imported as it came.
  std::vector<kdx::UPointEntryDataObject> import = points.Entries();
  for (kdx::UPointEntryDataObject& point : import) {
    // The order matters: an "&" that arrives with the text for "@" is replaced in the second pass.
    // If the second text is "x&" and the first "y", the code "a@" becomes "ax&" and then "axy".
    ReplaceAll(point.code, u"@", codes.SecondText());
    ReplaceAll(point.code, u"&", codes.FirstText());
  }
  kdx::USurveyDoc* doc = frame.Doc();
  const int stored =
      doc->ImportPointFromDataObjects(doc->GetActiveOrFirstSurveyView(), import, true, false, true, false, false);
  // A negative count is a failure, while 0 is a valid result: the list is then cleared and the
  // views updated, but the job is not marked as changed.
  if (stored < 0) {
    // Nothing was imported: the list stays for another try.
    frame.Abandon();
    return kStatusNotAdded;
  }
  doc->UpdateAllViews(nullptr, 0, nullptr);
  points.Clear();
  if (stored > 0) frame.Changed();
  return kStatusOk;
}

// Needs no open job: the version is a constant, written as 4 bytes into a text argument of at
// least 2 units.
I2 GetProductVersion(P&, Io version) {
  if (!HoldsBytes(version, 4)) return kStatusBadArgument;
  constexpr std::uint32_t kVersion = 0x70001;  // 7.1: the major version in the high half
  std::memcpy(version.Bytes(), &kVersion, sizeof kVersion);
  return kStatusOk;
}

// Asks neither for a job nor for an idle view, since nothing but the proxy's own list is touched.
I2 StartSiteInfoList(P& proxy) {
  proxy.Lists().site_information.Clear();
  return kStatusOk;
}

I2 AddToSiteInfoList(P& proxy, I4 count, Io entries) {
  if (count < 0 || !HoldsBytes(entries, static_cast<long long>(count) * sizeof(CExchangeSiteInformation)))
    return kStatusBadArgument;
  auto& list = proxy.Lists().site_information;
  if (!list.Fits(count)) return kStatusOutOfRange;
  for (std::int32_t k = 0; k < count; ++k) {
    SiteInfoBlock block;
    // Entries are kept as raw bytes and decoded in EndSiteInfoList. The step is the block's size
    // while the check above uses the record's, so the two must stay equal.
    std::memcpy(block.data(), entries.Bytes() + static_cast<std::size_t>(k) * block.size(), block.size());
    list.Append(block);
  }
  return kStatusOk;
}

// Each entry goes to the open jobs whose site job name its job text names (without regard to
// case); entries naming no open job are dropped.
I2 EndSiteInfoList(P& proxy) {
  auto& list = proxy.Lists().site_information;
  list.Trim();
  std::vector<office::KdrxDoc*> jobs;
  for (office::KdrxDoc* job : proxy.Host().OpenSurveyJobs()) {
    kdx::USurveyDoc* doc = job ? job->GetSurveyDocument() : nullptr;
    // Jobs without a survey document or without a database cannot take the data and are left out.
    // If none remains, the method returns before the list is cleared, and the entries are kept.
    if (doc && doc->GetDatabase()) jobs.push_back(job);
  }
  if (jobs.empty()) return kStatusNoJob;
  std::vector<std::pair<std::u16string, kdx::KdrxSiteInformation>> entries;
  for (const SiteInfoBlock& block : list.Entries()) {
    CExchangeSiteInformation e;
    std::memcpy(&e, block.data(), sizeof e);
    entries.emplace_back(ReadField(e.job), SiteInformationOf(e));
  }
  // From here the entries live in the decoded copy. The list is emptied even if no entry matches a
  // job, and the answer is then still kStatusOk.
  list.Clear();
  for (office::KdrxDoc* job : jobs) {
    const std::u16string& site_job = job->GetJobSettings().m_strSiteJobName;
    std::vector<kdx::KdrxSiteInformation> mine;
    for (const auto& [target, info] : entries)
      if (!target.empty() && EqualsIgnoringCase(target, site_job)) mine.push_back(info);
    // A job without matching entries keeps the site data it has; SetData is not called with an
    // empty list.
    if (mine.empty()) continue;
    kdx::USurveyDoc* doc = job->GetSurveyDocument();
    // Entries for the same job are handed over together in the order they were sent, as one
    // SetData call per job.
    doc->GetSiteMachines().SetData(mine);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    kdx::KdrxSiteInformationCollection::Clean(mine);
  }
  return kStatusOk;
}

}  // namespace methods
}  // namespace office::automation
