// Included first in every file of the browser build: C++20 library pieces the browser
// toolchain's library lacks, defined only where it does not have them.
#pragma once
#ifdef __cplusplus
#include <bit>
#include <cstring>
#include <type_traits>
#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// Floating-point to_chars and from_chars arrived in the library after this one. These give the
// same results for what the game writes and reads: the shortest text that reads back to the same
// value, and a number in the plain (non-locale) form with no leading space or plus sign.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
namespace std {
namespace hoopland_detail {
template <class F>
inline to_chars_result floatToChars(char* first, char* last, F value) {
    char buf[64];
    int n = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        n = snprintf(buf, sizeof buf, "%.*g", precision, double(value));
        if (sizeof(F) == sizeof(float) ? strtof(buf, nullptr) == float(value) : strtod(buf, nullptr) == double(value)) break;
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    memcpy(first, buf, size_t(n));
    return {first + n, errc()};
}
template <class F>
inline from_chars_result floatFromChars(const char* first, const char* last, F& value) {
    if (first == last || *first == ' ' || *first == '+' || (*first >= '\t' && *first <= '\r'))
        return {first, errc::invalid_argument};
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double d = strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    if (errno == ERANGE || (sizeof(F) == sizeof(float) && std::isfinite(d) && !std::isfinite(float(d))))
        return {ptr, errc::result_out_of_range};
    value = F(d);
    return {ptr, errc()};
}
}  // namespace hoopland_detail
inline to_chars_result to_chars(char* first, char* last, float value) { return hoopland_detail::floatToChars(first, last, value); }
inline to_chars_result to_chars(char* first, char* last, double value) { return hoopland_detail::floatToChars(first, last, value); }
inline from_chars_result from_chars(const char* first, const char* last, float& value) { return hoopland_detail::floatFromChars(first, last, value); }
inline from_chars_result from_chars(const char* first, const char* last, double& value) { return hoopland_detail::floatFromChars(first, last, value); }
}  // namespace std
#endif
#endif
