// What a user is told about a failed run beyond its message: which file of
// the collection it stopped at, in which role, and what to do about it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "conversion/conversion.h"
#include "storage/record_file.h"

namespace zelvo {

// The six roles, in the order in which a run opens the files.
enum class FileRole { kOldIndex, kOldAlbum, kOldSong, kNewIndex, kNewAlbum, kNewSong };

// "old index file", "new album file", ...
const char* RoleName(FileRole role);
bool IsOldRole(FileRole role);
const RecordFile& FileOfRole(const FileSet& files, FileRole role);

// What the user can do about an open that failed with code, when the
// record file refused it for why (kNone when the OS did): "" when there is
// nothing more to say than the message.
std::string OpenHint(std::int32_t code, OpenRefusal why, bool old_file);

struct FailedFile {
  FileRole role;
  std::string name;  // as the run named it, folder and all
  std::string hint;  // may be ""
};

// The file that the run over files stopped at with error: the first file,
// in open order, whose last operation failed with the error's code.  A
// number field that holds no number, or a collection beyond the new
// format's limits, is the old index's.  nullopt for any other error.
std::optional<FailedFile> FailedFileOf(const FileSet& files, const std::exception& error);

// "old index file music.ndx: another program has this file open" (the
// name's last component only, the hint when there is one).
std::string DescribeFailedFile(const FailedFile& failed);

}  // namespace zelvo
