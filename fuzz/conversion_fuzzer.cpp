// Fuzzes the conversion with arbitrary old collections.
//
// The input is split into the three old files: two little-endian 16-bit
// lengths, then the index bytes, the album bytes, and the rest as the song
// file.  Each input is converted in a fresh folder, and the run must:
// - end normally or with one of the conversion's own errors;
// - leave the old files as they were;
// - leave in the new files exactly what a plain re-derivation of the
//   conversion appends, and fail with the same message where it fails.
// Any breach aborts, which the fuzzer reports with the input.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/conversion.h"
#include "storage/decimal.h"

namespace {

using zelvo::Exception;

// Offsets and capacities of the counted strings, straight from the formats.
struct Field {
  // The length byte is at offset and the text starts one byte later, so a field takes capacity + 1
  // bytes: {31, 50} covers 31 to 81, and the next one starts at 82.
  std::size_t offset, capacity;
};

std::string ReadWhole(const std::string& path, bool* exists) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  *exists = fd >= 0;
  if (fd < 0) return bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  if (!bytes.empty() &&
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  ::close(fd);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "conversion_fuzzer: %s\n", what);
  std::abort();
}

// The conversion, re-derived plainly over whole files in memory.
class Reference {
 public:
  // Only views are kept, so the caller's bytes must outlive this object.
  Reference(std::string_view index, std::string_view albums, std::string_view songs)
      : index_(index), albums_(albums), songs_(songs) {}

  // Returns "" or the message the run fails with; dx, cd and sg are the new
  // files as far as they got.
  std::string Run() {
    std::uint64_t n = index_.size() / 110;
    if (n > 10000) {
      limit_ = true;
      return "Too many albums for version 1.2x: " + std::to_string(n) + " (at most 10000)";
    }
    try {
      // For an empty index n - 1 wraps to 65535, and since the loop tests after the pass, Pass(0)
      // still runs and fails with "Read beyond end of file". Testing i == last at the end also
      // keeps i from wrapping.
      auto last = static_cast<std::uint16_t>(n - 1);
      for (std::uint16_t i = 0;; ++i) {
        Pass(i);
        if (i == last) break;
      }
    } catch (const Exception& e) {
      return e.Message();
    } catch (const std::string& message) {
      // ReadAt and SongCountNow throw plain strings. Whatever was appended before the throw stays
      // in dx, cd and sg, to be compared with the partial files of the real run.
      return message;
    }
    return "";
  }

  bool limit() const { return limit_; }
  std::string dx, cd, sg;

 private:
  static void CopyText(unsigned char* to, const unsigned char* from, Field f) {
    // A length byte above the capacity is cut to it: 200 in a 30-character field copies 30. Bytes
    // past the copied text are not touched, so they keep what an earlier record left there.
    std::size_t count = std::min<std::size_t>(from[f.offset], f.capacity);
    to[f.offset] = static_cast<unsigned char>(count);
    std::memcpy(to + f.offset + 1, from + f.offset + 1, count);
  }
  static void CopyText(unsigned char* to, Field to_field, const unsigned char* from,
                       Field from_field) {
    // Only the source's capacity bounds the copy, so the target field must hold at least as much;
    // the field pairs in Pass have equal capacities.
    std::size_t count = std::min<std::size_t>(from[from_field.offset], from_field.capacity);
    to[to_field.offset] = static_cast<unsigned char>(count);
    std::memcpy(to + to_field.offset + 1, from + from_field.offset + 1, count);
  }
  static void PutNumber(unsigned char* to, Field f, std::int64_t value) {
    std::string text = std::to_string(value);
    std::size_t count = std::min(text.size(), f.capacity);
    to[f.offset] = static_cast<unsigned char>(count);
    std::memcpy(to + f.offset + 1, text.data(), count);
  }
  static std::int32_t Number(const unsigned char* from, Field f) {
    std::size_t count = std::min<std::size_t>(from[f.offset], f.capacity);
    return zelvo::TextToInteger(
        std::string_view(reinterpret_cast<const char*>(from + f.offset + 1), count));
  }
  // Reads record number n of a file into buffer, as a record file does.
  static void ReadAt(std::string_view file, std::int64_t n, std::size_t size,
                     unsigned char* buffer) {
    // Worked in 64 bits so that a negative record number shows as a negative offset: song -3 gives
    // -3 * 96 = -288 and error 131.
    std::int64_t offset = n * static_cast<std::int64_t>(size);
    if (offset < 0) throw std::string("I/O error 131");
    // The whole record must lie in the file: with 9 songs (864 bytes), song 8 ends at 864 and is
    // read, song 9 would end at 960 and fails.
    if (static_cast<std::uint64_t>(offset) + size > file.size()) {
      throw std::string("Read beyond end of file");
    }
    std::memcpy(buffer, file.data() + offset, size);
  }
  std::int64_t SongCountNow() const {
    std::int64_t count = static_cast<std::int64_t>(sg.size() / 139);
    if (count > 999999) {
      throw std::string("Too many songs for version 1.2x: album starts at song " +
                        std::to_string(count) + " (at most 999999)");
    }
    return count;
  }

