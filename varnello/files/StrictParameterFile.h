// The parameter file as varnello-cli and the bus backup use it. Its keys come from the file code
// itself, so the output and the checks always name the keys the window writes.
//
// Loading for a write into a servo is stricter than the window's OPEN, which takes a missing file,
// a missing key or a word as the load default and clamps values into range: here each of these
// is an error, since a script that names a wrong file must not program a servo with defaults.
// Numbers are read as the window reads them, hexadecimal ("$3C", "0x3C") included, so that every
// file the window loads loads here too.
#pragma once

#include "varnello/protocol/ParameterImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnello {

using ParameterKeyValues = std::vector<std::pair<std::string, std::int64_t>>;

// The thirteen keys of a parameter file with the set's values, in file order (switches 0 or 1).
ParameterKeyValues ParameterKeys(const ParameterSet& set);

// The file's thirteen values, or std::nullopt with one line in *error: the file is missing,
// unreadable or not a regular file (the system's reason is given), a key is missing or not a
// whole number, or a value lies outside its range.
std::optional<ParameterSet> LoadParameterFileStrictly(const std::string& fileName,
                                                      std::string* error);

} // namespace varnello
