/*
 * Turns the operator's catalogue JSON into database rows and back. import_catalogue first runs
 * read_catalogue, which uses one Fields reader per object to check every member and gather every
 * problem with its path, rather than stopping at the first one. Only a document with no errors
 * reaches the database. Inside one transaction, check_references resolves ids that cross sections
 * against the file or the stored tables, and write_catalogue upserts each section present and
 * switches off the rows it does not list. export_catalogue reads the same six tables back under
 * the member names read_catalogue expects.
 */
#include "stores/catalogue.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "storage/database.h"

namespace game_service {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The only top-level members read_catalogue accepts; any other member of the document is reported
// as an unknown section.
constexpr const char* kSections[] = {"packages", "spinPackages", "gateways", "coupons", "wheelRarities", "wheelPrizes"};

// Reads the members of one object of the file, noting every problem with its place.
class Fields {
 public:
  // Keeps references to the object and to the shared error list, so a Fields must not outlive
  // either; `where` is the path prefix, such as packages[3], put before every message.
  Fields(const json& object, std::string where, std::vector<std::string>& errors)
      : object_(object), where_(std::move(where)), errors_(errors) {}

  // `fallback`: the value of a member that may be left out.
  std::int64_t integer(const char* key, std::int64_t least, std::int64_t most,
                       std::optional<std::int64_t> fallback = std::nullopt) {
    // Every key asked for is recorded, even when absent, so no_others will not report it.
    seen_.insert(key);
    auto it = object_.find(key);
    // A missing member with a fallback is taken without a range check; the bonus members rely on
    // this with a fallback of 0.
    if (it == object_.end() && fallback) return *fallback;
    if (it == object_.end() || !it->is_number_integer()) {
      fail(key, "an integer is required");
      // The error is recorded and `least` returned only so the caller can still build its struct;
      // import_catalogue discards the result because any error stops it.
      return least;
    }
    auto v = it->get<std::int64_t>();
    // Out-of-range values are reported but still returned: price 0 with least 1 gives
    // "packages[0].price: must be between 1 and 1000000000".
    if (v < least || v > most) fail(key, "must be between " + std::to_string(least) + " and " + std::to_string(most));
    return v;
  }

  std::string text(const char* key, size_t most, bool required, const std::string& fallback = "") {
    seen_.insert(key);
    auto it = object_.find(key);
    // An absent optional text yields the fallback (empty by default) with no error.
    if (it == object_.end()) {
      if (required) fail(key, "is required");
      return fallback;
    }
    if (!it->is_string()) {
      fail(key, "must be a text");
      return fallback;
    }
    auto v = it->get<std::string>();
    // Empty is an error only for required members; the length limit compares std::string::size, a
    // byte count of the UTF-8 text, so an accented name uses more than one unit per such
    // character.
    if (required && v.empty()) fail(key, "must not be empty");
    if (v.size() > most) fail(key, "longer than " + std::to_string(most) + " characters");
    return v;
  }

  // Missing or null: none.
  std::optional<std::int64_t> optional_integer(const char* key, std::int64_t least, std::int64_t most) {
    auto it = object_.find(key);
    // An explicit null counts as absent, so the null packageId, maxUses or maxUsesPerPlayer an
    // export writes reads back as none; the key is marked seen here because integer is not called.
    if (it == object_.end() || it->is_null()) {
      seen_.insert(key);
      return std::nullopt;
    }
    // A present value goes through integer without a fallback, so a string or fraction is reported
    // as not an integer.
    return integer(key, least, most);
  }

  bool flag(const char* key, bool fallback) {
    seen_.insert(key);
    auto it = object_.find(key);
    // A missing flag takes the fallback; every section passes true for active.
    if (it == object_.end()) return fallback;
    if (!it->is_boolean()) {
      fail(key, "must be true or false");
      return fallback;
    }
    return it->get<bool>();
  }