  void Pass(std::uint16_t i) {
    constexpr Field kIndexText1{0, 30}, kIndexText2{31, 50}, kIndexText3{82, 10}, kAlbumNo{93, 4},
        kFirstSongNo{98, 6}, kSongCount{105, 3};
    ReadAt(index_, i, 110, old_index_);
    CopyText(new_index_, old_index_, kIndexText1);
    CopyText(new_index_, old_index_, kIndexText2);
    CopyText(new_index_, old_index_, kIndexText3);
    new_index_[109] = old_index_[109];
    // The new number is the count of albums appended so far, because cd grows only at the end of a
    // pass.
    PutNumber(new_index_, kAlbumNo, static_cast<std::int64_t>(cd.size() / 507));
    PutNumber(new_index_, kFirstSongNo, SongCountNow());
    CopyText(new_index_, old_index_, kSongCount);

    // The album, built before its songs and appended after them.
    ReadAt(albums_, Number(old_index_, kAlbumNo), 207, old_album_);
    // Entry f of kOld moves to entry f of kNew. The first four stay in place; from 129 on the
    // fields shift by 31 bytes, and from 166 on by 32, which makes room for the bytes set below.
    constexpr Field kOld[] = {{0, 30},  {31, 50}, {82, 25},  {108, 20}, {129, 15}, {145, 10},
                              {156, 6}, {163, 1}, {166, 15}, {182, 15}, {198, 8}};
    constexpr Field kNew[] = {{0, 30},  {31, 50}, {82, 25},  {108, 20}, {160, 15}, {176, 10},
                              {187, 6}, {194, 1}, {198, 15}, {214, 15}, {230, 8}};
    for (std::size_t f = 0; f < 11; ++f) CopyText(new_album_, kNew[f], old_album_, kOld[f]);
    new_album_[129] = 1;
    new_album_[130] = '0';
    new_album_[196] = old_album_[165];
    new_album_[197] = 0;
    new_album_[506] = old_index_[109];
    // Has to come before the song loop, while sg holds only earlier albums' songs: after a first
    // album of 3 songs this gives 3, the same number the index record got.
    PutNumber(new_album_, Field{495, 6}, SongCountNow());
    CopyText(new_album_, Field{502, 3}, old_index_, kSongCount);

    // The 16-bit cast turns -1 into 65535 songs. A count of 0 skips the loop, so the first song
    // number is then never parsed and cannot fail.
    auto count = static_cast<std::uint16_t>(Number(old_index_, kSongCount));
    for (std::int32_t k = 1; k <= count; ++k) {
      auto first = static_cast<std::uint32_t>(Number(old_index_, kFirstSongNo));
      // Unsigned arithmetic wraps without undefined behaviour: 8 with k = 3 gives 10, and -3 with
      // k = 1 gives -3, which ReadAt refuses.
      auto old_no = static_cast<std::int32_t>(first - 1u + static_cast<std::uint32_t>(k));
      ReadAt(songs_, old_no, 96, old_song_);
      constexpr Field kOldSong[] = {{0, 50}, {51, 30}, {82, 5}, {88, 1}, {90, 1}, {92, 3}};
      // Nothing writes bytes 82 to 112 or 127 to 138 of the new song, so they stay zero from the
      // initializer.
      constexpr Field kNewSong[] = {{0, 50}, {51, 30}, {113, 5}, {119, 1}, {121, 1}, {123, 3}};
      for (std::size_t f = 0; f < 6; ++f) CopyText(new_song_, kNewSong[f], old_song_, kOldSong[f]);
      // Appended song by song, so a failure at the third song leaves two in sg while cd and dx
      // lack the album.
      sg.append(reinterpret_cast<const char*>(new_song_), 139);
    }
    cd.append(reinterpret_cast<const char*>(new_album_), 507);
    dx.append(reinterpret_cast<const char*>(new_index_), 110);
  }

