// The survey library's parts that our code only calls: job upgraders, the ".mdb" conversion, the
// attribute database, the survey-code library and the version-5 configuration reader.
//
// Each call is recorded (engineering/recorder) with its arguments and answers what a test
// scripted for it, or the default given here. Where a call names a file that our code then looks
// for, the stand-in computes or writes that file for real (noted per call).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "attributes.h"
#include "survey_codes.h"

namespace kdx {

class UDBSQLite;
class USurveyDoc;

class UVersionUpgrader_V2_V3 {
 public:
  explicit UVersionUpgrader_V2_V3(UDBSQLite* db = nullptr) : db_(db) {}
  // Nonzero on success (default 1); `jobPath` stays as it is.
  int UpgradeVersion2Job(const std::u16string& source, const std::u16string& tempFile, const std::u16string& sqliteName,
                         std::u16string& jobPath);

 private:
  UDBSQLite* db_;
};

class UVersionUpgrader_V3_1_V4 {
 public:
  // Nonzero on success (default 1); `jobPath` stays as it is. Computed on success: the job entry
  // of the archive at `jobPath` becomes "<title>.kdx11" of the current job version (the other
  // entries are kept); an archive that cannot be rewritten answers 0.
  int UpgradeVersion31Job(const std::u16string& source, const std::u16string& sqliteName, const std::u16string& jobDbName,
                          const std::u16string& dataXmlName, const std::u16string& tempFile, bool fromVersion2,
                          std::u16string& jobPath);
};

// An older survey-code database (".mdb").
class CMdbDatabase {
 public:
  explicit CMdbDatabase(const std::u16string& path) : path_(path) {}
  // Writes the SQLite form beside the file (same name, extension ".db"): an SQLite database
  // whose table `converted` names the source. Answers the recorded result (default true); with
  // false nothing is written.
  bool ConvertToSQLite(void* progress = nullptr, bool quiet = false);

 private:
  std::u16string path_;
};

// The attribute database of a job.
class UDatabase {
 public:
  static constexpr uint32_t GetAttributesTableTableType() { return 1; }
  static constexpr uint32_t GetAttributesDataTableType() { return 2; }
  // Recorded; default true.
  bool OpenDatabase(const std::u16string& workingFile, uint32_t tableTypes, bool create);
  void CloseDatabase();
  // Computed: the survey database file beside the working file (its extension replaced by
  // ".db") and the survey-code database "SurveyCodes.db" in the working file's folder.
  static std::u16string GetDatabaseFileName(const std::u16string& workingFile);
  static std::u16string GetSurveyCodeDatabaseFileName(const std::u16string& workingFile);

  // The survey codes of the attribute database (kept in memory by the stand-in). Add stores the
  // codes it does not hold yet, Delete removes those it holds; both answer how many changed.
  int AddSurveyCodeData(const SurveyCodeList& codes);
  int DeleteSurveyCodeData(const SurveyCodeList& codes);
  bool HasSurveyCode(const std::u16string& name) const { return codes_.count(name) != 0; }

  // The attributes (attribute_database.cpp), kept in memory by the stand-in; every call is also
  // recorded with its arguments. Transactions nest; the depth is what the stand-in keeps of them.
  void startTransaction();
  void endTransaction();
  int GetTransactionDepth() const { return transactionDepth_; }
  // An object's attribute values: with `replace` they take the place of what the object had,
  // otherwise each replaces the value of the same name or is added.
  bool SaveAttributesToDatabase(uint32_t objectId, const UAttributeArray& attributes, bool replace);
  // False (and `attributes` empty) when the object has none.
  bool LoadAttributesFromDatabase(uint32_t objectId, UAttributeArray& attributes) const;
  // The values objects were given for the attributes that `table` defines, one pair per distinct
  // value, in the order of the table and then of the objects.
  bool LoadAttributeObjectsMenuList(const UAttributeTable& table, UAttributeArray& attributes) const;
  // The definitions: `replace` drops the stored ones of the table's types first; without
  // `withMenuLists` a stored entry keeps its menu list (a new one gets none).
  bool SaveAttributeTableToDatabase(const UAttributeTable& table, bool replace, bool withMenuLists);
  // Fills `table` (emptied first) with the stored definitions of its types; without
  // `withMenuLists` their menu lists are left empty. `flags` is recorded only.
  bool LoadAttributeTableFromDatabase(UAttributeTable& table, bool withMenuLists, int flags) const;
  // Stores the menu lists of the table's entries on the stored definitions of the same name.
  bool SaveAttributeMenuList(const UAttributeTable& table);