  // A text out of a closed list.
  std::string choice(const char* key, std::initializer_list<const char*> allowed) {
    // Required, up to 64 characters; a missing or empty value already has an error from text, so
    // the list check is skipped to avoid a second message for it.
    std::string v = text(key, 64, true);
    if (!v.empty() && std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; })) {
      std::string list;
      // For {"pix", "redirect"} this builds "pix, redirect".
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      fail(key, "must be one of " + list);
    }
    return v;
  }

  // Messages take the form where.key: problem, for example "gateways[1].kind: must be one of pix,
  // redirect".
  void fail(const std::string& key, const std::string& problem) { errors_.push_back(where_ + "." + key + ": " + problem); }

  // Members the reader never asked for are mistakes (a misspelt "prize" would otherwise be dropped).
  void no_others() {
    // Must run after the last read for the object, since seen_ holds only the keys asked for so
    // far.
    for (auto it = object_.begin(); it != object_.end(); ++it)
      if (!seen_.count(it.key())) errors_.push_back(where_ + ": unknown member \"" + it.key() + "\"");
  }

 private:
  const json& object_;
  std::string where_;
  std::vector<std::string>& errors_;
  std::set<std::string> seen_;
};

bool is_iso_time(const std::string& s) {
  // 2026-01-31T23:59:59.999Z: the one form the service writes and compares as text.
  static const char kShape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
  // sizeof counts the terminating NUL, so exactly 24 characters are required, the same limit text
  // applies to initDate and endDate.
  if (s.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // A 'd' position needs a digit, any other needs that exact character; only the shape is
    // checked, not whether the date exists. The fixed width is what lets endDate and initDate be
    // ordered by plain text comparison.
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kShape[i]) return false;
  }
  return true;
}

