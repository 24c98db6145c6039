#pragma once
// Passing a failure up, in a function that itself returns an Expected whose error the failure's
// converts to (a reader's sentence, or its own error record):
//   ORTLE_TAKE(size, cursor.read_int());   // declares `size` with the value, or returns the error
//   ORTLE_TRY(cursor.skip(4));             // returns the error, if any; a value is dropped
// Each evaluates its expression once. The one way failures are passed up, so that a reader's
// checks read as its format does, one field a line.

#include <utility>

#include "ortle/base/result.hpp"

#define ORTLE_TAKE(var, expr)                                                               \
    auto var##_result = (expr);                                                             \
    if (!var##_result) return ::ortle::base::unexpected(std::move(var##_result).error()); \
    auto var = std::move(*var##_result)

#define ORTLE_TRY(expr)                                                                              \
    do {                                                                                             \
        auto ortle_try_result = (expr);                                                              \
        if (!ortle_try_result) return ::ortle::base::unexpected(std::move(ortle_try_result).error()); \
    } while (false)
