#pragma once
// Cash and spin packages, payment gateways, coupons and donation orders. The service prices every order
// itself and refuses one whose client-side figures disagree. In demo mode, orders complete by themselves
// `demo_payment_seconds` after they were created, on the first look after that; otherwise they stay pending
// until paid (order_payments.h).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings.h"
#include "storage/database.h"

namespace game_service {

// A refusal: HTTP status and the player's text.
struct StoreRefusal {
  int status = 400;
  std::string text;
};

struct OrderRequest {
  std::int64_t package_id = 0;
  bool is_spin = false;
  std::string payment_method;
  std::vector<std::string> coupons;
  std::string cpf;
  std::int64_t final_price = 0;
  std::int64_t final_cash_amount = 0;
  std::int64_t base_amount = 0;
  std::int64_t bonus_amount = 0;
  std::string first_name;
  std::string last_name;
};

struct CreatedOrder {
  std::int64_t id = 0;
  std::string payment_url;
};

class DonationStore {
 public:
  // `settings` outlives the store: demo mode and its delay, the Pix receiver, and the wheel balance a
  // player gets when a spin order credits a player who has none yet.
  DonationStore(Database& db, const Settings& settings);

  nlohmann::json packages();
  nlohmann::json spin_packages();
  nlohmann::json gateways();

  // The coupon as the checkout reads it; the checkout itself tells the player about its window and
  // status, so an expired or inactive coupon is still answered here. A coupon for another package than
  // `package_id` is refused as the order would refuse it.
  std::variant<nlohmann::json, StoreRefusal> coupon(const std::string& name, std::optional<std::int64_t> package_id);

  // `payment_base` is this service's own address, for the redirect gateway's payment page.
  std::variant<CreatedOrder, StoreRefusal> create_order(std::int64_t user_id, const OrderRequest& request,
                                                        const std::string& payment_base);

  // One order of the user (never another account's).
  std::optional<nlohmann::json> order(std::int64_t user_id, std::int64_t order_id, const std::string& payment_base);
  // A page of the user's orders, newest first, with {totalPages, currentPage, total, limit}.
  nlohmann::json orders(std::int64_t user_id, std::int64_t page, std::int64_t limit);

 private:
  // Completes the user's demo orders whose payment time has come, crediting cash or spins (demo mode).
  void settle_due_orders(Connection& conn, std::int64_t user_id);
  // Whether a gateway of this kind and payment page can take payments with these settings.
  bool usable(const std::string& kind, const std::string& payment_url) const;

  Database& db_;
  const Settings& settings_;
  int demo_payment_seconds_;
  int starting_spins_;
  std::string pix_key_, pix_receiver_, pix_city_;
};

}  // namespace game_service