 private:
  std::map<std::u16string, USvyCodeData> codes_;
  int transactionDepth_ = 0;
  std::map<uint32_t, UAttributeArray> objectAttributes_;
  UAttributeTable definitions_;
};

// One survey code, as the XML exchange carries it.
struct USvyCode {
  std::u16string name;
  std::u16string description;
  std::u16string layer;
  int type = 0;
};

// A layer that a survey-code XML file describes.
struct USvyXmlLayer {
  std::u16string name;
  uint32_t colour = 0;
};

// The survey-code library of a job.
class USvyCodeLib {
 public:
  explicit USvyCodeLib(bool job = true) : job_(job) {}
  // Recorded; default true with `changed` false (a scripted second answer sets `changed`).
  bool LoadFromDB(const std::u16string& path, bool& changed);
  bool UpdateDataRelatingJobLib(USurveyDoc* doc);  // default true
  bool UpdateLayerData(USurveyDoc* doc);           // default false (nothing changed)
  bool Save(bool a = false, bool b = true);        // default true
  void SetModified(bool modified);                 // recorded

  // The XML exchange of the codes (survey_codes_xml.cpp), computed:
  //   <SurveyCodes><Code name="" description="" layer=""/>... <Layer name="" colour=""/>...</SurveyCodes>
  // ImportXML adds the file's codes, replacing those of the same name (compared without case),
  // and hands its layers to `layers`; it answers the number of codes read, or -1 for a file that
  // cannot be read or holds no survey codes (the library is then unchanged). The flags are
  // recorded.
  int ImportXML(const std::u16string& path, bool replace, bool quiet, bool withLayers, std::vector<USvyXmlLayer>& layers);
  // Writes every code, and each layer that a code names (with its colour when the job has it),
  // through a sibling renamed over `path`; 1 when written, 0 when not.
  int ExportXML(USurveyDoc* doc, const std::u16string& path, bool a, bool b, const void* nameMap);
  const std::vector<USvyCode>& Codes() const { return codes_; }

  // The library's codes (kept in memory by the stand-in). Add stores the codes it does not hold
  // yet and reports them in `added`; Delete removes the codes it holds and reports them in
  // `deleted`. Both answer the number reported. The flag of Delete is accepted and not used.
  int AddSurveyCodeData(const SurveyCodeList& codes, SurveyCodeList& added);
  int DeleteSurveyCodeData(const SurveyCodeList& codes, SurveyCodeList& deleted, int flag);
  bool HasCode(const std::u16string& name) const;

 private:
  bool job_;
  std::vector<USvyCode> codes_;  // in the order they were added
};

// One plot-window record of a version-5 job's ".win" file.
struct PBX_PLOT_WIN_DATA {
  std::string windowName;      // 8-bit text
  std::string titleBlockName;  // 8-bit text
  double value = 0.0;          // passed on unchanged
  double rotation = 0.0;       // version-5 convention
  double x = 0.0;
  double y = 0.0;
};

// The configuration of a version-5 job.
class PBX {
 public:
  // Recorded; default: nonzero when the file exists.
  int Open(const std::u16string& path, int mode);
  // Recorded; default "" (a test scripts the value).
  std::u16string GetConfigData(int item);
  // Computed: the job's companion file with `extension` (the configuration's path with its
  // extension replaced), as 8-bit text.
  void MakeFileName(std::string& buffer, const std::string& extension) const;
  // Computed: reads the next record of the open ".win" file, one line of six fields separated by
  // tabs (window name, title-block name, value, rotation, x, y). False at the end of the file or
  // at a line not of that form.
  bool ReadPlotWinData(std::FILE* file, PBX_PLOT_WIN_DATA& record);
  void Close();

 private:
  std::u16string path_;
};

}  // namespace kdx
