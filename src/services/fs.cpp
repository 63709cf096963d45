/*
 * The Fs service reads a text file, writes a byte array to a file and creates folders, each at a
 * UTF-8 path taken from the page's message. fs() dispatches on cmd. Each operation first checks
 * its arguments, with string_arg producing the same error form that commands use, then calls the
 * platform file helpers and turns a failure into an error outcome carrying the helper's text.
 */
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path_display.h"
#include "services/services.h"

namespace updater::services {

namespace {

namespace fsys = std::filesystem;

// The service operations name their arguments like commands do; a missing or mistyped one is reported
// the same way.
const std::string* string_arg(const json& msg, const char* key, std::string& error) {
  const auto it = msg.find(key);
  if (it == msg.end() || !it->is_string()) {
    // Example: a missing path for readTextFile gives "invalid args `path` for Fs.readTextFile:
    // missing required key path". A number in its place gives "invalid type: " followed by
    // describe_found's text and ", expected a string".
    error = std::string("invalid args `") + key + "` for Fs." + msg.value("cmd", "") + ": " +
            (it == msg.end() ? std::string("missing required key ") + key : "invalid type: " + describe_found(*it) + ", expected a string");
    return nullptr;
  }
  // The returned pointer refers into msg, so it stays valid only while the message is unchanged.
  return &it->get_ref<const std::string&>();
}

Outcome read_text_file(const json& msg) {
  std::string error;
  const std::string* path = string_arg(msg, "path", error);
  if (path == nullptr) return Outcome::error(error);
  std::string text;
  if (!platform::read_whole(platform::path_from_utf8(*path), text, error)) return Outcome::error(error);
  return Outcome::value(json(std::move(text)));
}

// The bytes go to a sibling file first and are renamed over the target, so a reader sees the old
// content or the new one, never a part.
Outcome write_file(const json& msg) {
  std::string error;
  const std::string* path = string_arg(msg, "path", error);
  if (path == nullptr) return Outcome::error(error);
  const auto contents = msg.find("contents");
  std::string data;
  if (contents != msg.end() && contents->is_array()) {
    // Each array element becomes exactly one char, so the element count is the final size.
    data.reserve(contents->size());
    for (const auto& b : *contents) {
      // Every element must be an unsigned integer from 0 to 255. A single 256 or -1 fails the
      // whole write before anything reaches the disk.
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
        return Outcome::error("invalid args `contents` for Fs.writeFile: invalid type: " + describe_found(b) + ", expected u8");
      }
      // Values above 127 become negative chars but keep their bit pattern in the written bytes.
      data.push_back(static_cast<char>(b.get<std::uint8_t>()));
    }
  } else {
    return Outcome::error(contents == msg.end() ? "invalid args `contents` for Fs.writeFile: missing required key contents"
                                                : "invalid args `contents` for Fs.writeFile: invalid type: " + describe_found(*contents) +
                                                      ", expected a byte array");
  }

  if (!platform::replace_file(platform::path_from_utf8(*path), data, error)) return Outcome::error(error);
  return Outcome::null();
}

Outcome create_dir(const json& msg) {
  std::string error;
  const std::string* path = string_arg(msg, "path", error);
  if (path == nullptr) return Outcome::error(error);
  bool recursive = false;
  if (const auto opts = msg.find("options"); opts != msg.end() && opts->is_object()) {
    // A missing or non-object options value leaves recursive false, so only the last folder of the
    // path is created.
    recursive = opts->value("recursive", false);
  }
  const fsys::path folder = platform::path_from_utf8(*path);
  std::error_code ec;
  if (recursive) {
    // create_directories makes every missing parent and sets no error when the folder already
    // exists.
    fsys::create_directories(folder, ec);
  } else if (!fsys::create_directory(folder, ec) && !ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (ec) return Outcome::error(platform::os_error_text(ec));
  return Outcome::null();
}

}  // namespace

Outcome fs(ServiceContext& ctx) {
  const std::string op = ctx.message["cmd"].get<std::string>();
  if (op == "readTextFile") return read_text_file(ctx.message);
  if (op == "writeFile") return write_file(ctx.message);
  if (op == "createDir") return create_dir(ctx.message);
  return Outcome::error("unknown Fs operation " + op);
}

}  // namespace updater::services