std::string lower(std::string s) {
  // The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

constexpr std::int64_t kMaxAmount = 1'000'000'000;  // centavos or cash: far beyond any real package

// Section structs are filled by braced initializers whose Fields calls follow member order; such
// lists evaluate left to right, so errors come out in member order.
struct Package {
  std::int64_t id, cash, bonus, price;
  std::string name, description, icon;
  bool active;
};
struct SpinPackage {
  std::int64_t id, spins, bonus, price;
  std::string name;
  bool active;
};
struct Gateway {
  std::string id, name, icon, kind, payment_url;
  std::int64_t sort;
  bool active;
};
struct Coupon {
  std::int64_t id, bonus, discount;
  std::string name, type, init_date, end_date;
  std::optional<std::int64_t> package_id;
  bool active;
  // How many orders may name the coupon, in all and per player; none is no limit.
  std::optional<std::int64_t> max_uses, max_uses_per_player;
};
struct Rarity {
  std::string rarity, color;
  std::int64_t weight;
};
struct Prize {
  std::int64_t id, value;
  std::string name, rarity, type, image;
  bool active;
};

// A section is set only when the document has it; nullopt means check_references falls back to
// stored rows and write_catalogue leaves that table alone.
struct Catalogue {
  std::optional<std::vector<Package>> packages;
  std::optional<std::vector<SpinPackage>> spin_packages;
  std::optional<std::vector<Gateway>> gateways;
  std::optional<std::vector<Coupon>> coupons;
  std::optional<std::vector<Rarity>> rarities;
  std::optional<std::vector<Prize>> prizes;
};

// Calls `read(item, where)` for each object of the section's array.
template <typename Read>
void each_item(const json& doc, const char* section, std::vector<std::string>& errors, Read read) {
  // Callers check doc.contains(section) first, as operator[] on a const json requires the key to
  // exist.
  const json& list = doc[section];
  if (!list.is_array()) {
    errors.push_back(std::string(section) + ": must be a list");
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = std::string(section) + "[" + std::to_string(i) + "]";
    if (!list[i].is_object()) {
      errors.push_back(where + ": must be an object");
      // Skipping the bad item lets the rest of the section still be checked.
      continue;
    }
    read(list[i], where);
  }
}

// Notes a key seen twice in a section.
template <typename Key>
void unique(std::set<Key>& seen, const Key& key, const std::string& where, const char* what,
            std::vector<std::string>& errors) {
  // insert().second is false for a key already there, so the second and later occurrences are
  // reported, not the first.
  if (!seen.insert(key).second) errors.push_back(where + ": " + what + " appears twice in the file");
}

Catalogue read_catalogue(const json& doc, std::vector<std::string>& errors) {
  Catalogue c;
  // A non-object yields an empty Catalogue and this one error.
  if (!doc.is_object()) {
    errors.push_back("the catalogue must be a JSON object with the sections packages, spinPackages, gateways, "
                     "coupons, wheelRarities, wheelPrizes");
    return c;
  }
  // Unknown sections are reported but reading goes on, so one pass lists every problem.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (std::none_of(std::begin(kSections), std::end(kSections), [&](const char* s) { return it.key() == s; }))
      errors.push_back("unknown section \"" + it.key() + "\"");
  }
  if (doc.contains("packages")) {
    // The section becomes present even for an empty array, and an empty packages list then
    // switches off every stored package.
    c.packages.emplace();
    std::set<std::int64_t> ids;
    each_item(doc, "packages", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      Package p{f.integer("id", 1, kMaxAmount), f.integer("cash", 0, kMaxAmount), f.integer("bonus", 0, kMaxAmount, 0),
                f.integer("price", 1, kMaxAmount), f.text("name", 100, true), f.text("description", 500, false),
                f.text("icon", 500, false), f.flag("active", true)};
      f.no_others();
      // Duplicates are checked even when field errors occurred, so one run reports both.
      unique(ids, p.id, where, "this id", errors);
      c.packages->push_back(std::move(p));
    });
  }
  if (doc.contains("spinPackages")) {
    c.spin_packages.emplace();
    std::set<std::int64_t> ids;
    each_item(doc, "spinPackages", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      SpinPackage p{f.integer("id", 1, kMaxAmount), f.integer("spins", 1, 100000), f.integer("bonus", 0, 100000, 0),
                    f.integer("price", 1, kMaxAmount), f.text("name", 100, true), f.flag("active", true)};
      f.no_others();
      unique(ids, p.id, where, "this id", errors);
      c.spin_packages->push_back(std::move(p));
    });
  }
  if (doc.contains("gateways")) {
    c.gateways.emplace();
    std::set<std::string> ids;
    each_item(doc, "gateways", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      Gateway g{f.text("id", 64, true),
                f.text("name", 100, true),
                f.text("icon", 500, false),
                f.choice("kind", {"pix", "redirect"}),
                f.text("paymentUrl", 1000, false),
                f.integer("sort", -1000, 1000, 0),
                f.flag("active", true)};
      f.no_others();
      // rfind(prefix, 0) == 0 is a starts-with test; an empty paymentUrl passes both checks.
      if (!g.payment_url.empty() && g.payment_url.rfind("https://", 0) != 0 && g.payment_url.rfind("http://", 0) != 0)
        f.fail("paymentUrl", "must start with https:// (or http://)");
      if (g.kind == "pix" && !g.payment_url.empty()) f.fail("paymentUrl", "a pix gateway has no payment page");
      unique(ids, g.id, where, "this id", errors);
      c.gateways->push_back(std::move(g));
    });
  }
  if (doc.contains("coupons")) {
    c.coupons.emplace();
    std::set<std::int64_t> ids;
    std::set<std::string> names;
    each_item(doc, "coupons", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      Coupon k{f.integer("id", 1, kMaxAmount),
               f.integer("bonus", 0, 100000, 0),
               f.integer("discount", 0, 10000, 0),
               f.text("name", 64, true),
               f.choice("type", {"bonus", "discount"}),
               f.text("initDate", 24, false),
               f.text("endDate", 24, false),
               f.optional_integer("packageId", 1, kMaxAmount),
               f.flag("active", true),
               f.optional_integer("maxUses", 0, kMaxAmount),
               f.optional_integer("maxUsesPerPlayer", 0, kMaxAmount)};
      f.no_others();
      // Both dates share the same check; the key is a const char* so fail names the member.
      for (const auto& [key, value] : {std::pair{"initDate", k.init_date}, std::pair{"endDate", k.end_date}})
        if (!value.empty() && !is_iso_time(value)) f.fail(key, "must be empty or like 2026-01-31T23:59:59.999Z (UTC)");
      // Fixed-width ISO texts compare as times, for example "2026-02-01..." sorts after
      // "2026-01-31...".
      if (!k.init_date.empty() && !k.end_date.empty() && k.end_date < k.init_date)
        f.fail("endDate", "comes before initDate");
      // A coupon must carry a non-zero rate of its own type; the other rate may stay 0.
      if (k.type == "bonus" && k.bonus == 0) f.fail("bonus", "a bonus coupon needs a bonus rate");
      if (k.type == "discount" && k.discount == 0) f.fail("discount", "a discount coupon needs a discount rate");
      unique(ids, k.id, where, "this id", errors);
      // Names are compared lowercased, so "Natal" and "NATAL" count as the same name.
      unique(names, lower(k.name), where, "this name", errors);
      c.coupons->push_back(std::move(k));
    });
  }
  if (doc.contains("wheelRarities")) {
    c.rarities.emplace();
    std::set<std::string> ids;
    each_item(doc, "wheelRarities", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      Rarity r{f.text("rarity", 64, true), f.text("color", 32, true), f.integer("weight", 1, 1'000'000)};
      f.no_others();
      unique(ids, r.rarity, where, "this rarity", errors);
      c.rarities->push_back(std::move(r));
    });
  }
  if (doc.contains("wheelPrizes")) {
    c.prizes.emplace();
    std::set<std::int64_t> ids;
    each_item(doc, "wheelPrizes", errors, [&](const json& o, const std::string& where) {
      Fields f(o, where, errors);
      Prize p{f.integer("id", 1, kMaxAmount), f.integer("value", 0, kMaxAmount, 0), f.text("name", 100, true),
              f.text("rarity", 64, true),     f.choice("type", {"CASH", "ITEM"}),  f.text("image", 500, false),
              f.flag("active", true)};
      f.no_others();
      // ITEM prizes may keep value 0; only CASH needs an amount.
      if (p.type == "CASH" && p.value == 0) f.fail("value", "a CASH prize needs a value");
      unique(ids, p.id, where, "this id", errors);
      c.prizes->push_back(std::move(p));
    });
  }
  return c;
}

