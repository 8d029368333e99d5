// What a user is told about a failed run beyond its message: which file of
// the collection it stopped at, in which role, and what to do about it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "conversion/conversion.h"
#include "storage/errors.h"

namespace zelvo {

// "old index file", "new album file", ...
const char* RoleName(FileRole role);
bool IsOldRole(FileRole role);

// "old index file music.ndx": a file by its role and the last component of
// its name.
std::string RoleAndName(FileRole role, const std::string& name);

// What the user can do about an I/O error with code at the file of source:
// "" when there is nothing more to say than the message.
std::string IoHint(std::int32_t code, const IoErrorSource& source);

// Why a limit of version 1.2x stops a collection: "the new AlbumNo has four
// digits".
const char* LimitReason(ELimitError::Limit limit);

struct FailedFile {
  FileRole role;
  std::string name;  // as the run named it, folder and all
  std::string hint;  // may be ""
};

// The file that a run stopped at with error, as the error tells it: an I/O
// error carries its file (none for a failure of no one file, a folder's
// flush); a number field that holds no number, or a collection beyond the
// new format's limits, is the old index's, of the name old_index.  nullopt
// for any other error.
std::optional<FailedFile> FailedFileOfError(const std::exception& error,
                                            const std::string& old_index);

// "old index file music.ndx: another program has this file open" (the
// name's last component only, the hint when there is one).
std::string DescribeFailedFile(const FailedFile& failed);

}  // namespace zelvo
