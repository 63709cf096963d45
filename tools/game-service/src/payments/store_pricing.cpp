/*
 * Pure functions for the store: coupon pricing in integer centavos, coupon validity and CPF
 * checking. It also builds the Pix text from EMV fields, closed by a CRC-16 computed over
 * everything before it.
 */
#include "payments/store_pricing.h"

#include <algorithm>
#include <cstdio>

namespace game_service {

OrderTotals price_cash_order(std::int64_t price, std::int64_t cash, std::int64_t bonus,
                             const std::vector<CouponRule>& coupons) {
  OrderTotals t{price, cash, bonus, 0};
  for (const auto& c : coupons) {
    if (c.type == "bonus") {
      // The bonus is a share of the base cash, not of cash plus earlier bonuses. Example: cash
      // 5000 with bonus 1000 adds 500.
      t.bonus += cash * c.bonus / 10000;
    } else if (c.type == "discount" && c.discount != 0) {
      // Discounts compound on the price reached so far. Example: 10000 at 1000 becomes 9000, and a
      // second 1000 coupon makes it 8100.
      t.price -= t.price * c.discount / 10000;
    }
  }
  t.total_cash = t.cash + t.bonus;
  return t;
}

std::string coupon_problem(const CouponRule& coupon, const std::string& now_iso, std::int64_t package_id) {
  // Same order of checks as the checkout page, so the service and the page agree on the reason.
  if (!coupon.init_date.empty() && now_iso < coupon.init_date) return "Este cupom ainda não está válido";
  if (!coupon.end_date.empty() && now_iso > coupon.end_date) return "Este cupom já expirou";
  if (!coupon.active) return "Este cupom está inativo";
  if (coupon.package_id && *coupon.package_id != package_id) return "Este cupom não é válido para este pacote";
  return {};
}

bool is_valid_cpf(std::string_view digits) {
  if (digits.size() != 11) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits[0]; })) return false;
  auto check = [&](size_t count) {
    int sum = 0;
    // Weights run from count+1 down to 2, and a remainder of 10 becomes check digit 0. Example: a
    // sum of 295 gives 2950 % 11 = 2, so that check digit must be 2.
    for (size_t i = 0; i < count; ++i) sum += (digits[i] - '0') * static_cast<int>(count + 1 - i);
    int rest = sum * 10 % 11;
    return rest == 10 ? 0 : rest;
  };
  return check(9) == digits[9] - '0' && check(10) == digits[10] - '0';
}

std::string reais_text(std::int64_t centavos) {
  char buf[32];
  const char* sign = centavos < 0 ? "-" : "";
  std::int64_t v = centavos < 0 ? -centavos : centavos;
  // Example: -5 prints "-0.05". The sign is handled apart, so the remainder is never negative.
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, static_cast<long long>(v / 100),
                static_cast<long long>(v % 100));
  return buf;
}

std::uint16_t crc16_ccitt(std::string_view data) {
  std::uint16_t crc = 0xFFFF;
  for (unsigned char byte : data) {
    // Each byte enters the top eight bits. Eight shifts then apply the polynomial whenever the top
    // bit falls out.
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

namespace {

// One EMV field: id, two-digit length, value.
std::string field(const char* id, const std::string& value) {
  char len[8];
  std::snprintf(len, sizeof len, "%02zu", value.size());
  return std::string(id) + len + value;
}

}  // namespace

std::string pix_payload(const std::string& key, const std::string& merchant, const std::string& city,
                        std::int64_t centavos, const std::string& txid) {
  std::string text = field("00", "01");
  text += field("26", field("00", "br.gov.bcb.pix") + field("01", key));
  text += field("52", "0000");
  text += field("53", "986");
  text += field("54", reais_text(centavos));
  text += field("58", "BR");
  // The merchant is cut to 25 characters, the city to 15 and the txid to 25.
  text += field("59", merchant.substr(0, 25));
  text += field("60", city.substr(0, 15));
  text += field("62", field("05", txid.substr(0, 25)));
  // The checksum field's id and length are appended before computing the CRC because the checksum
  // covers them. %04X then gives the four uppercase hex digits that length announces.
  text += "6304";
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", crc16_ccitt(text));
  return text + crc;
}

}  // namespace game_service
