#pragma once

// TESSELLON_ADDRESS_SANITIZER is 1 in builds with AddressSanitizer (GCC and clang), else 0. Code that
// limits a process's address space needs to know: the sanitizer's shadow memory reserves terabytes.
#if defined(__SANITIZE_ADDRESS__)
#define TESSELLON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSELLON_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TESSELLON_ADDRESS_SANITIZER
#define TESSELLON_ADDRESS_SANITIZER 0
#endif
