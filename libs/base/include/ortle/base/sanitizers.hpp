#pragma once

// Which sanitizer a file is compiled under, the same for GCC (which says so with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__) and clang (which answers __has_feature):
// ORTLE_ADDRESS_SANITIZER and ORTLE_THREAD_SANITIZER are defined as 1 under that sanitizer.

#if defined(__SANITIZE_ADDRESS__)
#define ORTLE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORTLE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ORTLE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORTLE_THREAD_SANITIZER 1
#endif
#endif
