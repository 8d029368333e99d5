// Helpers for tests: temporary folders, whole files, and old collections
// built record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/records.h"

namespace zelvo::testing {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The path of this system for a UTF-8 name, as the program takes names: on
// Windows, its UTF-16 (a narrow name would go through the code page); on
// POSIX, its bytes as they are.
std::filesystem::path FsPath(std::string_view utf8);

// Whole-file helpers, on UTF-8 names; ReadFileBytes of a missing file gives "" and sets
// *exists (when given) to false.
std::string ReadFileBytes(const std::string& path, bool* exists = nullptr);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
// How many names the folder holds (files and folders, not looking inside).
std::size_t EntriesIn(const std::string& folder);

// The line that names a file of the collection refused because it is
// another of its files under a second name: "new album file music.cd: the
// same file as the old album file, through a link or a hard link: ...".
std::string SameFileLine(const std::string& role, const std::string& file,
                         const std::string& same_as_role);

// Sets a counted string's length byte and characters; bytes past them are
// left as they are.  A text longer than the field is a mistake of the test.
template <std::size_t N>
void SetText(CountedString<N>& field, std::string_view text) {
  if (text.size() > N) throw std::length_error("text longer than its field");
  field.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(field.chars, text.data(), text.size());
}

template <typename Record>
std::string_view RecordBytes(const Record& record) {
  return std::string_view(reinterpret_cast<const char*>(&record), sizeof record);
}

// An old collection, written as <folder>/<base>.ndx, .alb and .sng.
struct OldCollection {
  std::vector<IndexRecord> index;
  std::vector<AlbumRecord10> albums;
  std::vector<SongRecord10> songs;

  // Appends an index record with the given number texts.
  IndexRecord& AddIndex(std::string_view album_no, std::string_view first_song_no,
                        std::string_view song_count, std::string_view text1 = "Index",
                        std::uint8_t mark = 0);
  AlbumRecord10& AddAlbum(std::string_view title, std::uint8_t byte1 = 0);
  SongRecord10& AddSong(std::string_view title);

  void Write(const std::string& folder, std::string_view base = "music") const;
};

// A small, well-formed collection: four albums, one without songs, two
// sharing a run of songs.
OldCollection SmallCollection();

// Writes a collection in folder whose seventeenth pass would start past the
// new format's last song number: seventeen index records of 65,535 songs
// each ("-1" counts in 16 bits) over one album and 65,535 old songs, so that
// sixteen passes end at song 1,048,560.
void WritePastTheSongLimit(const std::string& folder, std::string_view base = "music");

// The three new files of a collection, read whole.
struct NewFiles {
  std::string index, albums, songs;
  bool operator==(const NewFiles&) const = default;
};
NewFiles ReadNewFiles(const std::string& folder, std::string_view base = "music");

// The three old files, read whole.
struct OldFiles {
  std::string index, albums, songs;
  bool operator==(const OldFiles&) const = default;
};
OldFiles ReadOldFiles(const std::string& folder, std::string_view base = "music");

// Record r of a file's bytes as a struct.
template <typename Record>
Record RecordAt(const std::string& bytes, std::size_t r) {
  Record record;
  std::memcpy(&record, bytes.data() + r * sizeof(Record), sizeof(Record));
  return record;
}

template <std::size_t N>
std::string Text(const CountedString<N>& field) {
  return std::string(field.View());
}

}  // namespace zelvo::testing
