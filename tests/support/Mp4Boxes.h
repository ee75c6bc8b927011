#pragma once
// The top-level boxes of an MP4 file, read by their headers.
#include <string>
#include <vector>

namespace testsupport {

// Their types, in order; a last one cut short is "(incomplete)", a file
// without any gives "(none)".
std::vector<std::string> mp4Boxes(const std::string& path);
// A finished recording: a regular MP4 whose last box is its index.
bool endsWithMp4Index(const std::string& path);

}  // namespace testsupport
