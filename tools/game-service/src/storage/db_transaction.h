#pragma once
// One write transaction on the connection; rolled back unless committed. The caller holds Db::lock().
#include "storage/sqlite_db.h"

namespace game_service {

class Transaction {
 public:
  explicit Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (open_) {
      try {
        db_.exec("ROLLBACK");
      } catch (const DbError&) {
        // Nothing more can be done; SQLite rolls back an unfinished transaction on its own.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    db_.exec("COMMIT");
    open_ = false;
  }

 private:
  Db& db_;
  bool open_ = true;
};

}  // namespace game_service
