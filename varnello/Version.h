// The version of Varnello's programs and library. The build stops when it differs from the
// project's version in the top-level CMakeLists.txt, so the two cannot drift apart.
#pragma once

namespace varnello {

inline constexpr const char* kVarnelloVersion = "1.5";

} // namespace varnello
