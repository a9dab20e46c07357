// What a client of the automation server sends: a call of any method of the dispatch table with
// arguments of its types (records travel in string arguments byte for byte), or a copy-data block
// of any kind. Each call is refused or runs against an open job without reading outside the
// arguments. Methods that read or write files by a path the caller names are left out: the fuzzer
// must not reach the machine's files. The job is made anew every so many calls.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation_host.h"
#include "copy_data.h"
#include "dispatch_table.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "message_box.h"
#include "survey_doc.h"

namespace oa = office::automation;

namespace {

class Answers : public platform::ui::MessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest&) override { return {}; }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest&) override { return std::nullopt; }
};

class Host : public oa::AutomationHost {
 public:
  office::KdrxDoc* ActiveJob() override { return job; }
  bool IsViewIdle() override { return true; }
  bool ZoomAll(office::KdrxDoc&) override { return false; }
  bool ZoomWindow(office::KdrxDoc&, const kdx::UWRect&) override { return false; }
  office::KdrxDoc* job = nullptr;
};

bool Reachable(std::string_view name) {
  for (const char* word : {"File", "Import", "Export", "CreateNewJob", "AttachImages"})
    if (name.find(word) != std::string_view::npos) return false;
  return true;
}

// Reads the fuzz input from the front.
struct Input {
  const uint8_t* data;
  size_t size;
  template <typename T>
  T Take() {
    T value{};
    const size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
  oa::AutoString Text() {
    const size_t bytes = std::min<size_t>(Take<uint16_t>(), size) & ~size_t{1};
    oa::AutoString s{true, std::u16string(bytes / 2, u'\0')};
    std::memcpy(s.text.data(), data, bytes);
    data += bytes;
    size -= bytes;
    return s;
  }
};

Host& TheHost() {
  static Host host;
  return host;
}

oa::UKdrxProxy& Proxy() {
  static oa::UKdrxProxy proxy(TheHost());
  return proxy;
}

void RenewJob() {
  Host& host = TheHost();
  if (host.job) {
    Proxy().JobClosing(host.job->GetSurveyDocument());
    host.job->OnCloseDocument();
  }
  host.job = new office::KdrxDoc;
  if (!host.job->OnNewDocument()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::ui::SetMessageBoxService(std::make_shared<Answers>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<int> rows = [] {
    std::vector<int> ids;
    for (int id = 1; id <= oa::kDispatchCount; ++id)
      if (const oa::DispatchEntry* e = oa::FindEntry(id); e && e->handler && Reachable(e->name)) ids.push_back(id);
    return ids;
  }();
  static int calls = 0;
  if (calls++ % 256 == 0) RenewJob();
  Input in{data, size};
  const uint8_t pick = in.Take<uint8_t>();
  if (pick == 0xFF) {
    const uint64_t kind = in.Take<uint8_t>() % 5;
    oa::CopyDataReply reply = oa::HandleCopyData(TheHost(), kind, std::span<const uint8_t>(in.data, in.size));
    volatile size_t sum = reply.data.size();
    (void)sum;
    return 0;
  }
  const int id = rows[pick % rows.size()];
  const oa::DispatchEntry* entry = oa::FindEntry(id);
  std::vector<oa::AutoValue> args;
  for (int p = 0; p < entry->param_count; ++p) {
    switch (entry->params[p].type) {
      case oa::VarType::kI2: args.push_back(oa::AutoValue::I2(in.Take<int16_t>())); break;
      case oa::VarType::kI4: args.push_back(oa::AutoValue::I4(in.Take<int32_t>())); break;
      case oa::VarType::kR8: args.push_back(oa::AutoValue::R8(in.Take<double>())); break;
      case oa::VarType::kBool: args.push_back(oa::AutoValue::Bool(in.Take<uint8_t>() & 1)); break;
      case oa::VarType::kBstr: args.push_back(oa::AutoValue::Bstr(in.Text())); break;
      case oa::VarType::kEmpty: args.push_back(oa::AutoValue{}); break;
    }
  }
  oa::AutoValue result;
  int bad = -1;
  oa::InvokeEntry(Proxy(), id, args, result, bad);
  return 0;
}
