/*
 * Gives tests a temporary folder, whole-file reads and writes in binary, and old collections built
 * in memory. The Add functions append zeroed and then filled records to three vectors, and Write
 * joins the raw bytes of each vector into one file. The references they return point into those
 * vectors, so a later append to the same vector can invalidate them. ReadNewFiles and ReadOldFiles
 * bring a folder's results back as bytes that tests can compare.
 */
#include "testing/collection.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zelvo::testing {

TempFolder::TempFolder() {
  // A fresh name, made only by this process: create_directory fails for a
  // name that exists.
  static std::mt19937_64 random(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // create_directory gives false both for a name already taken and for an error, so either uses up
  // an attempt. A folder that can never be made therefore ends in the exception after 100 tries.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = base / ("zelvo-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      // path_ is kept in UTF-8 with forward slashes, so File can append "/" and a name on either
      // system. The characters are copied one by one because a u8string does not convert to a
      // string.
      const std::u8string name = path.generic_u8string();
      path_.assign(name.begin(), name.end());
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

// The calls to the file system take an error code, so a failure there does not throw out of the
// destructor. The walk enters a folder at the increment, after that folder's rights were given
// back, so a locked subfolder can still be opened.
TempFolder::~TempFolder() {
  std::error_code ignored;
  // Give back write and search rights that a test may have taken away.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadFileBytes(const std::string& path, bool* exists) {
  std::ifstream in(FsPath(path), std::ios::binary);
  // This tells whether the file could be opened, so one that exists but may not be read also
  // counts as missing.
  if (exists != nullptr) *exists = static_cast<bool>(in);
  if (!in) return "";
  std::ostringstream bytes;
  // For an empty file this inserts nothing and sets the stream's fail bit, but str() still returns
  // "".
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces whatever the file held. A file that cannot be opened, for instance in a missing folder,
// shows up at the check after the write and throws.
void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(FsPath(folder)),
                                                std::filesystem::directory_iterator()));
}

std::string SameFileLine(const std::string& role, const std::string& file,
                         const std::string& same_as_role) {
  // Looks for "old" at position 0 alone. A role of "new album file" gets the ending about writing
  // over what is read, while "old song file" gets the one about separate old files.
  const bool both_old = role.rfind("old", 0) == 0;
  return role + " " + file + ": the same file as the " + same_as_role +
         ", through a link or a hard link: " +
         (both_old ? "each old file must be a file of its own"
                   : "the conversion would write over what it reads") +
         "; remove the link";
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(FsPath(path), ignored);
}

// The numbers are stored as the characters given, so a test can write forms such as "03" or "-1".
IndexRecord& OldCollection::AddIndex(std::string_view album_no, std::string_view first_song_no,
                                     std::string_view song_count, std::string_view text1,
                                     std::uint8_t mark) {
  IndexRecord& record = index.emplace_back();
  // SetText leaves the bytes past a text alone, so zeroing first makes equal records equal byte
  // for byte when they are written.
  std::memset(&record, 0, sizeof record);
  SetText(record.IndexText1, text1);
  SetText(record.IndexText2, "Second index text");
  SetText(record.IndexText3, "third");
  SetText(record.AlbumNo, album_no);
  SetText(record.FirstSongNo, first_song_no);
  SetText(record.SongCount, song_count);
  record.Mark = mark;
  return record;
}

AlbumRecord10& OldCollection::AddAlbum(std::string_view title, std::uint8_t byte1) {
  AlbumRecord10& record = albums.emplace_back();
  std::memset(&record, 0, sizeof record);
  SetText(record.AlbumText1, title);
  // Ten characters of prefix and at most 30 of the title keep this text within 40, however long
  // the title is.
  SetText(record.AlbumText2, "Artist of " + std::string(title).substr(0, 30));
  SetText(record.AlbumText3, "Label");
  SetText(record.AlbumText4, "Genre");
  SetText(record.AlbumText5, "1987");
  SetText(record.AlbumText6, "CD");
  SetText(record.AlbumText7, "A12");
  SetText(record.AlbumText8, "Y");
  record.AlbumByte1 = byte1;
  SetText(record.AlbumText9, "Shelf 3");
  SetText(record.AlbumText10, "Bought 1991");
  SetText(record.AlbumText11, "ok");
  return record;
}

SongRecord10& OldCollection::AddSong(std::string_view title) {
  SongRecord10& record = songs.emplace_back();
  std::memset(&record, 0, sizeof record);
  SetText(record.SongText1, title);
  SetText(record.SongText2, "Composer");
  SetText(record.SongText3, "3:45");
  SetText(record.SongText4, "A");
  SetText(record.SongText5, "1");
  SetText(record.SongText6, "120");
  return record;
}

namespace {
// Records follow one another with no header or separator, so a file's size is the record count
// times the record size.
template <typename Record>
std::string Concatenate(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& record : records) bytes += RecordBytes(record);
  return bytes;
}
}  // namespace

void OldCollection::Write(const std::string& folder, std::string_view base) const {
  std::string stem = folder + "/" + std::string(base);
  WriteFileBytes(stem + ".ndx", Concatenate(index));
  WriteFileBytes(stem + ".alb", Concatenate(albums));
  WriteFileBytes(stem + ".sng", Concatenate(songs));
}

// Albums and songs are numbered from 0 in the order added. The counts come to 3 + 0 + 3 + 1 = 7
// over six songs, because song 2 lies in two runs.
OldCollection SmallCollection() {
  OldCollection c;
  c.AddAlbum("Blue Harbour Nights", 7);
  c.AddAlbum("Quiet Fields");
  c.AddAlbum("Copper Skyline", 255);
  for (const char* title :
       {"Lanterns", "Low Tide", "Gull Song", "Morning Ferry", "Salt Roads", "Field Notes"}) {
    c.AddSong(title);
  }
  c.AddIndex("0", "0", "3", "Harbour", 1);    // songs 0..2
  c.AddIndex("2", "0", "0", "Empty one", 2);  // no songs
  c.AddIndex("1", "2", "03", "Fields", 255);  // songs 2..4, shares song 2
  c.AddIndex("0", "5", "1", "Again");         // the first album once more
  return c;
}

void WritePastTheSongLimit(const std::string& folder, std::string_view base) {
  OldCollection old;
  old.AddAlbum("A");
  old.AddSong("s");
  std::string songs;
  // The records are repeated as bytes, from a single song in the collection, instead of filling
  // the vector with 65,535 entries.
  for (int s = 0; s < 65535; ++s) songs += RecordBytes(old.songs[0]);
  for (int i = 0; i < 17; ++i) old.AddIndex("0", "0", "-1");
  old.Write(folder, base);
  // Must come after Write, which puts a one-song .sng in place; this replaces it with the long
  // one.
  WriteFileBytes(folder + "/" + std::string(base) + ".sng", songs);
}

// A missing file reads as "", the same as an empty one.
NewFiles ReadNewFiles(const std::string& folder, std::string_view base) {
  std::string stem = folder + "/" + std::string(base);
  return {ReadFileBytes(stem + ".dx"), ReadFileBytes(stem + ".cd"), ReadFileBytes(stem + ".sg")};
}

OldFiles ReadOldFiles(const std::string& folder, std::string_view base) {
  std::string stem = folder + "/" + std::string(base);
  return {ReadFileBytes(stem + ".ndx"), ReadFileBytes(stem + ".alb"), ReadFileBytes(stem + ".sng")};
}

}  // namespace zelvo::testing
