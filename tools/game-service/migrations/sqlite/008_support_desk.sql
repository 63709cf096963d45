-- The support desk: what operators did and why, bans with a reason and an end, refunded orders, item
-- prizes delivered in game, and balances that a refund may take below zero.

-- One row per operator action (refund, grant, ban, delivery...). The player is kept by name, not by
-- reference, so that the record outlives the account.
CREATE TABLE operator_audit (
  id       INTEGER PRIMARY KEY,
  at       TEXT NOT NULL,
  operator TEXT NOT NULL,
  action   TEXT NOT NULL,
  player   TEXT NOT NULL DEFAULT '',
  target   TEXT NOT NULL DEFAULT '',
  reason   TEXT NOT NULL DEFAULT '',
  detail   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX operator_audit_by_time ON operator_audit(at, id);

-- A ban keeps the player out until `ends_at` (or until lifted); the sign-in tells the player both.
CREATE TABLE player_bans (
  id        INTEGER PRIMARY KEY,
  user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  reason    TEXT NOT NULL,
  starts_at TEXT NOT NULL,
  ends_at   TEXT NOT NULL,
  banned_by TEXT NOT NULL,
  lifted_at TEXT,
  lifted_by TEXT
);
CREATE INDEX player_bans_by_user ON player_bans(user_id, ends_at);

-- A completed order given back: at most one refund per order (the key), with what it took back.
CREATE TABLE order_refunds (
  order_id    INTEGER PRIMARY KEY REFERENCES donation_orders(id) ON DELETE CASCADE,
  refunded_at TEXT NOT NULL,
  refunded_by TEXT NOT NULL,
  reason      TEXT NOT NULL,
  cash_taken  INTEGER NOT NULL DEFAULT 0,
  spins_taken INTEGER NOT NULL DEFAULT 0
);

-- Who delivered an item prize in game (the game server, or an operator's name); `collected_at` is when.
ALTER TABLE wheel_wins ADD COLUMN delivered_by TEXT;

-- A refund of cash or spins already spent, when the operator allows it, leaves the balance below zero:
-- a debt that later credits pay first. A spin still needs a balance above zero (its own WHERE).
CREATE TABLE account_cash_new (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  cash    INTEGER NOT NULL DEFAULT 0
);
INSERT INTO account_cash_new (user_id, cash) SELECT user_id, cash FROM account_cash;
DROP TABLE account_cash;
ALTER TABLE account_cash_new RENAME TO account_cash;

CREATE TABLE wheel_spin_balance_new (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  spins   INTEGER NOT NULL DEFAULT 0
);
INSERT INTO wheel_spin_balance_new (user_id, spins) SELECT user_id, spins FROM wheel_spin_balance;
DROP TABLE wheel_spin_balance;
ALTER TABLE wheel_spin_balance_new RENAME TO wheel_spin_balance;
