// One table or data container of a job: a sub-document whose entries are kept in the stream
// "Contents" of its storage.
#pragma once

#include "named_table.h"
#include "udocument.h"

namespace office {

class JobTableDoc : public kdxutils::UDocument {
  DECLARE_DYNCREATE(JobTableDoc)

 public:
  kdx::UNamedTable& Table() { return table_; }
  const kdx::UNamedTable& Table() const { return table_; }

  bool LoadData() override;
  bool SaveData() override;

 private:
  kdx::UNamedTable table_;
};

}  // namespace office
