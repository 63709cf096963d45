/*
 * Runs the prize wheel: spin balances, the prize list for display, spins, and collecting won cash.
 * Balances live in wheel_spin_balance; ensure_balance creates a row with starting_spins_ on first
 * use, and spins and spin call it inside their transaction before reading or taking a spin. spin
 * takes one spin, draws a prize weighted by its rarity through draw_prize and records the win.
 * CASH wins stay uncollected in wheel_wins until collect_cash moves their sum into account_cash,
 * and ITEM wins wait for deliver_prize. Refusals return a StoreRefusal with a status code and a
 * message for the player.
 */
#include "stores/wheel_store.h"

#include <sodium.h>

#include "auth/credentials.h"
#include "storage/database.h"

namespace game_service {

using json = nlohmann::json;

// uniform must return a ticket below total, and each prize wins with probability weight/total in
// list order. With weights 70, 25 and 5, a ticket of 80 passes the first prize (80 ≥ 70, leaving
// 10) and lands on the second (10 < 25).
std::size_t draw_prize(const std::vector<WheelPrize>& prizes,
                       const std::function<std::uint64_t(std::uint64_t)>& uniform) {
  std::uint64_t total = 0;
  for (const auto& p : prizes) total += static_cast<std::uint64_t>(p.weight);
  std::uint64_t ticket = uniform(total);
  for (std::size_t i = 0; i < prizes.size(); ++i) {
    const auto w = static_cast<std::uint64_t>(prizes[i].weight);
    if (ticket < w) return i;
    ticket -= w;
  }
  return prizes.size() - 1;
}

// DO NOTHING leaves an existing balance untouched, so calling this before every read or spin
// creates the row only once.
void WheelStore::ensure_balance(Connection& c, std::int64_t user_id) {
  auto q =
      c.prepare("INSERT INTO wheel_spin_balance (user_id, spins) VALUES (?1, ?2) ON CONFLICT(user_id) DO NOTHING");
  q.bind(1, user_id).bind(2, std::int64_t{starting_spins_});
  q.run();
}

std::int64_t WheelStore::spins(std::int64_t user_id) {
  // The read runs in a write transaction because the row may need creating first, so a new player
  // reads starting_spins_.
  return transact(db_, [&](Connection& c) {
    Transaction tx(c);
    ensure_balance(c, user_id);
    auto q = c.prepare("SELECT spins FROM wheel_spin_balance WHERE user_id = ?1");
    q.bind(1, user_id);
    std::int64_t n = q.step() ? q.integer(0) : 0;
    tx.commit();
    return n;
  });
}

// Only active prizes are listed. image is omitted when empty, and colors maps each rarity to its
// color.
json WheelStore::details() {
  auto c = db_.lease();
  json prizes = json::array();
  auto q = c->prepare("SELECT id, name, rarity, type, value, image FROM wheel_prizes WHERE active = 1 ORDER BY id");
  while (q.step()) {
    json p = {
        {"id", q.integer(0)}, {"name", q.text(1)}, {"rarity", q.text(2)}, {"type", q.text(3)}, {"value", q.integer(4)}};
    if (!q.text(5).empty()) p["image"] = q.text(5);
    prizes.push_back(p);
  }
  json colors = json::object();
  auto r = c->prepare("SELECT rarity, color FROM wheel_rarities");
  while (r.step()) colors[r.text(0)] = r.text(1);
  return {{"prizes", prizes}, {"colors", colors}};
}

json WheelStore::pending(std::int64_t user_id) {
  auto c = db_.lease();
  std::int64_t total_cash = 0, cash_count = 0;
  {
    // Sums and counts the player's uncollected CASH wins. With no such wins, COALESCE gives a
    // total of 0.
    auto q = c->prepare(
        "SELECT COALESCE(SUM(cash), 0), COUNT(*) FROM wheel_wins "
        "WHERE user_id = ?1 AND type = 'CASH' AND collected_at IS NULL");
    q.bind(1, user_id);
    if (q.step()) {
      total_cash = q.integer(0);
      cash_count = q.integer(1);
    }
  }
  json items = json::array();
  std::int64_t item_count = 0;
  // Uncollected items are grouped per prize, so several copies appear once with their count.
  // MIN(id) gives one representative win id, and groups are ordered by their newest win. Three
  // copies of one prize give one entry with count 3 and add 3 to the item total.
  auto q = c->prepare(
      "SELECT MIN(id), MIN(prize_name), MIN(image), COUNT(*), MAX(created_at) FROM wheel_wins "
      "WHERE user_id = ?1 AND type = 'ITEM' AND collected_at IS NULL GROUP BY prize_id ORDER BY MAX(id) DESC");
  q.bind(1, user_id);
  while (q.step()) {
    json item = {{"id", q.integer(0)}, {"prizeName", q.text(1)}, {"count", q.integer(3)}, {"createdAt", q.text(4)}};
    if (!q.text(2).empty()) item["image"] = q.text(2);
    item_count += q.integer(3);
    items.push_back(item);
  }
  return {{"items", items},
          {"totalCash", total_cash},
          {"summary", {{"cash", cash_count}, {"items", item_count}, {"total", cash_count + item_count}}}};
}

std::variant<json, StoreRefusal> WheelStore::spin(std::int64_t user_id) {
  return transact(db_, [&](Connection& c) -> std::variant<json, StoreRefusal> {
    Transaction tx(c);
    ensure_balance(c, user_id);
    // The spins > 0 condition keeps the balance from going below zero. With no spin left, no row
    // changes and the spin is refused.
    auto take = c.prepare("UPDATE wheel_spin_balance SET spins = spins - 1 WHERE user_id = ?1 AND spins > 0");
    take.bind(1, user_id);
    take.run();
    if (c.changes() == 0) return StoreRefusal{400, "Você não tem giros disponíveis"};

    std::vector<WheelPrize> prizes;
    // A prize's weight comes from its rarity, so prizes of one rarity are equally likely. The join
    // drops any prize whose rarity has no row.
    auto q = c.prepare(
        "SELECT p.id, p.name, p.type, p.value, p.image, r.weight FROM wheel_prizes p "
        "JOIN wheel_rarities r ON r.rarity = p.rarity WHERE p.active = 1 ORDER BY p.id");
    while (q.step()) prizes.push_back({q.integer(0), q.text(1), q.text(2), q.integer(3), q.text(4), q.integer(5)});
    // This early return comes after the spin was taken, but it skips commit like the other
    // refusals.
    if (prizes.empty()) return StoreRefusal{409, "A roleta não tem prêmios"};

    const WheelPrize& won = prizes[draw_prize(prizes, [](std::uint64_t n) {
      // libsodium's uniform draw has no modulo bias; the weights are small, far below its 32-bit range.
      return static_cast<std::uint64_t>(randombytes_uniform(static_cast<std::uint32_t>(n)));
    })];
    auto record = c.prepare(
        "INSERT INTO wheel_wins (user_id, prize_id, prize_name, type, cash, image, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // Only CASH wins store their value in cash, and other types store 0.
    record.bind(1, user_id)
        .bind(2, won.id)
        .bind(3, won.name)
        .bind(4, won.type)
        .bind(5, won.type == "CASH" ? won.value : std::int64_t{0})
        .bind(6, won.image)
        .bind(7, iso_time_now());
    record.run();
    tx.commit();
    // The response carries id, name and type, plus a congratulation message only for cash wins.
    json prize = {{"id", won.id}, {"name", won.name}, {"type", won.type}};
    if (won.type == "CASH") prize["message"] = "Parabéns! Você ganhou " + std::to_string(won.value) + " Cash!";
    return prize;
  });
}

std::int64_t WheelStore::collect_cash(std::int64_t user_id) {
  return transact(db_, [&](Connection& c) -> std::int64_t {
    Transaction tx(c);
    // Sums the uncollected CASH wins, marks them collected and credits the sum, all in one
    // transaction.
    const std::string now = iso_time_now();
    std::int64_t amount = 0;
    {
      auto q = c.prepare(
          "SELECT COALESCE(SUM(cash), 0) FROM wheel_wins WHERE user_id = ?1 AND type = 'CASH' AND collected_at IS NULL");
      q.bind(1, user_id);
      if (q.step()) amount = q.integer(0);
    }
    // With nothing to collect, the function returns 0 with no writes and no commit.
    if (amount == 0) return 0;
    // The UPDATE uses the same filter as the sum, so it marks the wins that were just summed.
    auto mark = c.prepare(
        "UPDATE wheel_wins SET collected_at = ?1 WHERE user_id = ?2 AND type = 'CASH' AND collected_at IS NULL");
    mark.bind(1, now).bind(2, user_id);
    mark.run();
    // excluded.cash is the amount being inserted, so an existing balance grows by it: 100 held
    // plus 40 collected gives 140.
    auto credit = c.prepare(
        "INSERT INTO account_cash (user_id, cash) VALUES (?1, ?2) "
        "ON CONFLICT(user_id) DO UPDATE SET cash = account_cash.cash + excluded.cash");
    credit.bind(1, user_id).bind(2, amount);
    credit.run();
    tx.commit();
    return amount;
  });
}

}  // namespace game_service
