// The job's road, kerb, intersection and drainage containers, as far as the job document forwards
// to them. Their stored part is real: roads and road templates are entries of the road
// container's table, kerbs entries of the kerb container's table (with their colour), drains
// sub-documents of the drainage container. The rules that belong to the road, kerb and drainage
// libraries (may a road or kerb go, what a pipe holds) are recorded calls (engineering/recorder,
// component "KdxRoads"/"KdxDrains") that answer what a test scripted or the default named here.
#pragma once

#include <string>
#include <vector>

#include "job_table_doc.h"
#include "kdx_types.h"

namespace office {

// One leg of a road template: its width and its grade.
struct URoadTemplateLeg {
  double width = 0.0;
  double grade = 0.0;
  bool operator==(const URoadTemplateLeg&) const = default;
};

class URoadDataContainer : public JobTableDoc {
  DECLARE_DYNCREATE(URoadDataContainer)

 public:
  // A template is an entry whose "Kind" is "Template"; its legs are the values "Left" and
  // "Right", each a list of "width grade" pairs separated by ';'.
  bool AddRoadTemplate(const std::u16string& name, const std::vector<URoadTemplateLeg>& left,
                       const std::vector<URoadTemplateLeg>& right);
  // Fills `names` with the template names in stored order; answers their count.
  int GetRoadTemplateNames(std::vector<std::u16string>& names) const;
  // False when there is no such template.
  bool LoadRoadTemplate(const std::u16string& name, std::vector<URoadTemplateLeg>& left,
                        std::vector<URoadTemplateLeg>& right) const;

  // A road is an entry whose "Kind" is "Road".
  bool AddRoad(const std::u16string& name);
  bool HasRoad(const std::u16string& name) const;
  bool CanDeleteRoad(const std::u16string& name);  // recorded, default true
  void DeleteRoad(const std::u16string& name);
  // A version-5 road file's data (recorded; the answer is not looked at).
  bool Load(class V5RoadFile& file);
};

class UKerbDataContainer : public JobTableDoc {
  DECLARE_DYNCREATE(UKerbDataContainer)

 public:
  bool AddKerb(const std::u16string& name, int colour);
  bool HasKerb(const std::u16string& name) const;
  bool HasKerb(unsigned index) const;
  // Empty for an index past the last kerb.
  std::u16string GetKerbName(unsigned index) const;
  // -1 for an index past the last kerb.
  int GetKerbColour(unsigned index) const;
  void SetKerbColour(unsigned index, int colour);
  int CanDeleteKerb(const std::u16string& name);  // recorded, default TRUE
  void DeleteKerb(const std::u16string& name);
  // Keeps the kerb's place (its index) and colour; false when there is no such kerb or the new
  // name is empty or another kerb's.
  bool RenameKerb(const std::u16string& from, const std::u16string& to);
};

class UIntersectionDataContainer : public JobTableDoc {
  DECLARE_DYNCREATE(UIntersectionDataContainer)

 public:
  bool CanRemoveKerb(const std::u16string& name);  // recorded, default true
  void RemoveKerb(const std::u16string& name);     // recorded
};

// A container whose documents are sub-documents stored under their names and listed in its
// table (names compared without regard to case).
class UListedDocContainer : public JobTableDoc {
  DECLARE_DYNAMIC(UListedDocContainer)

 public:
  // The table, then each listed document.
  bool LoadData() override;

 protected:
  // Null when the name is taken or the storage cannot be made.
  JobTableDoc* AddListed(const std::u16string& name);
  JobTableDoc* FindListed(const std::u16string& name) const;
  void DeleteListed(const std::u16string& name);
  // The document moves to a storage of the new name with its data and keeps its place in the
  // list. False when there is no such document, or the new name is empty or already listed
  // (also a change of case alone: storage names are compared without case).
  bool RenameListed(const std::u16string& from, const std::u16string& to);
  virtual JobTableDoc* MakeListed() const = 0;
};

// One drain of the drainage container.
class UDrainDoc : public JobTableDoc {
  DECLARE_DYNCREATE(UDrainDoc)

 public:
  // Recorded, default false; on a scripted true `polyline` gets the two points.
  bool InquiryPipeData(const std::u16string& pipe, const kdx::UWPoint& from, const kdx::UWPoint& to,
                       std::vector<kdx::UWPoint>& polyline);
};

class UDrainDataContainer : public UListedDocContainer {
  DECLARE_DYNCREATE(UDrainDataContainer)

