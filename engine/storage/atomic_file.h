#pragma once
// Private to the storage module: whole-file writes that are never seen half done.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::storage_detail {

// Suffix of the temporary files; "<file><suffix><pid>" sits next to the file during a save.
inline constexpr std::string_view TEMP_SUFFIX = ".tmp-";

// Writes contents to a temporary file in the same folder, fsyncs it, renames it over `file` and
// fsyncs the folder. Returns the reason on failure, in which case `file` is as it was.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view contents);

// Checks that new files can be created in `folder` (permissions, read-only mounts).
std::optional<std::string> ProbeWritable(const std::filesystem::path& folder);

// Removes "<file name><TEMP_SUFFIX>*" leftovers in the file's folder; errors are ignored.
void RemoveLeftoverTemporaries(const std::filesystem::path& file);

struct ReadResult {
  enum class Status { OK, MISSING, FAILED } status;
  std::string contents;   // OK: the file's bytes
  std::string error;      // FAILED: why
  bool tooLarge = false;  // OK but larger than the limit; contents left empty
};
// Reads a regular file of at most maxBytes.
ReadResult ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Renames `file` to "<file>.<tag>-<UTC time>" (with "-2", "-3"... if taken), never replacing an
// existing file. Returns the new path, or nullopt with `error` set.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file,
                                               std::string_view tag, std::string& error);

}  // namespace engine::storage_detail
