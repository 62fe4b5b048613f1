#pragma once

#include <optional>
#include <string>

namespace devserver {

// The file in which the server keeps its accounts between runs when asked to.
namespace DataFile {

// The whole file; none when it does not exist. Any other failure to read is a problem text.
struct Contents {
    std::optional<std::string> text;
    std::optional<std::string> problem;
};
Contents read(const std::string& path);

// Replaces the file as a whole: a new file beside it, readable by its owner only (it holds the
// digests of every token and every account's tasks), flushed to disk, then renamed over the old
// one, so a crash leaves either the old contents or the new. Returns the problem, none on success.
std::optional<std::string> write(const std::string& path, const std::string& text);

}  // namespace DataFile

}  // namespace devserver
