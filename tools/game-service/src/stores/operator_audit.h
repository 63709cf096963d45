#pragma once
// The record of what operators did to players, orders and prizes, and why: one row per action, written
// in the same transaction as the change itself, so that a change is never without its record.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/database.h"

namespace game_service {

// Who made a change and why.
struct Actor {
  std::string name;
  std::string reason;
};

// One action as it is written: every member given, empty where it does not apply.
struct AuditRecord {
  std::string operator_name;
  std::string action;   // "orders refund", "players grant", "players ban", "prizes deliver", ...
  std::string player;   // the account's name at the time
  std::string target;   // what else it concerned ("order 42", "prize 7")
  std::string reason;
  std::string detail;   // what changed ("-500 cash, balance 0 cash")
};

// Called inside an open transaction on `c`; the time is now.
void record_audit(Connection& c, const AuditRecord& record);

struct AuditEntry {
  std::int64_t id = 0;
  std::string at;
  AuditRecord record;
};

struct AuditFilter {
  std::string player;  // empty: any
  std::string action;  // empty: any
  std::int64_t limit = 50;
};

// The newest first.
std::vector<AuditEntry> list_audit(Database& db, const AuditFilter& filter);

}  // namespace game_service
