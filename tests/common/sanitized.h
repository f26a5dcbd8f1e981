// MURMELIX_TEST_SANITIZED: 1 where a sanitizer's runtime is built in, for tests that skip there.
#pragma once

// gcc says so by __SANITIZE_*__, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURMELIX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MURMELIX_TEST_SANITIZED 1
#endif
#endif
#ifndef MURMELIX_TEST_SANITIZED
#define MURMELIX_TEST_SANITIZED 0
#endif
