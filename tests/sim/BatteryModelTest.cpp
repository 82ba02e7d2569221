// The battery packs the device works on.

#include "BatteryModel.h"

#include <gtest/gtest.h>

namespace {

TEST(BatteryModel, Placeholder) { EXPECT_TRUE(true); }

} // namespace
