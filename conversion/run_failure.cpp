/*
 * Turns the error that ended a run into words for the user: the file it stopped at, that file's
 * role and a remedy. FailedFileOfError picks the file from the error's type and takes its hint
 * from IoHint, from LimitReason or from a fixed text; DescribeFailedFile then joins role, name and
 * hint into one line. The functions keep no state and open no files, so they work only from what
 * the error carries and the index name they are given.
 */
#include "conversion/run_failure.h"

#include "conversion/collection_files.h"
#include "storage/path.h"

namespace zelvo {

// kNone is answered before LayoutOf is asked, so an error tied to no file still gets a usable
// word.
const char* RoleName(FileRole role) {
  if (role == FileRole::kNone) return "file";
  return LayoutOf(role).role_name.data();  // each a literal, ending in NUL
}

std::string RoleAndName(FileRole role, const std::string& name) {
  // The std::string around RoleName is needed: two C strings cannot be joined with +.
  return std::string(RoleName(role)) + " " + BareFileName(name);
}

// kNone counts as not old, so IoHint gives it the wording for new files.
bool IsOldRole(FileRole role) {
  return role == FileRole::kOldIndex || role == FileRole::kOldAlbum || role == FileRole::kOldSong;
}

// The refusal is looked at first because it is more exact than the code: a set refusal returns its
// own text, and the code is then not consulted.
std::string IoHint(std::int32_t code, const IoErrorSource& source) {
  const bool old_file = IsOldRole(source.role);
  switch (source.refusal) {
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
    case OpenRefusal::kSameFile:
      // Two roles are involved here: same_as names the other file, while the advice depends on the
      // role of the file that was refused.
      return std::string("the same file as the ") + RoleName(source.same_as) +
             ", through a link or a hard link: " +
             (old_file ? "each old file must be a file of its own; remove the link"
                       : "the conversion would write over what it reads; remove the link");
    case OpenRefusal::kAmbiguousCase:
      return "no file has this name, and more than one has it in another case: rename all but "
             "one";
    case OpenRefusal::kWildcard: return "a file name cannot hold * or ?";
    case OpenRefusal::kNotUnicode:
      return "the name holds half of a UTF-16 surrogate pair, which is no character: rename the "
             "file";
    case OpenRefusal::kFolderUnreadable:
      return "the folder cannot be read: the new files could not be made durable; give the "
             "folder read permission";
    case OpenRefusal::kOtherOwner:
      return old_file ? "it belongs to another user, who has not let you write it; the conversion "
                        "opens the old files for writing too, although it never writes them: "
                        "its owner, or root, must give you write permission"
                      : "it belongs to another user, who has not let you write it; the conversion "
                        "must replace it: its owner, or root, must remove it or give you write "
                        "permission";
    case OpenRefusal::kTwoCases:
      return BareFileName(source.name) + " and " + BareFileName(source.other) +
             " differ only in case, and each would be this new file: remove or rename one of "
             "them";
    // Not refused by the open checks, so the error code below decides.
    case OpenRefusal::kNone: break;
  }
  switch (code) {
    case io::kPathNotFound: return "its folder does not exist";
    case io::kTooManyOpenFiles:
      return "the process may open too few files: raise the limit (ulimit -n)";
    case io::kAccessDenied:
      return old_file ? "no permission to open it for reading and writing"
                      : "no permission to create or replace it in its folder";
    case io::kWriteProtected: return "the file system is mounted read-only";
    case io::kDiskFull: return "the disk is full";
    case io::kNameTooLong: return "the path is too long";
    // An empty hint makes DescribeFailedFile leave out the colon too.
    default: return "";
  }
}

const char* LimitReason(ELimitError::Limit limit) {
  switch (limit) {
    case ELimitError::Limit::kAlbumCount: return "the new AlbumNo has four digits";
    // Leaves the switch for the return below, which also gives the compiler a value on every path.
    // Six digits hold 0-based song numbers up to 999999, as four hold album numbers up to 9999.
    case ELimitError::Limit::kFirstSongNo: break;
  }
  return "the new FirstSongNo has six digits";
}

std::optional<FailedFile> FailedFileOfError(const std::exception& error,
                                            const std::string& old_index) {
  // The pointer form of dynamic_cast yields null for another type instead of throwing, so the
  // types can be tried in turn.
  if (const auto* io = dynamic_cast<const EInOutError*>(&error)) {
    const IoErrorSource& source = io->Source();
    if (source.role == FileRole::kNone) return std::nullopt;
    return FailedFile{source.role, source.name, IoHint(io->Code(), source)};
  }
  // A count of the whole index has no record to name; a field has.
  const auto* limit = dynamic_cast<const ELimitError*>(&error);
  // Must come before the next test, which accepts any ELimitError and would send the user looking
  // for a single record.
  if (limit != nullptr && limit->WhichLimit() == ELimitError::Limit::kAlbumCount) {
    return FailedFile{FileRole::kOldIndex, old_index, LimitReason(limit->WhichLimit())};
  }
  if (limit != nullptr || dynamic_cast<const EConvertError*>(&error) != nullptr) {
    // A general pointer to the check; AddFailedRun in the verification puts the exact place here
    // instead when the summary has one.
    return FailedFile{FileRole::kOldIndex, old_index,
                      "zelvo-convert --check names the index record and its field"};
  }
  return std::nullopt;
}

std::string DescribeFailedFile(const FailedFile& failed) {
  std::string text = RoleAndName(failed.role, failed.name);
  if (!failed.hint.empty()) text += ": " + failed.hint;
  return text;
}

}  // namespace zelvo
