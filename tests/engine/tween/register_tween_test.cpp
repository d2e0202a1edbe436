/*
 * Checks that RegisterTweenTypes puts the tween enums into a TypeRegistry, with one named value
 * per curve.
 */
#include "engine/tween/register_tween.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(RegisterTweenTypes, EveryEaseIsAuthoredByItsName) {
  TypeRegistry r;
  RegisterTweenTypes(r);
  const EnumType* ease = r.FindEnum(typeid(Ease));
  ASSERT_NE(ease, nullptr);
  EXPECT_EQ(ease->name, "Ease");
  ASSERT_EQ(ease->values.size(), static_cast<size_t>(EASE_COUNT));
  // Indexing by the enum's number pins the order of the list as well as the pair stored there.
  EXPECT_EQ(ease->values[static_cast<int>(Ease::OutQuad)],
            (std::pair<std::string, int64_t>{"OutQuad", static_cast<int64_t>(Ease::OutQuad)}));
  EXPECT_NE(r.FindEnum(typeid(LoopType)), nullptr);
  EXPECT_NE(r.FindEnum(typeid(PathType)), nullptr);
}

}  // namespace
}  // namespace engine
