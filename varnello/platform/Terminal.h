// Whether standard error is a terminal that a person watches, and how wide it is: for a progress
// line that a program rewrites in place there and nowhere else (a pipe or a file would keep every
// rewrite). On Windows a console counts, and a character device that is no console (NUL) does
// not, although the C runtime's isatty says it is one.
#pragma once

#include <optional>

namespace varnello {

// The columns of the terminal on standard error, asked afresh each time (the window may have been
// resized); nullopt when standard error is no terminal. A terminal that does not tell its width
// counts as 80 columns.
std::optional<int> StandardErrorColumns();

} // namespace varnello
