#include "hand/pressure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tl {
namespace {

TEST(Pressure, CurveAndScaledValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double pressure;
    std::int32_t size, opacity;  // 10 and 255 under that pressure
  };
  const Case cases[] = {
      {1.0, 10, 255},  {1.5, 10, 255}, {nan, 10, 255},  // full, or not a pressure at all
      {0.5, 6, 157},                                      // 0.5^0.7 = 0.6156
      {0.9, 9, 237},   {0.02, 1, 16},                     // a light touch keeps a size of 1
      {0.0, 1, 0},     {-0.3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressure);
    const double f = pressure_factor(c.pressure);
    EXPECT_EQ(pressed_value(10, f, 1), c.size);
    EXPECT_EQ(pressed_value(255, f, 0), c.opacity);
  }
  // An empty field stays 0 and the largest value does not overflow.
  EXPECT_EQ(pressed_value(0, 0.5, 1), 0);
  EXPECT_EQ(pressed_value(INT32_MAX, 0.999999, 1), 2147481500);
}

TEST(Pressure, EachModeScalesItsOwnValues) {
  struct Case {
    PressureMode mode;
    bool size, opacity;
  };
  const Case cases[] = {{PressureMode::SizeAndOpacity, true, true},
                        {PressureMode::SizeOnly, true, false},
                        {PressureMode::OpacityOnly, false, true},
                        {PressureMode::Off, false, false}};
  const double f = pressure_factor(0.5);
  for (const Case& c : cases) {
    const PressureFactors got = pressure_factors({0.5, c.mode});
    EXPECT_EQ(got.size, c.size ? f : 1.0);
    EXPECT_EQ(got.opacity, c.opacity ? f : 1.0);
  }
}

}  // namespace
}  // namespace tl
