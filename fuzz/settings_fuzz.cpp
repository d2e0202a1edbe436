// The settings store's reader: any file under settings.json opens into a store (set aside when
// damaged), and a store that took the file writes one it reads back the same.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/storage/settings_store.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string path =
        (std::filesystem::temp_directory_path() / "cc-fuzz-settings-XXXXXX").string();
    if (!::mkdtemp(path.data())) std::abort();
    return std::filesystem::path(path);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path& folder = Folder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  {
    std::ofstream out(folder / engine::SettingsStore::FILE_NAME, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto first = engine::SettingsStore::Open(folder);
  if (!first.IsPersistent() || !first.Save()) return 0;
  auto again = engine::SettingsStore::Open(folder);
  if (again.Ints() != first.Ints()) std::abort();  // what the store wrote must read back the same
  return 0;
}
