#pragma once
// Error passing for the Guitar Pro 5 reader: every field read returns a Result, and the first
// failure ends the whole read with its sentence.

#include <utility>

#include "ortle/base/result.hpp"

// Declares `var` with the value of a Result expression, or returns its error.
#define GP5_TAKE(var, expr)                                                   \
    auto var##_result = (expr);                                               \
    if (!var##_result) return ::ortle::base::fail(std::move(var##_result).error()); \
    auto var = std::move(*var##_result)

// Evaluates a Result<void> expression and returns its error, if any.
#define GP5_CHECK(expr)                                                       \
    do {                                                                      \
        auto gp5_check_result = (expr);                                       \
        if (!gp5_check_result) return ::ortle::base::fail(std::move(gp5_check_result).error()); \
    } while (false)
