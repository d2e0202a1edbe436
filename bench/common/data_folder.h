#pragma once
// An empty data folder of this process's own under the temporary folder, removed at exit. Benches
// run side by side (by two people, or a bench beside the tests) would otherwise share one folder
// and delete each other's saves in the middle of a run.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

namespace data_folder_detail {
struct Made {
  std::vector<std::filesystem::path> folders;
  void RemoveAll() {
    std::error_code ignored;
    for (const auto& folder : folders) std::filesystem::remove_all(folder, ignored);
    folders.clear();
  }
  ~Made() { RemoveAll(); }
};
inline Made& Folders() {
  static Made made;  // made before the caller's statics finish, so it outlives them
  return made;
}
}  // namespace data_folder_detail

inline std::string FreshDataFolder(const std::string& name) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  data_folder_detail::Folders().folders.push_back(folder);
  return folder.string();
}

// For a bench that leaves with std::_Exit, which skips the removal at exit.
inline void RemoveFreshDataFolders() { data_folder_detail::Folders().RemoveAll(); }

}  // namespace bench
