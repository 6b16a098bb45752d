// Included ahead of every source of the web build (-include): the C++ library of the web
// toolchain lacks std::bit_cast; the compiler's builtin does the same.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
#include <bit>
#include <type_traits>

namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
