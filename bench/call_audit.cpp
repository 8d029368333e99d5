/*
 * Runs one conversion through a counting layer, takes the running totals after each pass, and fits
 * a per-song and a per-album cost to them. AuditConversionCalls derives both costs from two passes
 * after the first, the shortest and the longest, then tests the remaining ones against that fit.
 * WithinBudget and PrintAudit read the CallAudit it returns.
 */
#include "bench/call_audit.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "conversion/conversion.h"

namespace zelvo::bench {

CallAudit AuditConversionCalls(const CollectionPlan& plan, const std::string& folder,
                               const std::string& base) {
  const std::vector<IndexEntry>& index = plan.index;
  std::size_t low = 1, high = 1;  // the passes with the fewest and most songs
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (index[i].song_count < index[low].song_count) low = i;
    if (index[i].song_count > index[high].song_count) high = i;
  }
  // The size test comes first, since index[low] is out of range with fewer than two records. Equal
  // counts would make spread zero, and the divisions below divide by it.
  if (index.size() < 3 || index[low].song_count == index[high].song_count) {
    throw std::invalid_argument("the passes after the first all have the same song count");
  }

  CountingOsLayer counter;
  std::vector<OsCallCounts> after_pass;
  after_pass.reserve(index.size());
  {
    ScopedOsLayer use(counter);
    // Destroyed before use, so calls made while files is torn down still reach the counter.
    FileSet files;
    ConversionRun(files, folder, base + ".alb",
                  [&](std::uint16_t) { after_pass.push_back(counter.counts()); });
  }
  if (after_pass.size() != index.size()) throw std::runtime_error("a pass went unreported");

  auto pass = [&](std::size_t i) { return after_pass[i] - after_pass[i - 1]; };
  CallAudit audit;
  audit.total = counter.counts();
  audit.passes = static_cast<std::int32_t>(index.size());
  std::int64_t spread = index[high].song_count - index[low].song_count;
  // If passes of 10 and 14 songs make 12 and 16 reads, a rise of 4 over a spread of 4 gives 1 read
  // per song, and 12 - 10 leaves 2 per album.
  OsCallCounts rise = pass(high) - pass(low);
  // Whole calls per song, or the fit below fails.
  audit.per_song = OsCallCounts{
      rise.open / spread,  rise.lock / spread,        rise.truncate / spread,   rise.read / spread,
      rise.write / spread, rise.sync / spread,        rise.stat / spread,       rise.size / spread,
      rise.close / spread, rise.sync_folder / spread, rise.list_folder / spread};
  audit.per_album = pass(low) - audit.per_song * index[low].song_count;

  std::int64_t songs = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    OsCallCounts expected = audit.per_album + audit.per_song * index[i].song_count;
    // The low pass fits by construction; a remainder lost in the division shows up as a miss at
    // the high pass.
    if (i > 0 && !(pass(i) == expected)) ++audit.passes_off;
    songs += index[i].song_count;
  }
  audit.per_run = audit.total - audit.per_album * audit.passes - audit.per_song * songs;
  return audit;
}

bool WithinBudget(const CallAudit& audit) {
  return audit.passes_off == 0 && audit.per_song == kSongBudget && audit.per_album == kAlbumBudget;
}

void PrintAudit(const char* name, const CallAudit& audit, bool floor_calls_match) {
  auto line = [&](const char* label, const char* what, const OsCallCounts& counts) {
    std::printf("  %-8s %s %lld (%s)\n", label, what, static_cast<long long>(counts.Total()),
                Describe(counts).c_str());
  };
  line(name, "per song", audit.per_song);
  line("", "per album", audit.per_album);
  line("", "per run", audit.per_run);
  std::printf("  %-8s %d passes, %d off that pattern; the floor makes the same calls: %s\n", "",
              audit.passes, audit.passes_off, floor_calls_match ? "yes" : "NO");
}

}  // namespace zelvo::bench
