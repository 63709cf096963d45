#pragma once
// Answers GET and HEAD for one file on disk: Content-Length, Accept-Ranges and a single Range (206/416),
// streamed from the file in blocks so that no answer holds more than one block in memory.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "http/total_rate.h"

namespace game_service {

// One GET answered with a file's bytes (200 or 206), told once the answer is over: `sent` is what was
// actually written, less than `length` when the client went away or the file shrank meanwhile.
struct ServedFile {
  std::string target;  // the request's path
  bool partial = false;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t sent = 0;
};
using ServedObserver = std::function<void(const ServedFile&)>;

// "game-service: served /files/a.pck bytes=0-65535 sent 65536" (or "whole sent N"): the line the service
// prints per answer, so that a test or an operator can see which bytes travelled.
std::string served_line(const ServedFile& served);

// `rate`, when given, is shared with the other answers: each block waits for its turn on it.
void send_file(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
               const std::string& content_type = "application/octet-stream", const ServedObserver& observer = {},
               TotalRate* rate = nullptr);

}  // namespace game_service
