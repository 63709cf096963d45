/*
 * Serves the store's catalogue, coupons and donation orders from the database. create_order checks
 * the buyer's details first, then works inside one transaction: it finds an active, usable
 * gateway, reprices the package with its coupons through price_cash_order, and refuses any client
 * figure that differs. It then inserts the order and attaches either a Pix text or a payment
 * address. order and orders first run settle_due_orders, which in demo mode completes the user's
 * due demo orders. Both then read rows through the shared kOrderColumns/kOrderJoins query, which
 * order_json turns into the launcher's JSON.
 */
#include "stores/donation_store.h"

#include <algorithm>
#include <cctype>

#include "stores/coupon_limits.h"
#include "auth/credentials.h"
#include "storage/database.h"
#include "payments/order_payments.h"
#include "payments/store_pricing.h"

namespace game_service {
namespace {

using json = nlohmann::json;

// The receiver of demo mode's Pix texts, when the settings name none.
const char* const kDemoPixKey = "pagamentos@velquo.demo";
const char* const kDemoPixReceiver = "VELQUO DEMO";
const char* const kDemoPixCity = "SAO PAULO";

// The configured value wins even in demo mode; the demo value stands in only when it is empty and
// demo is on. Outside demo mode an empty value stays empty, which makes usable() refuse Pix
// gateways.
std::string or_demo(const std::string& value, bool demo, const char* demo_value) {
  return value.empty() && demo ? demo_value : value;
}

// A gateway's payment page for one order: "{order}" and "{amount}" (centavos) filled in.
std::string fill_payment_url(std::string url, std::int64_t order_id, std::int64_t price) {
  for (auto [mark, value] : {std::pair{std::string("{order}"), std::to_string(order_id)},
                             std::pair{std::string("{amount}"), std::to_string(price)}}) {
    // Each mark is replaced everywhere, and the search resumes after the inserted value, so it
    // never rescans inserted digits. E.g. "...?o={order}&v={amount}" with order 42 and price 1990
    // becomes "...?o=42&v=1990".
    for (auto at = url.find(mark); at != std::string::npos; at = url.find(mark, at + value.size()))
      url.replace(at, mark.size(), value);
  }
  return url;
}

// Bytes go through unsigned char because std::tolower of a negative char is undefined. This is
// used only to compare the two coupon names of one order without regard to case.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Column indexes follow kCouponColumns, so the two must change together. A NULL package_id leaves
// the optional empty, which coupon() treats as fitting any package.
CouponRule read_coupon(Statement& q) {
  CouponRule c;
  c.id = q.integer(0);
  c.name = q.text(1);
  c.type = q.text(2);
  c.bonus = q.integer(3);
  c.discount = q.integer(4);
  c.active = q.integer(5) != 0;
  c.init_date = q.text(6);
  c.end_date = q.text(7);
  if (!q.is_null(8)) c.package_id = q.integer(8);
  return c;
}

constexpr const char* kCouponColumns = "id, name, type, bonus, discount, active, init_date, end_date, package_id";

// Returns nullopt when no row has exactly this name; only the first matching row is read.
std::optional<CouponRule> find_coupon(Connection& conn, const std::string& name) {
  auto q = conn.prepare(std::string("SELECT ") + kCouponColumns + " FROM coupons WHERE name = ?1");
  q.bind(1, name);
  if (!q.step()) return std::nullopt;
  return read_coupon(q);
}

std::optional<CouponRule> coupon_by_id(Connection& conn, std::int64_t id) {
  auto q = conn.prepare(std::string("SELECT ") + kCouponColumns + " FROM coupons WHERE id = ?1");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_coupon(q);
}

// Empty dates become JSON null, and "status" carries the active flag. package_id is not sent.
json coupon_json(const CouponRule& c) {
  return {{"id", c.id},
          {"name", c.name},
          {"type", c.type},
          {"bonus", c.bonus},
          {"discount", c.discount},
          {"status", c.active},
          {"initDate", c.init_date.empty() ? json(nullptr) : json(c.init_date)},
          {"endDate", c.end_date.empty() ? json(nullptr) : json(c.end_date)}};
}

// Only spaces, tabs, CR and LF are stripped. An all-blank string gives "", which create_order
// refuses as a missing name.
std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

// The delay, starting spins and Pix fields are copied once here. Demo mode itself is read through
// settings_ on each call.
DonationStore::DonationStore(Database& db, const Settings& settings)
    : db_(db),
      settings_(settings),
      demo_payment_seconds_(settings.demo_payment_seconds),
      starting_spins_(settings.starting_spins()),
      pix_key_(or_demo(settings.pix_key, settings.demo_mode, kDemoPixKey)),
      pix_receiver_(or_demo(settings.pix_receiver, settings.demo_mode, kDemoPixReceiver)),
      pix_city_(or_demo(settings.pix_city, settings.demo_mode, kDemoPixCity)) {}

// Pix needs all three receiver fields. Any other kind counts as a redirect gateway: usable with
// its own page, or with none only in demo mode, where create_order sends the player to the
// service's own demo page.
bool DonationStore::usable(const std::string& kind, const std::string& payment_url) const {
  if (kind == "pix") return !pix_key_.empty() && !pix_receiver_.empty() && !pix_city_.empty();
  // A redirect gateway sends the player to its payment page; only the demo has one of its own.
  return !payment_url.empty() || settings_.demo_mode;
}

// Only active packages are listed, cheapest first, with equal prices ordered by id. priceFormatted
// is the same price as reais text.
json DonationStore::packages() {
  auto c = db_.lease();
  auto q = c->prepare(
      "SELECT id, name, description, icon, cash, bonus, price FROM store_packages WHERE active = 1 ORDER BY price, id");
  json list = json::array();
  while (q.step()) {
    list.push_back({{"id", q.integer(0)},
                    {"name", q.text(1)},
                    {"description", q.text(2)},
                    {"icon", q.text(3)},
                    {"cash", q.integer(4)},
                    {"bonus", q.integer(5)},
                    {"price", q.integer(6)},
                    {"priceFormatted", reais_text(q.integer(6))}});
  }
  return list;
}

json DonationStore::spin_packages() {
  auto c = db_.lease();
  auto q = c->prepare("SELECT id, name, spins, bonus, price FROM spin_packages WHERE active = 1 ORDER BY price, id");
  json list = json::array();
  while (q.step()) {
    list.push_back({{"id", q.integer(0)},
                    {"name", q.text(1)},
                    {"spins", q.integer(2)},
                    {"bonus", q.integer(3)},
                    {"price", q.integer(4)},
                    {"priceFormatted", reais_text(q.integer(4))}});
  }
  return list;
}

json DonationStore::gateways() {
  auto c = db_.lease();
  // Gateways are listed by their sort column, then id. payment_url is read only to decide
  // usability and is never sent to the client.
  auto q = c->prepare("SELECT id, name, icon, status, kind, payment_url FROM payment_gateways ORDER BY sort, id");
  json list = json::array();
  while (q.step()) {
    // A gateway these settings cannot take payments through is shown as inactive, so it is not offered.
    const std::string status = usable(q.text(4), q.text(5)) ? q.text(3) : "inactive";
    list.push_back({{"id", q.text(0)}, {"name", q.text(1)}, {"icon", q.text(2)}, {"status", status}});
  }
  return list;
}

// Only a missing coupon and a package mismatch are refused here. When no package_id is given, a
// package-bound coupon is still returned.
std::variant<json, StoreRefusal> DonationStore::coupon(const std::string& name, std::optional<std::int64_t> package_id) {
  auto conn = db_.lease();
  auto c = find_coupon(*conn, name);
  if (!c) return StoreRefusal{404, "Cupom não encontrado"};
  if (package_id && c->package_id && *c->package_id != *package_id)
    return StoreRefusal{400, "Este cupom não é válido para este pacote"};
  return coupon_json(*c);
}

std::variant<CreatedOrder, StoreRefusal> DonationStore::create_order(std::int64_t user_id, const OrderRequest& r,
                                                                     const std::string& payment_base) {
  // The trimmed names are what gets stored. The CPF is checked by is_valid_cpf and stored exactly
  // as sent.
  const std::string first = trimmed(r.first_name), last = trimmed(r.last_name);
  if (first.empty()) return StoreRefusal{400, "Por favor, insira seu nome"};
  if (last.empty()) return StoreRefusal{400, "Por favor, insira seu sobrenome"};
  if (!is_valid_cpf(r.cpf)) return StoreRefusal{400, "Por favor, insira um CPF válido"};

  // One transaction from the first read: a coupon's last use cannot go to two checkouts at once.
  return transact(db_, [&](Connection& c) -> std::variant<CreatedOrder, StoreRefusal> {
    // Every refusal below returns before the insert, so nothing of a refused order is written.
    Transaction tx(c);
    std::string kind, payment_url;
    {
      // This is the same usable() test that gateways() shows to the player, so a gateway listed as
      // inactive cannot be chosen by its id either.
      auto q = c.prepare("SELECT kind, payment_url FROM payment_gateways WHERE id = ?1 AND status = 'active'");
      q.bind(1, r.payment_method);
      if (!q.step() || !usable(q.text(0), q.text(1))) return StoreRefusal{400, "Método de pagamento indisponível"};
      kind = q.text(0);
      payment_url = q.text(1);
    }

    std::int64_t price = 0, base = 0, bonus = 0, total_cash = 0, spins = 0;
    std::vector<CouponRule> applied;
    if (r.is_spin) {
      if (!r.coupons.empty()) return StoreRefusal{400, "Cupons não valem para a compra de giros"};
      auto q = c.prepare("SELECT spins, bonus, price FROM spin_packages WHERE id = ?1 AND active = 1");
      q.bind(1, r.package_id);
      if (!q.step()) return StoreRefusal{404, "Pacote não encontrado"};
      // The spins granted include the bonus: a package of 10 spins with a bonus of 2 grants 12. A
      // spin order carries no cash, so all three client cash figures must be 0.
      spins = q.integer(0) + q.integer(1);
      price = q.integer(2);
      if (r.final_cash_amount != 0 || r.base_amount != 0 || r.bonus_amount != 0)
        return StoreRefusal{400, "Os valores do pedido não conferem"};
    } else {
      auto q = c.prepare("SELECT cash, bonus, price FROM store_packages WHERE id = ?1 AND active = 1");
      q.bind(1, r.package_id);
      if (!q.step()) return StoreRefusal{404, "Pacote não encontrado"};
      const std::int64_t pkg_cash = q.integer(0), pkg_bonus = q.integer(1), pkg_price = q.integer(2);
      // Two names that differ only in case count as the same coupon and are refused before any
      // lookup.
      if (r.coupons.size() > 2) return StoreRefusal{400, "No máximo 2 cupons por pedido"};
      if (r.coupons.size() == 2 && lower(r.coupons[0]) == lower(r.coupons[1]))
        return StoreRefusal{400, "Este cupom já foi aplicado"};
      // now is taken once, so both coupons are judged against the same instant.
      const std::string now = iso_time_now();
      for (const auto& name : r.coupons) {
        auto coupon = find_coupon(c, name);
        if (!coupon) return StoreRefusal{400, "Cupom não encontrado: " + name};
        // Checks come in a fixed order: the coupon's own rules against this package and time, then
        // its use by this user. The first failure refuses the order, naming the coupon.
        if (auto problem = coupon_problem(*coupon, now, r.package_id); !problem.empty())
          return StoreRefusal{400, problem + ": " + coupon->name};
        if (auto problem = coupon_use_problem(c, coupon->id, user_id); !problem.empty())
          return StoreRefusal{400, problem + ": " + coupon->name};
        applied.push_back(*coupon);
      }
      // The service's own totals decide the order. All three client cash figures must match them
      // exactly.
      OrderTotals t = price_cash_order(pkg_price, pkg_cash, pkg_bonus, applied);
      price = t.price;
      base = t.cash;
      bonus = t.bonus;
      total_cash = t.total_cash;
      if (r.final_cash_amount != total_cash || r.base_amount != base || r.bonus_amount != bonus)
        return StoreRefusal{400, "Os valores de cash do pedido não conferem"};
    }
    // Both kinds of order end here: the client's price must equal the computed one, with discounts
    // included.
    if (r.final_price != price) return StoreRefusal{400, "O valor do pedido não confere com o preço do pacote"};

    const std::string now = iso_time_now();
    auto insert = c.prepare(
        "INSERT INTO donation_orders (user_id, is_spin, package_id, gateway_id, base_amount, bonus_amount, "
        "final_cash_amount, spins_granted, final_price, coupon_id, second_coupon_id, buyer_first_name, "
        "buyer_last_name, buyer_cpf, created_at, completes_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) RETURNING id");
    insert.bind(1, user_id)
        .bind(2, std::int64_t{r.is_spin ? 1 : 0})
        .bind(3, r.package_id)
        .bind(4, r.payment_method)
        .bind(5, base)
        .bind(6, bonus)
        .bind(7, total_cash)
        .bind(8, spins)
        .bind(9, price);
    // The first applied coupon goes in coupon_id and the second in second_coupon_id; a missing one
    // is NULL. Spin orders always get NULL for both.
    if (applied.size() > 0)
      insert.bind(10, applied[0].id);
    else
      insert.bind_null(10);
    if (applied.size() > 1)
      insert.bind(11, applied[1].id);
    else
      insert.bind_null(11);
    // completes_at is now plus demo_payment_seconds_. It is written for every order but only acted
    // on for rows flagged demo.
    insert.bind(12, first).bind(13, last).bind(14, r.cpf).bind(15, now).bind(16,
                                                                             iso_time_in_seconds(demo_payment_seconds_));
    if (!insert.step()) throw DbError("the new order has no id");
    const std::int64_t id = insert.integer(0);
    insert.run();  // SQLite commits nothing while a statement is unfinished
    CreatedOrder created{id, {}};
    // The demo flag depends on the service's mode when the order is made. settle_due_orders only
    // completes rows with demo = 1.
    if (settings_.demo_mode)
      c.prepare("UPDATE donation_orders SET demo = 1 WHERE id = ?1").bind(1, id).run();
    // A Pix order stores its QR text with the reference "PEDIDO" plus the id and returns no
    // payment_url. A redirect gateway with a page gets it filled in; one without a page, only
    // usable in demo mode, gets this service's demo page.
    if (kind == "pix") {
      auto update = c.prepare("UPDATE donation_orders SET qr_code_text = ?1 WHERE id = ?2");
      update.bind(1, pix_payload(pix_key_, pix_receiver_, pix_city_, price, "PEDIDO" + std::to_string(id))).bind(2, id);
      update.run();
    } else if (!payment_url.empty()) {
      created.payment_url = fill_payment_url(payment_url, id, price);
    } else {
      created.payment_url = payment_base + "/pay/demo/" + std::to_string(id);
    }
    // The order, its demo flag and its QR text become visible together, or none of them.
    tx.commit();
    return created;
  });
}

void DonationStore::settle_due_orders(Connection& conn, std::int64_t user_id) {
  // Only orders made in demo mode complete by themselves, and only while the service is still in demo mode.
  if (!settings_.demo_mode) return;
  transact(conn, [&](Connection& c) {
    Transaction tx(c);
    // A demo order is due once its completes_at is not after now. These are ISO time strings
    // compared as text.
    auto due = c.prepare(
        "SELECT id FROM donation_orders WHERE user_id = ?1 AND status = 'pending' AND demo = 1 AND completes_at <= ?2");
    due.bind(1, user_id).bind(2, iso_time_now());
    std::vector<std::int64_t> ids;
    while (due.step()) ids.push_back(due.integer(0));
    // starting_spins_ is passed on as the wheel balance for a player who has none yet.
    for (auto id : ids) complete_pending_order(c, id, starting_spins_, "demo", "");
    tx.commit();
  });
}

namespace {

// A refunded order reads as cancelled to the launcher, whose order pages know no other final status (an
// unknown one shows as pending and is watched for ever); `refunded` tells the two apart.
constexpr const char* kOrderColumns =
    "o.id, CASE WHEN r.order_id IS NULL THEN o.status ELSE 'cancelled' END, o.is_spin, o.package_id, "
    "o.gateway_id, o.base_amount, o.bonus_amount, o.final_cash_amount, "
    "o.final_price, o.coupon_id, o.second_coupon_id, o.qr_code_text, o.created_at, o.spins_granted, "
    "p.name, p.description, p.icon, s.name, g.kind, g.payment_url, r.order_id IS NOT NULL";

// LEFT JOINs keep orders whose package or gateway row is gone. is_spin picks the package table
// that matches, so the other table's columns read NULL. A row in order_refunds marks the order as
// refunded.
constexpr const char* kOrderJoins =
    " FROM donation_orders o "
    "LEFT JOIN store_packages p ON o.is_spin = 0 AND p.id = o.package_id "
    "LEFT JOIN spin_packages s ON o.is_spin = 1 AND s.id = o.package_id "
    "LEFT JOIN payment_gateways g ON g.id = o.gateway_id "
    "LEFT JOIN order_refunds r ON r.order_id = o.id ";

// Column indexes follow kOrderColumns: 13 is spins granted, 14 to 16 the cash package, 17 the spin
// package name, 18 and 19 the gateway's kind and page, and 20 the refunded flag. A spin package's
// description is built from the spins granted, and its icon is fixed.
json order_json(Connection& conn, Statement& q, const std::string& payment_base) {
  const bool is_spin = q.integer(2) != 0;
  json package = is_spin ? json{{"name", q.text(17)},
                                {"description", std::to_string(q.integer(13)) + " giros da roleta"},
                                {"icon", "/img/chest/standard.png"}}
                         : json{{"name", q.text(14)}, {"description", q.text(15)}, {"icon", q.text(16)}};
  json o = {{"id", q.integer(0)},
            {"status", q.text(1)},
            {"isSpin", is_spin},
            {"packageId", q.integer(3)},
            {"paymentMethod", q.text(4)},
            {"package", package},
            {"baseAmount", q.integer(5)},
            {"bonusAmount", q.integer(6)},
            {"finalCashAmount", q.integer(7)},
            {"finalPrice", q.integer(8)},
            {"finalPriceFormatted", reais_text(q.integer(8))},
            {"createdAt", q.text(12)}};
  // "refunded" appears only when true, while "status" already reads cancelled.
  if (q.integer(20) != 0) o["refunded"] = true;
  // Each coupon column costs one more query. A NULL or deleted coupon gives JSON null.
  auto coupon_of = [&](int column) -> json {
    if (q.is_null(column)) return nullptr;
    auto c = coupon_by_id(conn, q.integer(column));
    if (!c) return nullptr;
    return {{"name", c->name}, {"type", c->type}, {"bonus", c->bonus}, {"discount", c->discount}};
  };
  // A spin order buys spins, not cash: its figures are the spins it grants (bonus included).
  if (is_spin) o["spins"] = q.integer(13);
  o["coupon"] = coupon_of(9);
  o["secondCoupon"] = coupon_of(10);
  // A stored QR text means a Pix order. Otherwise only redirect gateways get a paymentUrl, rebuilt
  // the same way create_order built it; other kinds get neither field.
  if (!q.is_null(11)) {
    // The QR view shows `qrCodeText`; `qrCode` marks that the order is paid by QR code.
    o["qrCode"] = q.text(11);
    o["qrCodeText"] = q.text(11);
  } else if (q.text(18) == "redirect") {
    o["paymentUrl"] = q.text(19).empty() ? payment_base + "/pay/demo/" + std::to_string(q.integer(0))
                                         : fill_payment_url(q.text(19), q.integer(0), q.integer(8));
  }
  return o;
}

}  // namespace

std::optional<json> DonationStore::order(std::int64_t user_id, std::int64_t order_id, const std::string& payment_base) {
  auto c = db_.lease();
  // Settling first lets an order whose demo time has passed already read as completed. Matching
  // user_id as well makes another account's order id give nullopt.
  settle_due_orders(*c, user_id);
  auto q = c->prepare(std::string("SELECT ") + kOrderColumns + kOrderJoins + "WHERE o.id = ?1 AND o.user_id = ?2");
  q.bind(1, order_id).bind(2, user_id);
  if (!q.step()) return std::nullopt;
  return order_json(*c, q, payment_base);
}

json DonationStore::orders(std::int64_t user_id, std::int64_t page, std::int64_t limit) {
  auto c = db_.lease();
  settle_due_orders(*c, user_id);
  std::int64_t total = 0;
  {
    auto count = c->prepare("SELECT COUNT(*) FROM donation_orders WHERE user_id = ?1");
    count.bind(1, user_id);
    if (count.step()) total = count.integer(0);
  }
  // This is ceiling division, with at least one page, and limit must be above 0. E.g. 21 orders at
  // limit 10 give 3 pages; 0 orders give 1.
  const std::int64_t total_pages = std::max<std::int64_t>(1, (total + limit - 1) / limit);
  // Out-of-range pages are pulled in, e.g. page 9 of 3 becomes 3 and page 0 becomes 1. The offset
  // is then (page - 1) * limit.
  page = std::clamp<std::int64_t>(page, 1, total_pages);
  auto q = c->prepare(std::string("SELECT ") + kOrderColumns + kOrderJoins +
                       "WHERE o.user_id = ?1 ORDER BY o.id DESC LIMIT ?2 OFFSET ?3");
  q.bind(1, user_id).bind(2, limit).bind(3, (page - 1) * limit);
  json list = json::array();
  while (q.step()) list.push_back(order_json(*c, q, ""));
  return {{"data", list},
          {"pagination", {{"totalPages", total_pages}, {"currentPage", page}, {"total", total}, {"limit", limit}}}};
}

}  // namespace game_service
