/*
 * Finds which file of a FileSet an exception belongs to and puts that into words. FailedFileOf
 * sorts the exception by type, matches an I/O code against what each file remembers of its last
 * error, and has OpenHint turn code and refusal into advice; DescribeFailedFile joins role, name
 * and hint. The files' state is the evidence, so ask before anything else uses or resets them.
 */
#include "cli/run_failure.h"

#include "storage/errors.h"
#include "storage/path.h"

namespace zelvo {
namespace {

// The order matters: when several files hold the same error code, FailedFileOf names the first one
// listed here.
constexpr FileRole kRoles[] = {FileRole::kOldIndex, FileRole::kOldAlbum, FileRole::kOldSong,
                               FileRole::kNewIndex, FileRole::kNewAlbum, FileRole::kNewSong};

}  // namespace

const char* RoleName(FileRole role) {
  switch (role) {
    case FileRole::kOldIndex: return "old index file";
    case FileRole::kOldAlbum: return "old album file";
    case FileRole::kOldSong: return "old song file";
    case FileRole::kNewIndex: return "new index file";
    case FileRole::kNewAlbum: return "new album file";
    case FileRole::kNewSong: return "new song file";
  }
  return "file";
}

bool IsOldRole(FileRole role) {
  return role == FileRole::kOldIndex || role == FileRole::kOldAlbum || role == FileRole::kOldSong;
}

const RecordFile& FileOfRole(const FileSet& files, FileRole role) {
  switch (role) {
    case FileRole::kOldIndex: return files.OldIndex;
    case FileRole::kOldAlbum: return files.OldAlbum;
    case FileRole::kOldSong: return files.OldSong;
    case FileRole::kNewIndex: return files.NewIndex;
    case FileRole::kNewAlbum: return files.NewAlbum;
    // Leaves the switch so that the return below ends every path with a valid reference.
    case FileRole::kNewSong: break;
  }
  return files.NewSong;
}

std::string OpenHint(std::int32_t code, OpenRefusal why, bool old_file) {
  // The refusal goes first because it is more exact than the code; the code is looked at only for
  // kNone.
  switch (why) {
    case OpenRefusal::kNotRegular:
      return "not a plain file (a folder, a device, a FIFO or a socket): the conversion uses plain "
             "files only";
    case OpenRefusal::kLink:
      return "a symbolic link: the conversion never writes through one; remove the link";
    case OpenRefusal::kHardLinks:
      return "has other hard links, which the conversion would change too; remove them";
    case OpenRefusal::kReadOnlyMark:
      return old_file ? "the conversion opens the old files for writing too, although it never "
                        "writes them: give this file write permission"
                      : "the conversion must replace this file: give it write permission";
    case OpenRefusal::kHeldElsewhere: return "another program has this file open";
    case OpenRefusal::kNone: break;
  }
  switch (code) {
    case io::kPathNotFound: return "its folder does not exist";
    case io::kTooManyOpenFiles: return "the process may open too few files: raise the limit (ulimit -n)";
    case io::kAccessDenied:
      return old_file ? "no permission to open it for reading and writing"
                      : "no permission to create or replace it in its folder";
    case io::kDiskFull: return "the disk is full";
    // An empty hint makes DescribeFailedFile leave out the colon as well.
    default: return "";
  }
}

std::optional<FailedFile> FailedFileOf(const FileSet& files, const std::exception& error) {
  const auto* io = dynamic_cast<const EInOutError*>(&error);
  if (io == nullptr) {
    // These two types are not matched by error code, so the old index is named for them without a
    // search, provided it has a name at all.
    bool record = dynamic_cast<const EConvertError*>(&error) != nullptr ||
                  dynamic_cast<const ELimitError*>(&error) != nullptr;
    if (!record || files.OldIndex.state() == RecordFile::State::kUnnamed) return std::nullopt;
    return FailedFile{FileRole::kOldIndex, files.OldIndex.name(),
                      "zelvo-convert --check names the index record and its field"};
  }
  for (FileRole role : kRoles) {
    const RecordFile& file = FileOfRole(files, role);
    // A file that was never given a name cannot be the one that failed, whatever its last error
    // says.
    if (file.state() == RecordFile::State::kUnnamed || file.last_error() != io->Code()) continue;
    return FailedFile{role, file.name(), OpenHint(io->Code(), file.refusal(), IsOldRole(role))};
  }
  // An I/O error whose code no named file holds is left without a file rather than blamed on a
  // guess.
  return std::nullopt;
}

std::string DescribeFailedFile(const FailedFile& failed) {
  std::string text = std::string(RoleName(failed.role)) + " " + PathFileName(failed.name);
  if (!failed.hint.empty()) text += ": " + failed.hint;
  return text;
}

}  // namespace zelvo
