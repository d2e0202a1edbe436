/*
 * Answers sample questions by an exact, case-sensitive linear search and counts each call.
 */
#include "game/services/ab_testing_manager.h"

#include <algorithm>

namespace Halvex {

bool ABTestingManager::IsPlayerSample(std::string_view a) const {
  ++_questions;
  return std::find(_samples.begin(), _samples.end(), a) != _samples.end();
}

}  // namespace Halvex