 public:
  UDrainDoc* AddDrain(const std::u16string& name) { return static_cast<UDrainDoc*>(AddListed(name)); }
  UDrainDoc* GetDrainDoc(const std::u16string& name) const { return static_cast<UDrainDoc*>(FindListed(name)); }
  bool CanDeleteDrain(const std::u16string& name);  // recorded, default true
  void DeleteDrain(const std::u16string& name) { DeleteListed(name); }
  bool RenameDrain(const std::u16string& from, const std::u16string& to) { return RenameListed(from, to); }
  // A version-5 drainage file's data (recorded; the answer is not looked at).
  bool Load(class V5DrainFile& file);

 protected:
  JobTableDoc* MakeListed() const override;
};

// One sewer of the sewer container.
class USewerDoc : public JobTableDoc {
  DECLARE_DYNCREATE(USewerDoc)
};

class USewerDataContainer : public UListedDocContainer {
  DECLARE_DYNCREATE(USewerDataContainer)

 public:
  USewerDoc* AddSewer(const std::u16string& name) { return static_cast<USewerDoc*>(AddListed(name)); }
  USewerDoc* GetSewerDoc(const std::u16string& name) const { return static_cast<USewerDoc*>(FindListed(name)); }
  bool CanDeleteSewer(const std::u16string& name);  // recorded, default true
  void DeleteSewer(const std::u16string& name) { DeleteListed(name); }
  bool RenameSewer(const std::u16string& from, const std::u16string& to) { return RenameListed(from, to); }
  bool Load(class V5SewerFile& file);  // recorded

 protected:
  JobTableDoc* MakeListed() const override;
};

// One trench of the trench container.
class UTrenchDoc : public JobTableDoc {
  DECLARE_DYNCREATE(UTrenchDoc)
};

class UTrenchDataContainer : public UListedDocContainer {
  DECLARE_DYNCREATE(UTrenchDataContainer)

 public:
  UTrenchDoc* AddDocument(const std::u16string& name) { return static_cast<UTrenchDoc*>(AddListed(name)); }
  UTrenchDoc* GetDoc(const std::u16string& name) const { return static_cast<UTrenchDoc*>(FindListed(name)); }
  bool CanDeleteDocument(const std::u16string& name);  // recorded, default true
  void DeleteDocument(const std::u16string& name) { DeleteListed(name); }
  bool RenameDocument(const std::u16string& from, const std::u16string& to) { return RenameListed(from, to); }

 protected:
  JobTableDoc* MakeListed() const override;
};

// A drawing of the job: its title block and the survey views placed on it (each an entry of its
// table: position, rotation and the plot window's further value).
class UDrawingDoc : public JobTableDoc {
  DECLARE_DYNCREATE(UDrawingDoc)

 public:
  void InitializeFromJobSettings();  // recorded
  void UpdateTitleBlock(const std::u16string& file);
  std::u16string GetTitleBlock() const;
  // Places a view of the survey named `name` showing the plot window.
  bool AddSurveyObject(const std::u16string& name, const kdx::UWPoint& position, double rotation, double value);
};

class UDrawingContainer : public UListedDocContainer {
  DECLARE_DYNCREATE(UDrawingContainer)

 public:
  UDrawingDoc* CreateDrawingDoc(const std::u16string& name) { return static_cast<UDrawingDoc*>(AddListed(name)); }
  UDrawingDoc* GetDrawingDoc(const std::u16string& name) const {
    return static_cast<UDrawingDoc*>(FindListed(name));
  }

 protected:
  JobTableDoc* MakeListed() const override;
};

// The containers of the job's symbol and line-style documents ("SymbolData", "LineStyleData").
// Opening a job opens their views for the drawing (a recorded call of the symbol library,
// component "KdxServiceA").
class USymbolContainer : public JobTableDoc {
  DECLARE_DYNCREATE(USymbolContainer)

 public:
  void OpenView();
};

class ULineStyleContainer : public JobTableDoc {
  DECLARE_DYNCREATE(ULineStyleContainer)

 public:
  void OpenView();
};

// The document class that holds the job storage entry of that number (1 to 54): the containers
// above for "SymbolData", "LineStyleData", "Drawings", "RoadData", "KerbData",
// "IntersectionData", "DrainageData", "SewerData" and "TrenchData", else a JobTableDoc.
JobTableDoc* MakeJobEntryDocument(int number);

}  // namespace office
