// Where a run sends what it makes of the three new files.
//
// The passes fill every new record the same way whatever the run is for;
// what becomes of the records, and what a new file's record count is, is
// the one thing that differs:
//   - the conversion creates the files, appends each record and makes them
//     durable (WrittenNewFiles, below);
//   - the check probes the files as the conversion would open them and
//     counts the records it would append (check.cpp);
//   - the verification opens the files that are there for reading and
//     compares each record with the bytes at its place (verify.cpp).
#pragma once

#include <cstdint>

#include "conversion/conversion.h"
#include "conversion/file_set.h"

namespace zelvo {

// The three new files, in the order in which a run opens them.
enum class NewFile { kIndex, kAlbum, kSong };

// The role of new file which in its collection.
constexpr FileRole RoleOf(NewFile which) {
  return static_cast<FileRole>(static_cast<int>(FileRole::kNewIndex) + static_cast<int>(which));
}

class NewFiles {
 public:
  virtual ~NewFiles() = default;

  // Opens the new files of names once the old files of files are open and
  // counted.  Throws the error that ends the run there.
  virtual void Open(FileSet& files, const CollectionNames& names) = 0;
  // The whole records of new file which now: where the next record
  // appended to it goes.
  virtual std::int32_t RecordCount(NewFile which) = 0;
  // Appends record at the end of new file which, at the record number that
  // RecordCount gives at that moment.
  virtual void Append(NewFile which, const void* record) = 0;
  // The passes are done and the old files closed: the new files are
  // complete.  Throws when they cannot be made so.
  virtual void Finish() = 0;
  // Whether Append looks at a record's bytes: where it does not (the
  // check counts records only), a song's fields need not be converted.
  virtual bool TakesRecordBytes() const { return true; }
  // Whether the run is to stop before its next pass: whoever takes what is
  // found has had enough.
  virtual bool Stopped() const { return false; }
};

// The conversion's: the new files created (or emptied), written record by
// record, and handed to the device at the end.
class WrittenNewFiles final : public NewFiles {
 public:
  void Open(FileSet& files, const CollectionNames& names) override;
  // Both run for every record, so inline below: a caller that holds the
  // class itself calls them without a virtual call.
  std::int32_t RecordCount(NewFile which) override;
  void Append(NewFile which, const void* record) override;
  void Finish() override;
  // The file that Append writes which to.  REQUIRES: Open ran.
  RecordFile& File(NewFile which) { return FileOf(*files_, RoleOf(which)); }

 private:
  FileSet* files_ = nullptr;  // REQUIRES: Open ran
};

inline std::int32_t WrittenNewFiles::RecordCount(NewFile which) {
  std::int32_t count = zelvo::RecordCount(File(which));
  CheckIo();
  return count;
}

inline void WrittenNewFiles::Append(NewFile which, const void* record) {
  RecordFile& file = File(which);
  // At the record number that the file's count gives now, never from a
  // counter of ours.
  std::int32_t end = zelvo::RecordCount(file);
  CheckIo();
  SeekRecord(file, end);
  CheckIo();
  WriteRecord(file, record);
  CheckIo();
}

}  // namespace zelvo
