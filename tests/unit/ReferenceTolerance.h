#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Reference values are printed to about six significant digits.
inline void expectRelativelyNear (float actual, float expected, const char* what)
{
    const float tolerance = std::max (std::abs (expected) * 1.0e-5f, 1.0e-7f);
    EXPECT_NEAR (actual, expected, tolerance) << what;
}
