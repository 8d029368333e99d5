/*
 * Runs conversions for tests and judges the files they leave against those of a run that
 * succeeded. GoodRunFiles makes the reference from a collection, and PrefixProblem accepts a
 * result whose files each hold the first whole records of that reference. Problems and failures
 * travel as text, with "" meaning none.
 */
#include "testing/fault_checks.h"

#include <stdexcept>

#include "conversion/conversion.h"

namespace zelvo::testing {

// An Exception becomes its message; one of an unrelated type passes through to the caller.
std::string ConvertFolder(const std::string& folder, const std::string& bare_name) {
  FileSet files;
  try {
    ConversionRun(files, folder, bare_name, nullptr);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

NewFiles GoodRunFiles(const OldCollection& collection) {
  TempFolder folder;
  collection.Write(folder.path());
  std::string message = ConvertFolder(folder.path());
  if (!message.empty()) throw std::runtime_error("the good run failed: " + message);
  // The bytes are read before the temporary folder is removed on return.
  return ReadNewFiles(folder.path());
}

namespace {

std::string FileProblem(const char* name, const std::string& got, const std::string& good,
                        std::size_t record_size) {
  // The size is tested first, since a longer file cannot be a prefix. An empty or missing file
  // passes, being a prefix of anything.
  if (got.size() > good.size() || good.compare(0, got.size(), got) != 0) {
    return std::string(name) + ": " + std::to_string(got.size()) +
           " bytes that are not the start of the good run's " + std::to_string(good.size());
  }
  // With records of 100 bytes, 250 bytes would leave 50 over and be reported.
  if (got.size() % record_size != 0) {
    return std::string(name) + ": a partial record (" + std::to_string(got.size()) + " bytes)";
  }
  return "";
}

}  // namespace

// Unlike plain ReadFileBytes, this tells a missing file from an empty one.
std::optional<std::string> FileIfAny(const std::string& path) {
  bool exists = false;
  std::string bytes = ReadFileBytes(path, &exists);
  if (!exists) return std::nullopt;
  return bytes;
}

std::string PrefixProblem(const NewFiles& got, const NewFiles& good) {
  std::string problem = FileProblem(".dx", got.index, good.index, sizeof(IndexRecord));
  if (problem.empty()) {
    problem = FileProblem(".cd", got.albums, good.albums, sizeof(AlbumRecord12));
  }
  if (problem.empty()) {
    problem = FileProblem(".sg", got.songs, good.songs, sizeof(SongRecord12));
  }
  return problem;
}

OldCollection LargerCollection(int albums, int songs_per_album) {
  OldCollection c;
  for (int a = 0; a < albums; ++a) {
    c.AddAlbum("Album " + std::to_string(a), static_cast<std::uint8_t>(a));
    for (int s = 0; s < songs_per_album; ++s) {
      c.AddSong("Song " + std::to_string(a) + "." + std::to_string(s));
    }
  }
  for (int a = 0; a < albums; ++a) {
    // The last album has songs in the song file but an index count of 0. With 3 albums of 4 songs,
    // the index records start at 0, 4 and 8 and count 4, 4 and 0.
    int count = a + 1 == albums ? 0 : songs_per_album;
    // The mark wraps at 256: album 37 gives 259, stored as 3.
    c.AddIndex(std::to_string(a), std::to_string(a * songs_per_album), std::to_string(count),
               "Index " + std::to_string(a), static_cast<std::uint8_t>(a * 7));
  }
  return c;
}

}  // namespace zelvo::testing
