#pragma once
// Answers GET and HEAD for one file on disk: Content-Length, Accept-Ranges and a single Range (206/416),
// streamed from the file in blocks so that no answer holds more than one block in memory.
#include <httplib.h>

#include <filesystem>

namespace game_service {

void send_file(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
               const std::string& content_type = "application/octet-stream");

}  // namespace game_service
