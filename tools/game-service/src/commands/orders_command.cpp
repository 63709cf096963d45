// game-service orders: list, confirm, cancel. Confirming is how a small server reconciles Pix transfers
// by hand: the operator sees the transfer on the bank statement and confirms the order it pays.
#include <algorithm>

#include "commands/command_support.h"
#include "storage/data_folder.h"
#include "payments/order_payments.h"
#include "stores/support_desk.h"

namespace game_service {
namespace {

constexpr const char* kHelp = R"(usage: game-service orders list [--status S] [--player NAME] [--limit N]
       game-service orders show ID
       game-service orders confirm ID [--reference TEXT] [--reason TEXT] [--by OPERATOR]
       game-service orders cancel ID [--reason TEXT] [--by OPERATOR]
       game-service orders refund ID --reason TEXT [--allow-negative] [--by OPERATOR]

  list     the newest orders first (50 unless --limit); --status pending, completed, failed, cancelled or refunded
  show     one order with its payment details
  confirm  marks a pending order paid and credits its cash or spins, once: a second confirm, or a payment
           notification for the same order, credits nothing more. --reference keeps a note (the bank
           transfer's id, say) with the order
  cancel   cancels a pending order; a paid order cannot be cancelled here (it was credited already)
  refund   marks a completed order refunded and takes its cash or spins back from the player's balance;
           refused when the player has spent them, unless --allow-negative, which leaves the balance
           below zero (a debt that later credits pay first). The money itself goes back to the buyer
           through the payment processor or the bank, outside the service. Needs --reason

confirm, cancel and refund are written to the audit record (game-service audit) with the operator's
name (--by NAME, else GAME_SERVICE_OPERATOR, SUDO_USER or the login) and --reason.

Without --demo-mode orders stay pending until confirmed here or notified by the payment processor
(POST /payments/notification). Changes take effect in a running service at once.
)";

// The only values accepted for --status.
constexpr const char* kStatuses[] = {"pending", "completed", "failed", "cancelled", "refunded"};

// An order credits either spins or cash, chosen by is_spin.
std::string credit_text(const OrderSummary& o) {
  return o.is_spin ? std::to_string(o.spins) + " spins" : std::to_string(o.final_cash) + " cash";
}

int list(OrderPayments& payments, Args& args, CommandIo& io) {
  OrderFilter filter;
  filter.status = take_option(args, "--status").value_or("");
  filter.player = take_option(args, "--player").value_or("");
  // Without --limit the limit stays as OrderFilter sets it. A zero, negative or non-numeric value
  // is a usage error.
  if (auto limit = take_option(args, "--limit")) {
    auto n = parse_positive(*limit);
    if (!n) return usage_error(io, "orders list", "--limit takes a positive number");
    filter.limit = *n;
  }
  // The status is checked only after every option has been taken, so a bad value is reported even
  // when other arguments are wrong too.
  if (!filter.status.empty() &&
      std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return filter.status == s; }))
    return usage_error(io, "orders list", "--status takes pending, completed, failed, cancelled or refunded");
  if (!no_leftovers(io, "orders list", args)) return 2;
  auto rows = payments.list(filter);
  TextTable table({"ID", "CREATED", "PLAYER", "STATUS", "GATEWAY", "PRICE", "CREDIT", "PAID BY"});
  for (const auto& o : rows)
    table.add({std::to_string(o.id), o.created_at, o.player, o.status, o.gateway, reais(o.final_price), credit_text(o),
               o.paid_by + (o.demo ? " (demo)" : "")});
  table.print(io.out);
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
  // Optional details print only when present; a pending order, for example, has no completion
  // time.
  if (!o.completed_at.empty()) io.out << "completed  " << o.completed_at << "\n";
  if (!o.paid_by.empty()) io.out << "paid by    " << o.paid_by << "\n";
  if (!o.reference.empty()) io.out << "reference  " << o.reference << "\n";
}

