#include "engine/storage/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace engine::storage_detail {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Closes on scope exit; close() errors matter only on the write path, which checks them itself.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    int value = fd;
    fd = -1;
    return value;
  }
};

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::filesystem::path TempPathFor(const std::filesystem::path& file) {
  return std::filesystem::path(
      fmt::format("{}{}{}", file.string(), TEMP_SUFFIX, static_cast<long>(::getpid())));
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view contents) {
  const std::filesystem::path temp = TempPathFor(file);
  Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (out.fd < 0) return fmt::format("cannot create {}: {}", temp.string(), ErrnoText(errno));

  auto fail = [&](std::string_view step) {
    std::string reason = fmt::format("{} {}: {}", step, temp.string(), ErrnoText(errno));
    ::unlink(temp.c_str());
    return reason;
  };
  if (!WriteAll(out.fd, contents)) return fail("cannot write");
  // Without this fsync the rename can reach the disk before the data, and a power cut would
  // leave an empty file under the real name.
  if (::fsync(out.fd) != 0) return fail("cannot fsync");
  if (::close(out.Release()) != 0) return fail("cannot close");
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    std::string reason =
        fmt::format("cannot rename {} to {}: {}", temp.string(), file.string(), ErrnoText(errno));
    ::unlink(temp.c_str());
    return reason;
  }
  // Makes the rename itself durable. Some file systems refuse fsync on folders; the file is in
  // place either way, so that is not a failure.
  Fd folder{::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) ::fsync(folder.fd);
  return std::nullopt;
}

std::optional<std::string> ProbeWritable(const std::filesystem::path& folder) {
  const std::filesystem::path probe =
      folder / fmt::format(".write-probe{}{}", TEMP_SUFFIX, static_cast<long>(::getpid()));
  Fd out{::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (out.fd < 0) return ErrnoText(errno);
  ::unlink(probe.c_str());
  return std::nullopt;
}

void RemoveLeftoverTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + std::string(TEMP_SUFFIX);
  std::error_code ec;
  std::filesystem::directory_iterator it(FolderOf(file), ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && it->is_regular_file(ec)) {
      std::filesystem::remove(it->path(), ec);
    }
  }
}

ReadResult ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  ReadResult result{ReadResult::Status::FAILED, {}, {}};
  // Non-blocking, so a FIFO or device under the file's name cannot hang the open; the check for
  // a regular file follows.
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (in.fd < 0) {
    if (errno == ENOENT) {
      result.status = ReadResult::Status::MISSING;
    } else {
      result.error = ErrnoText(errno);
    }
    return result;
  }
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) {
    result.error = ErrnoText(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.error = "not a regular file";
    return result;
  }
  // Regular files never block; clearing the flag keeps reads plain on every file system.
  ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    result.status = ReadResult::Status::OK;
    result.tooLarge = true;
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = ErrnoText(errno);
      return result;
    }
    if (got == 0) break;
    result.contents.append(buffer, static_cast<size_t>(got));
    // The file may grow while it is read; the size limit still holds.
    if (result.contents.size() > maxBytes) {
      result.contents.clear();
      result.tooLarge = true;
      break;
    }
  }
  result.status = ReadResult::Status::OK;
  return result;
}

std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file,
                                               std::string_view tag, std::string& error) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = fmt::format("{}.{}-{}", file.string(), tag, stamp);

  for (int attempt = 1; attempt <= 1000; ++attempt) {
    std::filesystem::path target = attempt == 1
                                       ? std::filesystem::path(base)
                                       : std::filesystem::path(fmt::format("{}-{}", base, attempt));
    // link() fails if the target exists, so an earlier damaged file is never replaced.
    if (::link(file.c_str(), target.c_str()) == 0) {
      if (::unlink(file.c_str()) != 0) {
        error = fmt::format("cannot remove {} after copying it aside: {}", file.string(),
                            ErrnoText(errno));
        return std::nullopt;
      }
      return target;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links: check, then rename (the folder is ours alone).
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
      std::error_code ec;
      if (std::filesystem::exists(target, ec) || ec) continue;
      if (::rename(file.c_str(), target.c_str()) == 0) return target;
    }
    error = fmt::format("cannot move it to {}: {}", target.string(), ErrnoText(errno));
    return std::nullopt;
  }
  error = fmt::format("too many files named {}-*", base);
  return std::nullopt;
}

}  // namespace engine::storage_detail
