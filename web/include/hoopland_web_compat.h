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
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
                  is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// Floating-point to_chars and from_chars arrived in the library after this one. These give the
// same results for what the game writes and reads: the shortest text that reads back to the same
// value, and a number in the plain (non-locale) form with no leading space or plus sign.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
namespace std {
namespace hoopland_detail {
template <class F>
inline bool readsBack(const char* text, F value) {
    return sizeof(F) == sizeof(float) ? strtof(text, nullptr) == float(value)
                                      : strtod(text, nullptr) == double(value);
}
// The shortest digits that read back, then the shorter of the plain and the exponent forms
// (the plain one on a tie), as the standard function does.
template <class F>
inline to_chars_result floatToChars(char* first, char* last, F value) {
    char buf[64];
    std::string out;
    if (!std::isfinite(double(value))) {
        snprintf(buf, sizeof buf, "%g", double(value));
        out = buf;
    } else {
        for (int precision = 0; precision <= 17; ++precision) {
            snprintf(buf, sizeof buf, "%.*e", precision, double(value));
            if (readsBack(buf, value)) break;
        }
        std::string sci = buf;
        const bool negative = sci[0] == '-';
        if (negative) sci.erase(0, 1);
        const size_t e = sci.find('e');
        const int exponent = atoi(sci.c_str() + e + 1);
        std::string digits = sci.substr(0, e);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::string plain;
        const int n = int(digits.size());
        if (exponent >= 0) {
            if (exponent + 1 >= n)
                plain = digits + std::string(size_t(exponent + 1 - n), '0');
            else
                plain = digits.substr(0, size_t(exponent + 1)) + "." +
                        digits.substr(size_t(exponent + 1));
        } else {
            plain = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        }
        std::string expo = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : std::string()) +
                           "e" + (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
                           std::to_string(std::abs(exponent));
        out = (negative ? "-" : "") + (plain.size() <= expo.size() ? plain : expo);
    }
    if (out.size() > size_t(last - first)) return {last, errc::value_too_large};
    memcpy(first, out.data(), out.size());
    return {first + out.size(), errc()};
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
    if (errno == ERANGE ||
        (sizeof(F) == sizeof(float) && std::isfinite(d) && !std::isfinite(float(d))))
        return {ptr, errc::result_out_of_range};
    value = F(d);
    return {ptr, errc()};
}
}  // namespace hoopland_detail
inline to_chars_result to_chars(char* first, char* last, float value) {
    return hoopland_detail::floatToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return hoopland_detail::floatToChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return hoopland_detail::floatFromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return hoopland_detail::floatFromChars(first, last, value);
}
}  // namespace std
#endif
#endif
