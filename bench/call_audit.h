// Counts the OS calls of one conversion, pass by pass, through the OS seam.
//
// A pass is one index record with its album and songs.  The progress report
// after each pass splits the count into passes; from those the audit finds
// what a pass costs whatever its songs (per_album) and what each song adds
// (per_song), and checks that every pass but the first costs exactly
// per_album + per_song × its songs.  The first pass also carries the opening
// of the six files, so it goes with the closing into per_run.
#pragma once

#include <cstdint>
#include <string>

#include "bench/collection_generator.h"
#include "bench/counting_os_layer.h"

namespace zelvo::bench {

struct CallAudit {
  OsCallCounts total;
  OsCallCounts per_album;
  OsCallCounts per_song;
  OsCallCounts per_run;  // total less per_album and per_song for every pass
  std::int32_t passes = 0;
  std::int32_t passes_off = 0;  // passes after the first that do not fit
};

// Converts the collection <folder>/<base> once under a counting layer.
// REQUIRES: the plan's index has at least three records, and two of those
// after the first differ in song count.  Throws what the conversion throws,
// and std::invalid_argument when the plan cannot separate songs from albums.
CallAudit AuditConversionCalls(const CollectionPlan& plan, const std::string& folder,
                               const std::string& base);

// The design's budget: a song costs one read, one size query and one write
// (3 calls), an album whatever its songs two reads, five size queries and two
// writes (9 calls).
inline constexpr OsCallCounts kSongBudget{.read = 1, .write = 1, .size = 1};
inline constexpr OsCallCounts kAlbumBudget{.read = 2, .write = 2, .size = 5};

// True when every pass of the audit fits the budget exactly.
bool WithinBudget(const CallAudit& audit);

// Prints the audit's per-song, per-album and per-run counts under the name,
// and whether the floor made the same calls.
void PrintAudit(const char* name, const CallAudit& audit, bool floor_calls_match);

}  // namespace zelvo::bench
