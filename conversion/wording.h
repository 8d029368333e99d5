// Words the commands' lines share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// "1 record", "2 records": the count and the word that goes with it.
inline std::string CountOf(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "1 index record left out", "0 index records left out".
inline std::string LeftOutCount(std::int64_t n) {
  return CountOf(n, "index record", "index records") + " left out";
}

}  // namespace zelvo
