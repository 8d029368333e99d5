// The loop over the old index: one pass per old index record.
#include <string>

#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"
#include "storage/decimal.h"

namespace zelvo {
namespace {

// Closes whatever the run leaves open: nothing after a good run, the files
// opened so far after a failure, so that the next run can open them again.
class ReleaseAtExit {
 public:
  explicit ReleaseAtExit(FileSet& files) : files_(files) {}
  ~ReleaseAtExit() { ReleaseFileSet(files_); }
  ReleaseAtExit(const ReleaseAtExit&) = delete;
  ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;

 private:
  FileSet& files_;
};

void ConvertIndexRecord(FileSet& files, RecordBuffers& buffers, std::int32_t i) {
  IndexRecord& old_index = buffers.OldIndex;
  IndexRecord& new_index = buffers.NewIndex;

  SeekRecord(files.OldIndex, i);
  CheckIo();
  ReadRecord(files.OldIndex, &old_index);
  CheckIo();

  CopyWithCut(new_index.IndexText1, 30, old_index.IndexText1);
  CopyWithCut(new_index.IndexText2, 50, old_index.IndexText2);
  CopyWithCut(new_index.IndexText3, 10, old_index.IndexText3);
  new_index.Mark = old_index.Mark;
  std::int32_t album_no = RecordCount(files.NewAlbum);
  CheckIo();
  WriteNumberField(new_index.AlbumNo, album_no);
  WriteNumberField(new_index.FirstSongNo, NextSongNo(files));
  CopyWithCut(new_index.SongCount, 3, old_index.SongCount);

  BuildAlbumRecord(old_index, files, buffers);
  ConvertSongs(old_index, files, buffers);
  AppendAlbumRecord(files, buffers);

  AppendRecord(files.NewIndex, &new_index);
}

}  // namespace

void ConversionRun(FileSet& files, const std::string& folder, const std::string& bare_name,
                   const ProgressReceiver& progress, ConversionSummary* summary) {
  CollectionNames names = BuildCollectionNames(folder, bare_name);
  ReleaseAtExit release(files);

  OpenOldFiles(files, names);
  // The count is taken before the new files exist, so that a collection the
  // new format cannot number leaves them alone.
  std::int32_t n = RecordCount(files.OldIndex);
  CheckIo();
  if (n > kMaxAlbums) throw ELimitError(ELimitError::Limit::kAlbumCount, AlbumLimitMessage(n));
  CreateNewFiles(files, names);

  RecordBuffers buffers;  // all zero: nothing of an earlier collection leaks in
  // The count taken at the start is the number of passes, whatever the file
  // does meanwhile.
  const std::int32_t passes = PassCount(n);
  for (std::int32_t i = 0; i < passes; ++i) {
    ConvertIndexRecord(files, buffers, i);
    if (progress) progress(ProgressPercent(i, passes));
  }

  if (summary != nullptr) {
    summary->albums = passes;
    summary->songs = RecordCount(files.NewSong);
    CheckIo();
  }
  CloseFileSet(files);
}

}  // namespace zelvo
