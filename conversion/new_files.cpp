// The conversion's new files: created, appended to, made durable.
#include "conversion/new_files.h"

namespace zelvo {

void WrittenNewFiles::Open(FileSet& files, const CollectionNames& names) {
  files_ = &files;
  try {
    for (FileRole role : kNewRoles) {
      OpenInSet(files, names, role, OpenNew);
      CheckIo();
    }
    // Only once all three are open and locked is any of them emptied, so
    // that a run that cannot start leaves every existing file as it was.
    for (FileRole role : kNewRoles) {
      EmptyRecordFile(FileOf(files, role));
      CheckIo();
    }
  } catch (...) {
    // Nor does it leave the files it made: they hold nothing yet.
    for (FileRole role : kNewRoles) RemoveCreatedFile(FileOf(files, role));
    throw;
  }
}

void WrittenNewFiles::Finish() {
  // "klaar" means on the device: each new file's records, then the folder's
  // entries for the files the run created.
  for (FileRole role : kNewRoles) {
    RecordFile& file = FileOf(*files_, role);
    FlushRecordFile(file);
    CheckIo();
    CloseRecordFile(file);
    CheckIo();
  }
  FlushFolderOf(files_->NewIndex);
  CheckIo();
}

}  // namespace zelvo