// Collects column 0 of every row into a set; used for keys outside the file.
std::set<std::string> text_keys(Connection& conn, const char* sql) {
  std::set<std::string> out;
  auto q = conn.prepare(sql);
  while (q.step()) out.insert(q.text(0));
  return out;
}

std::set<std::int64_t> integer_keys(Connection& conn, const char* sql) {
  std::set<std::int64_t> out;
  auto q = conn.prepare(sql);
  while (q.step()) out.insert(q.integer(0));
  return out;
}

// References between sections, against the file where it has the section and the database where not.
void check_references(Connection& conn, const Catalogue& c, std::vector<std::string>& errors) {
  // Package ids come from the file when it has the section, since unlisted stored packages are
  // about to be switched off, otherwise from the table.
  std::set<std::int64_t> packages;
  if (c.packages) {
    for (const auto& p : *c.packages) packages.insert(p.id);
  } else {
    packages = integer_keys(conn, "SELECT id FROM store_packages");
  }
  if (c.coupons) {
    for (size_t i = 0; i < c.coupons->size(); ++i) {
      const auto& k = (*c.coupons)[i];
      if (k.package_id && !packages.count(*k.package_id))
        errors.push_back("coupons[" + std::to_string(i) + "].packageId: no package has the id " +
                         std::to_string(*k.package_id));
    }
  } else if (c.packages) {
    auto q = conn.prepare("SELECT name, package_id FROM coupons WHERE package_id IS NOT NULL");
    while (q.step())
      if (!packages.count(q.integer(1)))
        errors.push_back("packages: the coupon " + q.text(0) + " is for package " + std::to_string(q.integer(1)) +
                         ", which the file leaves out");
  }
  // Stored rarities plus the file's, because import never switches off or deletes a rarity.
  std::set<std::string> rarities = text_keys(conn, "SELECT rarity FROM wheel_rarities");
  if (c.rarities)
    for (const auto& r : *c.rarities) rarities.insert(r.rarity);
  if (c.prizes) {
    for (size_t i = 0; i < c.prizes->size(); ++i)
      if (!rarities.count((*c.prizes)[i].rarity))
        errors.push_back("wheelPrizes[" + std::to_string(i) + "].rarity: no rarity is called " +
                         (*c.prizes)[i].rarity);
  }
}

