// game-service orders: list, confirm, cancel. Confirming is how a small server reconciles Pix transfers
// by hand: the operator sees the transfer on the bank statement and confirms the order it pays.
#include <algorithm>
#include <iomanip>

#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "payments/order_payments.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service orders list [--status S] [--player NAME] [--limit N]
       game-service orders show ID
       game-service orders confirm ID [--reference TEXT]
       game-service orders cancel ID

  list     the newest orders first (50 unless --limit); --status pending, completed, failed or cancelled
  show     one order with its payment details
  confirm  marks a pending order paid and credits its cash or spins, once: a second confirm, or a payment
           notification for the same order, credits nothing more. --reference keeps a note (the bank
           transfer's id, say) with the order
  cancel   cancels a pending order; a paid order cannot be cancelled here (it was credited already)

Without --demo-mode orders stay pending until confirmed here or notified by the payment processor
(POST /payments/notification). Changes take effect in a running service at once.
)";

constexpr const char* kStatuses[] = {"pending", "completed", "failed", "cancelled"};

std::string credit_text(const OrderSummary& o) {
  return o.is_spin ? std::to_string(o.spins) + " spins" : std::to_string(o.final_cash) + " cash";
}

int list(OrderPayments& payments, Args& args, CommandIo& io) {
  OrderFilter filter;
  filter.status = take_option(args, "--status").value_or("");
  filter.player = take_option(args, "--player").value_or("");
  if (auto limit = take_option(args, "--limit")) {
    auto n = parse_positive(*limit);
    if (!n) return usage_error(io, "orders list", "--limit takes a positive number");
    filter.limit = *n;
  }
  if (!filter.status.empty() &&
      std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return filter.status == s; }))
    return usage_error(io, "orders list", "--status takes pending, completed, failed or cancelled");
  if (!no_leftovers(io, "orders list", args)) return 2;
  auto rows = payments.list(filter);
  io.out << std::left << std::setw(8) << "ID" << std::setw(26) << "CREATED" << std::setw(16) << "PLAYER"
         << std::setw(11) << "STATUS" << std::setw(13) << "GATEWAY" << std::setw(13) << "PRICE" << std::setw(14)
         << "CREDIT"
         << "PAID BY\n";
  for (const auto& o : rows)
    io.out << std::left << std::setw(8) << o.id << std::setw(26) << o.created_at << std::setw(16) << o.player
           << std::setw(11) << o.status << std::setw(13) << o.gateway << std::setw(13) << reais(o.final_price)
           << std::setw(14) << credit_text(o) << o.paid_by << (o.demo ? " (demo)" : "") << "\n";
  io.out << rows.size() << " order(s)\n";
  return 0;
}

void show(const OrderSummary& o, CommandIo& io) {
  io.out << "order      " << o.id << (o.demo ? " (demo)" : "") << "\n"
         << "player     " << o.player << "\n"
         << "status     " << o.status << "\n"
         << "gateway    " << o.gateway << "\n"
         << "price      " << reais(o.final_price) << " (" << o.final_price << " centavos)\n"
         << "credit     " << credit_text(o) << "\n"
         << "created    " << o.created_at << "\n";
  if (!o.completed_at.empty()) io.out << "completed  " << o.completed_at << "\n";
  if (!o.paid_by.empty()) io.out << "paid by    " << o.paid_by << "\n";
  if (!o.reference.empty()) io.out << "reference  " << o.reference << "\n";
}

}  // namespace

int orders_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  if (action.empty()) return usage_error(io, "orders", "give an action: list, show, confirm or cancel");
  if (action != "list" && action != "show" && action != "confirm" && action != "cancel")
    return usage_error(io, "orders", "unknown action " + action);
  auto db = open_service_database(settings, io.err);
  OrderPayments payments(*db, settings.starting_spins());
  if (action == "list") return list(payments, args, io);

  const std::string reference = take_option(args, "--reference").value_or("");
  auto id = parse_positive(take_word(args));
  if (!id) return usage_error(io, "orders " + action, "give the order's id (a number)");
  if (!no_leftovers(io, "orders " + action, args)) return 2;
  auto order = payments.find(*id);
  if (!order) {
    io.err << "game-service orders " << action << ": no order " << *id << "\n";
    return 1;
  }
  if (action == "show") {
    show(*order, io);
    return 0;
  }
  OrderChange change = action == "confirm" ? payments.confirm(*id, reference) : payments.cancel(*id);
  switch (change) {
    case OrderChange::Done:
      if (action == "confirm")
        io.out << "game-service: order " << *id << " confirmed; " << order->player << " was credited "
               << credit_text(*order) << "\n";
      else
        io.out << "game-service: order " << *id << " cancelled\n";
      return 0;
    case OrderChange::AlreadyDone:
      io.out << "game-service: order " << *id << " was " << (action == "confirm" ? "paid" : "cancelled")
             << " already; nothing changed\n";
      return 0;
    default:
      io.err << "game-service orders " << action << ": order " << *id << " is " << order->status
             << "; nothing changed\n";
      return 1;
  }
}

}  // namespace game_service
