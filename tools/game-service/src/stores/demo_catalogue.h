#pragma once
// The demo store: what demo mode (or --demo-catalogue true) puts into a store that has nothing yet.
#include "storage/sqlite_db.h"

namespace game_service {

// No package, spin package, coupon, gateway or wheel row at all. The caller holds Db::lock().
bool catalogue_is_empty(Db& db);

// Puts the demo catalogue into an empty store, in one transaction; false when the store had something.
bool seed_demo_catalogue(Db& db);

}  // namespace game_service