// Switches off the rows of `table` whose key is not in `keys` (a JSON array of numbers or texts).
void switch_off_others(Connection& conn, const char* table, const char* key, const char* off_sql, const json& keys) {
  // For ids [1, 3] this builds UPDATE store_packages SET active = 0 WHERE id NOT IN (?, ?).
  std::string sql = std::string("UPDATE ") + table + " SET " + off_sql;
  // With no keys there is no WHERE clause, so every row of the table is switched off.
  if (!keys.empty()) {
    sql += std::string(" WHERE ") + key + " NOT IN (";
    for (size_t i = 0; i < keys.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
  }
  auto q = conn.prepare(sql);
  for (size_t i = 0; i < keys.size(); ++i) {
    // SQL parameters are numbered from 1.
    const int index = static_cast<int>(i) + 1;
    // Gateway ids are texts; the other sections pass integer ids.
    if (keys[i].is_string())
      q.bind(index, keys[i].get<std::string>());
    else
      q.bind(index, keys[i].get<std::int64_t>());
  }
  q.run();
}

void write_catalogue(Connection& conn, const Catalogue& c) {
  // Stores booleans as 0 or 1 in the active columns.
  auto active = [](bool on) { return std::int64_t{on ? 1 : 0}; };
  // Rarities are written before prizes and packages before coupons, so a rarity or package the
  // file adds exists before the rows that name it.
  if (c.rarities) {
    for (const auto& r : *c.rarities)
      conn.prepare(
            "INSERT INTO wheel_rarities (rarity, color, weight) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(rarity) DO UPDATE SET color = excluded.color, weight = excluded.weight")
          .bind(1, r.rarity)
          .bind(2, r.color)
          .bind(3, r.weight)
          .run();
  }
  if (c.packages) {
    json ids = json::array();
    for (const auto& p : *c.packages) {
      conn.prepare(
            "INSERT INTO store_packages (id, name, description, icon, cash, bonus, price, active) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
            "description = excluded.description, icon = excluded.icon, cash = excluded.cash, "
            "bonus = excluded.bonus, price = excluded.price, active = excluded.active")
          .bind(1, p.id)
          .bind(2, p.name)
          .bind(3, p.description)
          .bind(4, p.icon)
          .bind(5, p.cash)
          .bind(6, p.bonus)
          .bind(7, p.price)
          .bind(8, active(p.active))
          .run();
      ids.push_back(p.id);
    }
    // Runs after the upserts and spares the listed ids, so listed rows keep the active value the
    // file gave them.
    switch_off_others(conn, "store_packages", "id", "active = 0", ids);
  }
  if (c.spin_packages) {
    json ids = json::array();
    for (const auto& p : *c.spin_packages) {
      conn.prepare(
            "INSERT INTO spin_packages (id, name, spins, bonus, price, active) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT(id) DO UPDATE SET name = excluded.name, spins = excluded.spins, bonus = excluded.bonus, "
            "price = excluded.price, active = excluded.active")
          .bind(1, p.id)
          .bind(2, p.name)
          .bind(3, p.spins)
          .bind(4, p.bonus)
          .bind(5, p.price)
          .bind(6, active(p.active))
          .run();
      ids.push_back(p.id);
    }
    switch_off_others(conn, "spin_packages", "id", "active = 0", ids);
  }
  if (c.gateways) {
    json ids = json::array();
    for (const auto& g : *c.gateways) {
      conn.prepare(
            "INSERT INTO payment_gateways (id, name, icon, status, kind, sort, payment_url) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
            "icon = excluded.icon, status = excluded.status, kind = excluded.kind, sort = excluded.sort, "
            "payment_url = excluded.payment_url")
          .bind(1, g.id)
          .bind(2, g.name)
          .bind(3, g.icon)
          .bind(4, g.active ? "active" : "inactive")
          .bind(5, g.kind)
          .bind(6, g.sort)
          .bind(7, g.payment_url)
          .run();
      ids.push_back(g.id);
    }
    // Gateways record on or off in the status text column rather than a number.
    switch_off_others(conn, "payment_gateways", "id", "status = 'inactive'", ids);
  }
  if (c.coupons) {
    json ids = json::array();
    for (const auto& k : *c.coupons) {
      auto q = conn.prepare(
          "INSERT INTO coupons (id, name, type, bonus, discount, active, init_date, end_date, package_id, max_uses, "
          "max_uses_per_player) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT(id) DO UPDATE SET "
          "name = excluded.name, type = excluded.type, bonus = excluded.bonus, discount = excluded.discount, "
          "active = excluded.active, init_date = excluded.init_date, end_date = excluded.end_date, "
          "package_id = excluded.package_id, max_uses = excluded.max_uses, "
          "max_uses_per_player = excluded.max_uses_per_player");
      q.bind(1, k.id)
          .bind(2, k.name)
          .bind(3, k.type)
          .bind(4, k.bonus)
          .bind(5, k.discount)
          .bind(6, active(k.active))
          .bind(7, k.init_date)
          .bind(8, k.end_date);
      // An absent optional is stored as NULL, which export turns back into JSON null.
      const auto bind_optional = [&q](int index, const std::optional<std::int64_t>& value) {
        if (value)
          q.bind(index, *value);
        else
          q.bind_null(index);
      };
      bind_optional(9, k.package_id);
      bind_optional(10, k.max_uses);
      bind_optional(11, k.max_uses_per_player);
      q.run();
      ids.push_back(k.id);
    }
    switch_off_others(conn, "coupons", "id", "active = 0", ids);
  }
  if (c.prizes) {
    json ids = json::array();
    for (const auto& p : *c.prizes) {
      conn.prepare(
            "INSERT INTO wheel_prizes (id, name, rarity, type, value, image, active) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
            "rarity = excluded.rarity, type = excluded.type, value = excluded.value, image = excluded.image, "
            "active = excluded.active")
          .bind(1, p.id)
          .bind(2, p.name)
          .bind(3, p.rarity)
          .bind(4, p.type)
          .bind(5, p.value)
          .bind(6, p.image)
          .bind(7, active(p.active))
          .run();
      ids.push_back(p.id);
    }
    switch_off_others(conn, "wheel_prizes", "id", "active = 0", ids);
  }
}

}  // namespace

