// The line that shows a problem of a check or a verification.
#pragma once

#include <string>
#include <string_view>

#include "conversion/problem.h"

namespace zelvo {

// "PATH: WHERE: FIELD: MESSAGE (DETAIL)." without the parts that are empty;
// record bytes in it are decoded and control characters written as \xHH,
// so that the line is one line on any terminal.
std::string ProblemLine(std::string_view path, const Problem& problem);

// "WHERE, FIELD: DETAIL": the place of a problem without its message, for a
// failure whose message is said already; decoded and escaped as above.
std::string ProblemPlace(const Problem& problem);

}  // namespace zelvo
