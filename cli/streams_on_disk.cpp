// The standard streams that go to plain files, on every platform.
#include "cli/console.h"

namespace zelvo {

std::vector<StreamOnDisk> StreamsOnDisk() {
  std::vector<StreamOnDisk> streams;
  if (std::optional<FileId> id = StreamFile(StandardStream::kOutput)) {
    streams.push_back({"standard output", *id});
  }
  if (std::optional<FileId> id = StreamFile(StandardStream::kError)) {
    streams.push_back({"standard error", *id});
  }
  return streams;
}

const char* StreamThatIs(const std::vector<StreamOnDisk>& streams, const FileId& id) {
  for (const StreamOnDisk& stream : streams) {
    if (stream.id.SameFileAs(id)) return stream.name;
  }
  return nullptr;
}

}  // namespace zelvo
