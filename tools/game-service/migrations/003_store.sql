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

-- Demo catalogue.
INSERT INTO store_packages (id, name, description, icon, cash, bonus, price) VALUES
  (1, 'Pacote Básico', 'Para começar a aventura', '/img/chest/basic.png', 1000, 0, 1999),
  (2, 'Pacote Padrão', 'O favorito dos aventureiros', '/img/chest/standard.png', 2500, 250, 4999),
  (3, 'Pacote Premium', 'Mais cash, mais bônus', '/img/chest/premium.png', 5000, 750, 9999),
  (4, 'Pacote Supremo', 'Para os heróis de verdade', '/img/chest/ultimate.png', 10000, 2000, 19999);

INSERT INTO payment_gateways (id, name, icon, status, kind, sort) VALUES
  ('pix', 'Pix', '/img/payment/pix.webp', 'active', 'pix', 1),
  ('mercadopago', 'Mercado Pago', '/img/payment/mercadopago.png', 'active', 'redirect', 2),
  ('picpay', 'PicPay', '/img/payment/picpay.png', 'inactive', 'pix', 3);

INSERT INTO coupons (id, name, type, bonus, discount, active, init_date, end_date, package_id) VALUES
  (1, 'BEMVINDO10', 'bonus', 1000, 0, 1, '2024-01-01T00:00:00.000Z', '2099-12-31T23:59:59.999Z', NULL),
  (2, 'DESCONTO10', 'discount', 0, 1000, 1, '2024-01-01T00:00:00.000Z', '2099-12-31T23:59:59.999Z', NULL),
  (3, 'NATAL2020', 'discount', 0, 2000, 1, '2020-12-01T00:00:00.000Z', '2020-12-31T23:59:59.999Z', NULL),
  (4, 'FUTURO', 'bonus', 5000, 0, 1, '2099-01-01T00:00:00.000Z', '2099-12-31T23:59:59.999Z', NULL),
  (5, 'PAUSADO', 'discount', 0, 5000, 0, '', '', NULL),
  (6, 'SUPREMO15', 'discount', 0, 1500, 1, '', '', 4);

INSERT INTO spin_packages (id, name, spins, bonus, price) VALUES
  (1, 'Giro Avulso', 1, 0, 490),
  (2, 'Pacote de Giros', 5, 1, 1990),
  (3, 'Caixa de Giros', 12, 3, 3990);

INSERT INTO wheel_rarities (rarity, color, weight) VALUES
  ('legendary', '#d97706', 1),
  ('epic', '#7e22ce', 4),
  ('rare', '#1d4ed8', 10),
  ('uncommon', '#15803d', 20),
  ('common', '#4b5563', 40);

INSERT INTO wheel_prizes (id, name, rarity, type, value, image) VALUES
  (1, '100 Cash', 'common', 'CASH', 100, ''),
  (2, 'Poção de Vida', 'common', 'ITEM', 0, '/img/chest/basic.png'),
  (3, '250 Cash', 'uncommon', 'CASH', 250, ''),
  (4, 'Pergaminho', 'uncommon', 'ITEM', 0, '/img/chest/standard.png'),
  (5, '500 Cash', 'rare', 'CASH', 500, ''),
  (6, 'Asa de Fênix', 'epic', 'ITEM', 0, '/img/chest/premium.png'),
  (7, '2.000 Cash', 'epic', 'CASH', 2000, ''),
  (8, 'Montaria', 'legendary', 'ITEM', 0, '/img/chest/ultimate.png');
