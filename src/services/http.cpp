#include "services/services.h"

namespace updater::services {

Outcome http(ServiceContext&) { return Outcome::error("service not available yet"); }

}  // namespace updater::services
