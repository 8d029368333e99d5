// The conversion's new files: created, appended to, made durable.
#include "conversion/new_files.h"

#include "conversion/collection_files.h"

namespace zelvo {
namespace {

// A new file is never one of the old ones under another name.
void OpenNewApart(FileSet& files, RecordFile& file, const std::string& path,
                  std::uint32_t record_size) {
  const OldFileSet old_files = OldFilesOf(files);
  AssignName(file, path);
  OpenNew(file, record_size, old_files);
  CheckIo();
}

}  // namespace

void WrittenNewFiles::Open(FileSet& files, const CollectionNames& names) {
  files_ = &files;
  try {
    OpenNewApart(files, files.NewIndex, names.NewIndex, RecordSizeOf(FileRole::kNewIndex));
    OpenNewApart(files, files.NewAlbum, names.NewAlbum, RecordSizeOf(FileRole::kNewAlbum));
    OpenNewApart(files, files.NewSong, names.NewSong, RecordSizeOf(FileRole::kNewSong));
    // Only once all three are open and locked is any of them emptied, so
    // that a run that cannot start leaves every existing file as it was.
    for (RecordFile* file : {&files.NewIndex, &files.NewAlbum, &files.NewSong}) {
      EmptyRecordFile(*file);
      CheckIo();
    }
  } catch (...) {
    // Nor does it leave the files it made: they hold nothing yet.
    for (RecordFile* file : {&files.NewIndex, &files.NewAlbum, &files.NewSong}) {
      RemoveCreatedFile(*file);
    }
    throw;
  }
}

RecordFile& WrittenNewFiles::File(NewFile which) {
  switch (which) {
    case NewFile::kIndex: return files_->NewIndex;
    case NewFile::kAlbum: return files_->NewAlbum;
    case NewFile::kSong: break;
  }
  return files_->NewSong;
}

std::int32_t WrittenNewFiles::RecordCount(NewFile which) {
  std::int32_t count = zelvo::RecordCount(File(which));
  CheckIo();
  return count;
}

void WrittenNewFiles::Append(NewFile which, const void* record) {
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

void WrittenNewFiles::Finish() {
  // "klaar" means on the device: each new file's records, then the folder's
  // entries for the files the run created.
  for (RecordFile* file : {&files_->NewIndex, &files_->NewAlbum, &files_->NewSong}) {
    FlushRecordFile(*file);
    CheckIo();
    CloseRecordFile(*file);
    CheckIo();
  }
  FlushFolderOf(files_->NewIndex);
  CheckIo();
}

}  // namespace zelvo
