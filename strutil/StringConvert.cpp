#include "StringConvert.h"

#include <cstdint>

namespace {

// -2^63 and 2^63 are exact doubles; a finite value in [-2^63, 2^63) truncates to an int64_t
// without overflow. NaN fails both comparisons and so falls outside as well.
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

char ByteOf(double value) {
  if (!(value >= kInt64Low && value < kInt64High)) {
    return '\0';
  }
  const auto truncated = static_cast<std::int64_t>(value);
  return static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(truncated) & 0xFF));
}

}  // namespace

void DoublesToString(const std::vector<double>& values, std::string& text) {
  text.assign(values.size(), '\0');
  for (std::size_t i = 0; i < values.size(); ++i) {
    text[i] = ByteOf(values[i]);
  }
}

void StringToDoubles(const std::string& text, std::vector<double>& values) {
  values.assign(text.size(), 0.0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    values[i] = static_cast<double>(static_cast<std::int8_t>(text[i]));
  }
}