// The reason is required here (take_actor with true). Options are taken before the id word, so
// their values are not read as the id.
int refund(Database& db, Args& args, CommandIo& io) {
  const bool allow_negative = take_flag(args, "--allow-negative");
  auto by = take_actor(io, "orders refund", args, true);
  if (!by) return 2;
  auto id = parse_positive(take_word(args));
  if (!id) return usage_error(io, "orders refund", "give the order's id (a number)");
  if (!no_leftovers(io, "orders refund", args)) return 2;
  const Refund r = refund_order(db, *id, *by, allow_negative);
  const std::string unit = r.is_spin ? " spins" : " cash";
  // AlreadyRefunded returns 0, so repeating a refund is harmless. Spent shows the balance left
  // against the credited amount so the operator can decide about --allow-negative.
  switch (r.outcome) {
    case RefundOutcome::Done:
      io.out << "game-service: order " << *id << " refunded; " << r.amount << unit << " taken back from " << r.player
             << ", balance now " << r.balance << unit << "\n";
      return 0;
    case RefundOutcome::NotFound:
      io.err << "game-service orders refund: no order " << *id << "\n";
      return 1;
    case RefundOutcome::NotCompleted:
      io.err << "game-service orders refund: order " << *id << " was never paid, so nothing was credited; "
             << "cancel a pending order with orders cancel\n";
      return 1;
    case RefundOutcome::AlreadyRefunded:
      io.out << "game-service: order " << *id << " was refunded already; nothing changed\n";
      return 0;
    case RefundOutcome::Spent:
      io.err << "game-service orders refund: " << r.player << " has " << r.balance << unit << " left of the "
             << r.amount << unit << " order " << *id << " credited; nothing changed "
             << "(--allow-negative takes them back anyway, leaving the balance below zero)\n";
      return 1;
  }
  // Reached only by an outcome not handled above.
  return 1;
}

}  // namespace

int orders_command(const Settings& settings, Args args, CommandIo& io) {
  if (wants_help(args)) {
    io.out << kHelp;
    return 0;
  }
  const std::string action = take_action(args);
  // The action is checked before the database is opened, so a usage mistake never opens it.
  if (action.empty()) return usage_error(io, "orders", "give an action: list, show, confirm, cancel or refund");
  if (action != "list" && action != "show" && action != "confirm" && action != "cancel" && action != "refund")
    return usage_error(io, "orders", "unknown action " + action);
  auto db = open_service_database(settings, io.err);
  OrderPayments payments(*db, settings.starting_spins());
  // list and refund take their own options. show, confirm and cancel share the parsing below.
  if (action == "list") return list(payments, args, io);
  if (action == "refund") return refund(*db, args, io);

  // --reference and the actor are taken for all three actions, though only confirm uses the
  // reference and show uses neither. An unresolved actor name ends even show with status 2.
  const std::string reference = take_option(args, "--reference").value_or("");
  auto by = take_actor(io, "orders " + action, args, false);
  if (!by) return 2;
  auto id = parse_positive(take_word(args));
  if (!id) return usage_error(io, "orders " + action, "give the order's id (a number)");
  if (!no_leftovers(io, "orders " + action, args)) return 2;
  // Looked up before any change, so an unknown id gets its own message. The player, credit and
  // status printed below come from this earlier read.
  auto order = payments.find(*id);
  if (!order) {
    io.err << "game-service orders " << action << ": no order " << *id << "\n";
    return 1;
  }
  if (action == "show") {
    show(*order, io);
    return 0;
  }
  OrderChange change = action == "confirm" ? payments.confirm(*id, reference, *by) : payments.cancel(*id, *by);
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
    // Any other result is reported with the status read by find above, and exits 1.
    default:
      io.err << "game-service orders " << action << ": order " << *id << " is " << order->status
             << "; nothing changed\n";
      return 1;
  }
}

}  // namespace game_service
