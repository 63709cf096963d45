#pragma once
// The demo store: what demo mode (or --demo-catalogue true) puts into a store that has nothing yet.
#include "storage/database.h"

namespace game_service {

// No package, spin package, coupon, gateway or wheel row at all.
bool catalogue_is_empty(Connection& conn);

// Puts the demo catalogue into an empty store, in one transaction; false when the store had something.
bool seed_demo_catalogue(Database& db);

}  // namespace game_service
