// Site information: records about a construction site (machines on it) that a job keeps in its
// site-machine collection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

// One record: three integers, five texts and four reals, in the class's field order.
struct KdrxSiteInformation {
  int32_t value[3] = {0, 0, 0};
  std::u16string text[5];
  double number[4] = {0.0, 0.0, 0.0, 0.0};
  bool operator==(const KdrxSiteInformation&) const = default;
};

class KdrxSiteInformationCollection {
 public:
  // Takes over the records of `list` in its order, replacing what the collection held; `list` is
  // left empty.
  void SetData(std::vector<KdrxSiteInformation>& list) {
    entries_ = std::move(list);
    list.clear();
  }
  // Frees the records of `list`.
  static void Clean(std::vector<KdrxSiteInformation>& list) { list.clear(); }
  const std::vector<KdrxSiteInformation>& Entries() const { return entries_; }

 private:
  std::vector<KdrxSiteInformation> entries_;
};

}  // namespace kdx
