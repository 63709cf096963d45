-- The store and the prize wheel: cash packages, payment gateways, coupons, donation orders, spin packages,
-- wheel prizes, spin balances and prizes won but not yet collected. Money is integer centavos, coupon rates
-- hundredths of a percent, times ISO 8601 UTC text with milliseconds (which sorts as text).

CREATE TABLE store_packages (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  icon        TEXT NOT NULL DEFAULT '',
  cash        INTEGER NOT NULL CHECK (cash >= 0),
  bonus       INTEGER NOT NULL DEFAULT 0 CHECK (bonus >= 0),
  price       INTEGER NOT NULL CHECK (price > 0),
  active      INTEGER NOT NULL DEFAULT 1
);

-- `kind` says how the demo gateway asks for payment: 'pix' (QR code) or 'redirect' (a payment page).
CREATE TABLE payment_gateways (
  id     TEXT PRIMARY KEY,
  name   TEXT NOT NULL,
  icon   TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'active',
  kind   TEXT NOT NULL CHECK (kind IN ('pix', 'redirect')),
  sort   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE coupons (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL UNIQUE COLLATE NOCASE,
  type       TEXT NOT NULL CHECK (type IN ('bonus', 'discount')),
  bonus      INTEGER NOT NULL DEFAULT 0 CHECK (bonus BETWEEN 0 AND 100000),
  discount   INTEGER NOT NULL DEFAULT 0 CHECK (discount BETWEEN 0 AND 10000),
  active     INTEGER NOT NULL DEFAULT 1,
  init_date  TEXT NOT NULL DEFAULT '',
  end_date   TEXT NOT NULL DEFAULT '',
  package_id INTEGER REFERENCES store_packages(id)
);

CREATE TABLE spin_packages (
  id     INTEGER PRIMARY KEY,
  name   TEXT NOT NULL,
  spins  INTEGER NOT NULL CHECK (spins > 0),
  bonus  INTEGER NOT NULL DEFAULT 0 CHECK (bonus >= 0),
  price  INTEGER NOT NULL CHECK (price > 0),
  active INTEGER NOT NULL DEFAULT 1
);

-- Amounts are the service's own figures, never the client's. A cash order names a store package, a spin
-- order a spin package (`is_spin`).
CREATE TABLE donation_orders (
  id                INTEGER PRIMARY KEY,
  user_id           INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  is_spin           INTEGER NOT NULL DEFAULT 0,
  package_id        INTEGER NOT NULL,
  gateway_id        TEXT NOT NULL REFERENCES payment_gateways(id),
  status            TEXT NOT NULL DEFAULT 'pending'
                    CHECK (status IN ('pending', 'completed', 'failed', 'cancelled')),
  base_amount       INTEGER NOT NULL DEFAULT 0,
  bonus_amount      INTEGER NOT NULL DEFAULT 0,
  final_cash_amount INTEGER NOT NULL DEFAULT 0,
  spins_granted     INTEGER NOT NULL DEFAULT 0,
  final_price       INTEGER NOT NULL,
  coupon_id         INTEGER REFERENCES coupons(id),
  second_coupon_id  INTEGER REFERENCES coupons(id),
  buyer_first_name  TEXT NOT NULL,
  buyer_last_name   TEXT NOT NULL,
  buyer_cpf         TEXT NOT NULL,
  qr_code_text      TEXT,
  created_at        TEXT NOT NULL,
  -- When the demo gateway reports the payment; the order completes on the first look after it.
  completes_at      TEXT NOT NULL,
  completed_at      TEXT
);
CREATE INDEX donation_orders_by_user ON donation_orders(user_id, id);

-- Cash credited to the game account by completed cash orders and collected wheel cash.
CREATE TABLE account_cash (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  cash    INTEGER NOT NULL DEFAULT 0 CHECK (cash >= 0)
);

CREATE TABLE wheel_rarities (
  rarity TEXT PRIMARY KEY,
  color  TEXT NOT NULL,
  -- Relative chance of each prize of this rarity.
  weight INTEGER NOT NULL CHECK (weight > 0)
);

CREATE TABLE wheel_prizes (
  id     INTEGER PRIMARY KEY,
  name   TEXT NOT NULL,
  rarity TEXT NOT NULL REFERENCES wheel_rarities(rarity),
  type   TEXT NOT NULL CHECK (type IN ('CASH', 'ITEM')),
  value  INTEGER NOT NULL DEFAULT 0 CHECK (value >= 0),
  image  TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE wheel_spin_balance (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  spins   INTEGER NOT NULL DEFAULT 0 CHECK (spins >= 0)
);

-- Every prize won; cash prizes wait here until collected, items until delivered in game.
CREATE TABLE wheel_wins (
  id           INTEGER PRIMARY KEY,
  user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  prize_id     INTEGER NOT NULL REFERENCES wheel_prizes(id),
  prize_name   TEXT NOT NULL,
  type         TEXT NOT NULL,
  cash         INTEGER NOT NULL DEFAULT 0,
  image        TEXT NOT NULL DEFAULT '',
  created_at   TEXT NOT NULL,
  collected_at TEXT
);
CREATE INDEX wheel_wins_pending ON wheel_wins(user_id, collected_at);
