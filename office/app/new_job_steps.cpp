/*
 * Carries a new job through two wizard pages and then hands the user's next step to the view or to
 * an external program. The pages share nothing but the job: each is filled from it and written
 * back before the next opens.
 */
#include "new_job_steps.h"

#include "job_details_wizard.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "new_job_data_dlg.h"
#include "qvs_xlate.h"
#include "wnd.h"

namespace office {

bool RunJobDetailsWizard(KdrxDoc& job, wxWindow* parent) {
  for (;;) {
    // Read again in every round, so going back shows the details as last stored.
    kdx::UJobDetailsData details;
    job.GetJobDetails(details);
    kdx::UPPJobDetailsWizard detailsPage(details, parent);
    if (detailsPage.DoModal() != kdx::kWizardOk) return false;
    job.UpdateJobDetails(detailsPage.GetData());
    kdx::UPPJobDetailsUnitSetWizard unitPage(job.GetJobSettings(), parent);
    if (unitPage.DoModal() != kdx::kWizardOk) return false;
    job.UpdateJobSettings(unitPage.GetData());
    // Tested after the settings are stored, so stepping back keeps the unit-set entries.
    if (!unitPage.IsBack()) return true;
  }
}

void ActOnNewProjectChoice(int choice, platform::framework::CWnd* view, const ExternalPlaceholders& values) {
  switch (choice) {
    case kNewJobImport:
      // Posting only queues the command; it runs after this function has returned.
      if (view) view->PostMessage(platform::ui::kWmCommand, kImportCommand, 0);
      break;
    case kNewJobManualEntry:
      if (view) view->PostMessage(platform::ui::kWmCommand, kManualEntryCommand, 0);
      break;
    case kNewJobTools:
      if (!StartExternalApplication(u"Tools View", values))
        kdx::AppMessageBox(std::u16string(Xlate(u"This option is not available for this product.").View()));
      break;
    default: break;
  }
}

}  // namespace office
