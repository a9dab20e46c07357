// The plot sheets the plot-window update works on (kept in memory while the job is open): each has a name,
// a plot window, whether the window is shown, its views, and a modified flag. The container
// lists them by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plot_window.h"

namespace office {

class UPlotSheet : public PlotDrawing {
 public:
  explicit UPlotSheet(std::u16string name) : name_(std::move(name)) {}
  std::u16string Name() const override { return name_; }
  UPlotWndData GetData() const override { return data_; }
  void SetData(const UPlotWndData& data) override { data_ = data; }
  bool IsPlotWindowVisible() const override { return visible_; }
  void SetPlotWindowVisible(bool visible) override { visible_ = visible; }
  bool HasViews() const override { return views_ > 0; }
  void SetViewCount(int views) { views_ = views; }
  // Without real views these only count how often the drawing was brought forward.
  void ShowUpdated() override { ++shown_; }
  void Activate() override { ++activated_; }
  void SetModified() override { modified_ = true; }
  bool IsModified() const { return modified_; }
  int ShownCount() const { return shown_; }
  int ActivatedCount() const { return activated_; }

 private:
  std::u16string name_;
  UPlotWndData data_;
  bool visible_ = true;
  int views_ = 0;
  bool modified_ = false;
  int shown_ = 0;
  int activated_ = 0;
};

class UPlotSheetList {
 public:
  std::vector<std::u16string> GetDocumentList() const {
    std::vector<std::u16string> names;
    for (const auto& entry : drawings_) names.push_back(entry.first);
    return names;
  }
  // Null when there is no drawing of that name.
  UPlotSheet* GetChildDocument(const std::u16string& name) const {
    auto it = drawings_.find(name);
    return it == drawings_.end() ? nullptr : it->second.get();
  }
  UPlotSheet* AddDrawing(const std::u16string& name) {
    return (drawings_[name] = std::make_unique<UPlotSheet>(name)).get();
  }

 private:
  std::map<std::u16string, std::unique_ptr<UPlotSheet>> drawings_;
};

}  // namespace office
