#pragma once
// The store's catalogue as one JSON document the operator edits: cash packages, spin packages, payment
// gateways, coupons, wheel rarities and wheel prizes.
//
// Import: every section present lists that whole section. Listed rows are created or updated by `id`
// (`rarity` for rarities); rows of the section that are not listed are switched off (`active` false), never
// deleted, because orders and prizes won keep pointing at them. Rarities not listed stay as they are. A
// section left out of the file is left alone. The file is checked whole first and written in one
// transaction: a file with any error changes nothing.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "storage/database.h"

namespace game_service {

// Every section, inactive rows included, in the import format: exporting and importing changes nothing.
nlohmann::ordered_json export_catalogue(Database& db);

// Checks and applies the document. Returns the errors found, each naming where ("coupons[2].discount:
// ..."); empty when the catalogue was replaced.
std::vector<std::string> import_catalogue(Database& db, const nlohmann::json& document);

}  // namespace game_service
