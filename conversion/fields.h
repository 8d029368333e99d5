// Number fields of records: decimal text in counted strings.
#pragma once

#include <cstdint>

#include "storage/counted_string.h"
#include "storage/decimal.h"

namespace zelvo {

// The value of a number field; a length byte above the capacity counts only
// the field's own characters.  Throws EConvertError for anything else than
// an integer text.
template <std::size_t N>
std::int32_t ReadNumberField(const CountedString<N>& field) {
  static_assert(N <= 9, "a number field's digits fit an int32");
  return ShortTextToInteger(field.View());
}

// Writes value as plain decimal digits, only as far as its text goes.
template <std::size_t N>
void WriteNumberField(CountedString<N>& field, std::int32_t value) {
  char digits[kIntegerTextMax];
  TextToCounted(field, N, IntegerToDigits(value, digits));
}

}  // namespace zelvo
