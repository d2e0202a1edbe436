#pragma once
// ABTestingManager: A/B sample membership. The player belongs exactly to the samples the app
// named at start; every other question is answered false.
#include <string>
#include <string_view>
#include <vector>

namespace Halvex {

class ABTestingManager {
 public:
  bool IsPlayerSample(std::string_view a) const;
  void SetSamples(std::vector<std::string> samples) { _samples = std::move(samples); }
  const std::vector<std::string>& Samples() const { return _samples; }
  int QuestionCount() const { return _questions; }  // for the state dump

 private:
  std::vector<std::string> _samples;
  mutable int _questions = 0;
};

}  // namespace Halvex
