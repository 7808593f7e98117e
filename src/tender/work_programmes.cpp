#include "tender/work_programmes.h"

#include <utility>

#include "works/explosion.h"

namespace velmora::tender {

Status loadWorkPlan(const works::OpenWork& work, ErrorReporter& errors, WorkPlan* plan,
                    const std::function<bool(size_t, size_t)>& progress) {
  WorkPlan p;
  if (Status s = loadWorkTender(work, errors, &p.tender); !s) return s;
  const Schedule& schedule = p.tender.schedule;
  if (schedule.start <= 0 || schedule.days < 1)
    return Status::error(Status::Code::kInvalid,
                         "la obra no tiene fecha de inicio y plazo; póngalos con velmora programa --desde o en la "
                         "ventana PROGRAMA");
  works::WorkExplosion explosion(work.inst, errors, work.header, work.zone);
  explosion.keepRowUses();
  if (Status s = explosion.run(0, 0, progress); !s) return s;
  p.programmes = workProgrammes(schedule, explosion, p.tender.proposal, p.tender.buildUp);
  *plan = std::move(p);
  return Status::ok();
}

}  // namespace velmora::tender
