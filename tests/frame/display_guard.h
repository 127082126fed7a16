// Tests that open windows need an X display: they skip without one, and fail
// instead when CI is set, so a CI run can never pass by skipping them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define REQUIRE_DISPLAY()                                                     \
    do {                                                                      \
        const char* d_ = std::getenv("DISPLAY");                              \
        if (!d_ || !*d_) {                                                    \
            if (std::getenv("CI")) FAIL() << "no DISPLAY under CI";           \
            GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";                \
        }                                                                     \
    } while (0)