// All six sections are read through one leased connection. Sorting does not affect import, which
// upserts by key, but keeps exports stable between runs.
ordered_json export_catalogue(Database& db) {
  auto conn = db.lease();
  ordered_json out = ordered_json::object();
  out["packages"] = ordered_json::array();
  auto p = conn->prepare("SELECT id, name, description, icon, cash, bonus, price, active FROM store_packages ORDER BY id");
  while (p.step())
    out["packages"].push_back({{"id", p.integer(0)},
                               {"name", p.text(1)},
                               {"description", p.text(2)},
                               {"icon", p.text(3)},
                               {"cash", p.integer(4)},
                               {"bonus", p.integer(5)},
                               {"price", p.integer(6)},
                               {"active", p.integer(7) != 0}});
  out["spinPackages"] = ordered_json::array();
  auto s = conn->prepare("SELECT id, name, spins, bonus, price, active FROM spin_packages ORDER BY id");
  while (s.step())
    out["spinPackages"].push_back({{"id", s.integer(0)},
                                   {"name", s.text(1)},
                                   {"spins", s.integer(2)},
                                   {"bonus", s.integer(3)},
                                   {"price", s.integer(4)},
                                   {"active", s.integer(5) != 0}});
  out["gateways"] = ordered_json::array();
  // Ordered by sort, then id, for the same order shown to players.
  auto g = conn->prepare("SELECT id, name, icon, kind, payment_url, sort, status FROM payment_gateways ORDER BY sort, id");
  while (g.step())
    out["gateways"].push_back({{"id", g.text(0)},
                               {"name", g.text(1)},
                               {"icon", g.text(2)},
                               {"kind", g.text(3)},
                               {"paymentUrl", g.text(4)},
                               {"sort", g.integer(5)},
                               {"active", g.text(6) == "active"}});
  out["coupons"] = ordered_json::array();
  auto k = conn->prepare(
      "SELECT id, name, type, bonus, discount, active, init_date, end_date, package_id, max_uses, max_uses_per_player "
      "FROM coupons ORDER BY id");
  // Captures k by reference and reads its current row, so it is only meaningful inside the step
  // loop below.
  const auto optional_at = [&k](int column) { return k.is_null(column) ? ordered_json(nullptr) : ordered_json(k.integer(column)); };
  while (k.step())
    out["coupons"].push_back({{"id", k.integer(0)},
                              {"name", k.text(1)},
                              {"type", k.text(2)},
                              {"bonus", k.integer(3)},
                              {"discount", k.integer(4)},
                              {"active", k.integer(5) != 0},
                              {"initDate", k.text(6)},
                              {"endDate", k.text(7)},
                              {"packageId", optional_at(8)},
                              {"maxUses", optional_at(9)},
                              {"maxUsesPerPlayer", optional_at(10)}});
  out["wheelRarities"] = ordered_json::array();
  // Rarities are ordered by weight, then name.
  auto r = conn->prepare("SELECT rarity, color, weight FROM wheel_rarities ORDER BY weight, rarity");
  while (r.step())
    out["wheelRarities"].push_back({{"rarity", r.text(0)}, {"color", r.text(1)}, {"weight", r.integer(2)}});
  out["wheelPrizes"] = ordered_json::array();
  auto w = conn->prepare("SELECT id, name, rarity, type, value, image, active FROM wheel_prizes ORDER BY id");
  while (w.step())
    out["wheelPrizes"].push_back({{"id", w.integer(0)},
                                  {"name", w.text(1)},
                                  {"rarity", w.text(2)},
                                  {"type", w.text(3)},
                                  {"value", w.integer(4)},
                                  {"image", w.text(5)},
                                  {"active", w.integer(6) != 0}});
  return out;
}

std::vector<std::string> import_catalogue(Database& db, const json& document) {
  std::vector<std::string> errors;
  // Parsing needs no connection, so a malformed file never opens a transaction.
  Catalogue c = read_catalogue(document, errors);
  if (!errors.empty()) return errors;
  return transact(db, [&](Connection& conn) -> std::vector<std::string> {
    Transaction tx(conn);
    std::vector<std::string> problems;
    // Reference checks read stored rows, so they run inside the transaction and see the same state
    // the writes change.
    check_references(conn, c, problems);
    // Returning before commit leaves tx uncommitted, so nothing of the catalogue is kept.
    if (!problems.empty()) return problems;
    try {
      write_catalogue(conn, c);
    } catch (const DbConflict&) {
      // Rethrown unchanged so transact receives it rather than a message in the error list.
      throw;
    } catch (const DbError& e) {
      // A rule of the schema the checks above do not repeat (a coupon name that another coupon of the
      // database already has): the transaction is rolled back.
      return {std::string("the database refused the catalogue: ") + e.what()};
    }
    // Commit happens only after every section has been written.
    tx.commit();
    return {};
  });
}

}  // namespace game_service
