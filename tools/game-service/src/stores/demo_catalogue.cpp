/*
 * Fills an empty store with a fixed demo catalogue in one statement batch. catalogue_is_empty adds
 * up the row counts of all six catalogue tables. seed_demo_catalogue repeats that check inside a
 * transaction and runs the inserts only when the total is zero, so a store with any row in any of
 * those tables is never seeded. The demo rows include an expired coupon, one dated in the future,
 * an inactive one and one tied to package 4, along with wheel prizes for each inserted rarity.
 */
#include "stores/demo_catalogue.h"

#include "storage/database.h"

namespace game_service {
namespace {

// What scripts/demo.sh and the end-to-end suite sell: four cash packages, coupons valid until 2099, spin
// packages and a wheel whose prizes include cash. Never what a real store starts with.
constexpr const char* kDemoCatalogue = R"__sql__(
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
)__sql__";

}  // namespace

bool catalogue_is_empty(Connection& conn) {
  auto q = conn.prepare(
      "SELECT (SELECT COUNT(*) FROM store_packages) + (SELECT COUNT(*) FROM spin_packages) + "
      "(SELECT COUNT(*) FROM coupons) + (SELECT COUNT(*) FROM payment_gateways) + "
      "(SELECT COUNT(*) FROM wheel_rarities) + (SELECT COUNT(*) FROM wheel_prizes)");
  // When no row comes back the result is false, so nothing is seeded.
  return q.step() && q.integer(0) == 0;
}

bool seed_demo_catalogue(Database& db) {
  // Instances starting together each look; the transaction lets only one of them find the store empty.
  return transact(db, [](Connection& conn) {
    Transaction tx(conn);
    // Returns before commit, so the transaction ends without writing anything.
    if (!catalogue_is_empty(conn)) return false;
    // exec runs the whole multi-statement text.
    conn.exec(kDemoCatalogue);
    tx.commit();
    return true;
  });
}

}  // namespace game_service
