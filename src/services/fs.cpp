#include "services/services.h"

namespace updater::services {

Outcome fs(ServiceContext&) { return Outcome::error("service not available yet"); }

}  // namespace updater::services
