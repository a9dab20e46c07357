// A job database in a temporary folder, opened on a survey document, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db_objects.h"
#include "db_sqlite.h"
#include "survey_doc.h"
#include "testsupport.h"
#include "utf.h"

namespace kdx::testing {

class SurveyFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Open()); }

  std::u16string DbPath() const { return platform::text::U16((dir_ / "HXO.db").string()); }
  bool Open() { return db_.openDB(DbPath()); }
  // The job holds its database exclusively while it is open; an outside reader sees what was
  // committed by opening it read-only without locks, once the file is settled (as before every
  // copy of it).
  std::string CommittedReaderUri() {
    EXPECT_TRUE(db_.SettleFile());
    return "file:" + (dir_ / "HXO.db").string() + "?mode=ro&nolock=1";
  }
  // Closes and opens the database again, as a job that is closed and reopened.
  void Reopen() {
    db_.closeDB();
    ASSERT_TRUE(Open());
  }

  ObjectId AddPoint(const std::u16string& number, double x, double y, double z = 0.0) {
    UDBPoint point(&doc_);
    point.SetName(number);
    point.SetPosition(x, y);
    point.SetHeight(z);
    EXPECT_TRUE(point.Save(1));
    return point.GetId();
  }

  testsupport::TempDir dir_;
  UDBSQLite db_;
  USurveyDoc doc_{&db_};
};

}  // namespace kdx::testing
