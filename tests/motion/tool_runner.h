// Runs the authoring tools as a user would, and makes the pictures of the
// title example (docs/gncbuild.md).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace motion_test {

// Exit status of the command line (stderr joined to the output).
int RunTool(const std::string& cmdline, std::string* output = nullptr);
std::string Q(const std::filesystem::path& p);

// The ```json block of docs/gncbuild.md.
std::string DocExample();
// panel.png, star.png, glow.png, white.png, lamp.png (+ lamp.cut) into dir.
void WriteTitlePictures(const std::filesystem::path& dir);
// Decoded pixels of a PNG file (0xAARRGGBB); empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::filesystem::path& path, uint32_t& w, uint32_t& h);

}  // namespace motion_test