  std::string_view index_, albums_, songs_;
  bool limit_ = false;
  // The record buffers must live across passes and start as zeros: a 4-character text over one of
  // 7 leaves the last 3 characters in place, and the comparison covers those bytes too.
  unsigned char old_index_[110] = {}, new_index_[110] = {};
  unsigned char old_album_[207] = {}, new_album_[507] = {};
  unsigned char old_song_[96] = {}, new_song_[139] = {};
};

std::string MakeFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zelvo-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 4) return 0;
  // The bytes 6E 00 CF 00 give 110 and 207, the sizes of one index record and one album record.
  std::size_t index_size = static_cast<std::uint8_t>(input[0]) |
                           static_cast<std::size_t>(static_cast<std::uint8_t>(input[1])) << 8;
  std::size_t album_size = static_cast<std::uint8_t>(input[2]) |
                           static_cast<std::size_t>(static_cast<std::uint8_t>(input[3])) << 8;
  input.remove_prefix(4);
  // Lengths beyond the input are cut, not rejected, so an input of four bytes or more still goes
  // to the conversion, with empty files if need be.
  index_size = std::min(index_size, input.size());
  std::string_view index = input.substr(0, index_size);
  input.remove_prefix(index_size);
  album_size = std::min(album_size, input.size());
  std::string_view albums = input.substr(0, album_size);
  std::string_view songs = input.substr(album_size);

  std::string folder = MakeFolder();
  WriteWhole(folder + "/music.ndx", index);
  WriteWhole(folder + "/music.alb", albums);
  WriteWhole(folder + "/music.sng", songs);

  std::string message;
  {
    zelvo::FileSet files;
    // Just these three error types count as proper ends; another exception leaves the function
    // uncaught and so counts as a breach.
    try {
      zelvo::ConversionRun(files, folder, "music.alb", nullptr);
    } catch (const zelvo::EInOutError& e) {
      message = e.Message();
    } catch (const zelvo::EConvertError& e) {
      message = e.Message();
    } catch (const zelvo::ELimitError& e) {
      message = e.Message();
    }
    for (const zelvo::RecordFile* file : {&files.OldIndex, &files.OldAlbum, &files.OldSong,
                                          &files.NewIndex, &files.NewAlbum, &files.NewSong}) {
      Check(file->state() != zelvo::RecordFile::State::kOpen, "a file is left open");
    }
  }

  bool exists = false;
  Check(ReadWhole(folder + "/music.ndx", &exists) == index, "the old index changed");
  Check(ReadWhole(folder + "/music.alb", &exists) == albums, "the old album file changed");
  Check(ReadWhole(folder + "/music.sng", &exists) == songs, "the old song file changed");

  Reference reference(index, albums, songs);
  std::string expected = reference.Run();
  Check(message == expected, "the run's outcome differs from the re-derivation");
  bool dx_exists, cd_exists, sg_exists;
  std::string dx = ReadWhole(folder + "/music.dx", &dx_exists);
  std::string cd = ReadWhole(folder + "/music.cd", &cd_exists);
  std::string sg = ReadWhole(folder + "/music.sg", &sg_exists);
  if (reference.limit()) {
    Check(!dx_exists && !cd_exists && !sg_exists, "a new file was created past the album limit");
  } else {
    // Compared after a failed run as well, so its partial output must match byte for byte.
    Check(dx == reference.dx, "the new index differs from the re-derivation");
    Check(cd == reference.cd, "the new album file differs from the re-derivation");
    Check(sg == reference.sg, "the new song file differs from the re-derivation");
  }
  RemoveFolder(folder);
  return 0;
}
