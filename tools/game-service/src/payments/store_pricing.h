#pragma once
// The store's arithmetic and checks, kept apart from the database so they can be tested alone. Money is
// integer centavos; coupon rates are hundredths of a percent (1000 = 10 %); every share rounds down.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game_service {

struct CouponRule {
  std::int64_t id = 0;
  std::string name;
  std::string type;  // "bonus" or "discount"
  std::int64_t bonus = 0;
  std::int64_t discount = 0;
  bool active = true;
  std::string init_date;  // ISO 8601 UTC with milliseconds; empty: no bound
  std::string end_date;
  std::optional<std::int64_t> package_id;  // a coupon for one package only
};

struct OrderTotals {
  std::int64_t price = 0;
  std::int64_t cash = 0;
  std::int64_t bonus = 0;
  std::int64_t total_cash = 0;
};

// Coupons apply in the order given: a bonus coupon adds a share of the base cash, a discount coupon takes
// a share of the price reached so far.
OrderTotals price_cash_order(std::int64_t price, std::int64_t cash, std::int64_t bonus,
                             const std::vector<CouponRule>& coupons);

// Why the coupon cannot be used at `now_iso` on `package_id`, in the player's words; empty when it can.
std::string coupon_problem(const CouponRule& coupon, const std::string& now_iso, std::int64_t package_id);

// The standard CPF test: 11 digits, not all equal, both check digits right.
bool is_valid_cpf(std::string_view digits);

// "19.99" for 1999.
std::string reais_text(std::int64_t centavos);

// A Pix "copia e cola" text (EMV QR, BR Code) for a static charge of `centavos` with `txid`.
std::string pix_payload(const std::string& key, const std::string& merchant, const std::string& city,
                        std::int64_t centavos, const std::string& txid);

// CRC-16/CCITT-FALSE, the checksum that ends a Pix text.
std::uint16_t crc16_ccitt(std::string_view data);

}  // namespace game_service
