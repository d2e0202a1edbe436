#pragma once
// Template: a parsed and validated content file, shared by every node built from it.
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

// A parsed and validated content file (one or more root nodes), immutable, shared by every
// instance. Also an asset kind: AssetRef<Template> fields name template files.
class Template {
 public:
  struct Data;
  explicit Template(std::unique_ptr<Data> data);
  ~Template();
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  const std::string& File() const;  // content-relative path, or the pseudo name of a string
  size_t RootCount() const;
  const std::string& RootName(size_t index) const;
  const Data& GetData() const { return *_data; }

 private:
  std::unique_ptr<Data> _data;
};

}  // namespace engine
