// Checks shared by the fault tests: a conversion run reduced to its message,
// the files of a good run, and what a failed run may leave in the new files.
#pragma once

#include <optional>
#include <string>

#include "testing/collection.h"

namespace zelvo::testing {

// Runs the conversion of <folder>/music.* with a FileSet of its own.
// Returns "" when it converted, else the message of the error it raised.
std::string ConvertFolder(const std::string& folder, const std::string& bare_name = "music.alb");

// The new files that a good run makes of the collection.
NewFiles GoodRunFiles(const OldCollection& collection);

// "" when each new file holds a prefix of the good run's file in whole
// records; otherwise what is wrong.
std::string PrefixProblem(const NewFiles& got, const NewFiles& good);

// A file's bytes; nullopt when there is no such file.
std::optional<std::string> FileIfAny(const std::string& path);

// A collection of some size: albums albums of songs_per_album songs each,
// the last album without songs.
OldCollection LargerCollection(int albums, int songs_per_album);

}  // namespace zelvo::testing
