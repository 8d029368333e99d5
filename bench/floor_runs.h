// The two yardsticks the conversion is measured against, run on the files
// of a generated collection.
//
// FloorRun makes exactly the OS calls that a conversion of the collection
// makes, in the same order, on the same files and at the same positions,
// and nothing else: no record is looked at, no field converted.  It is what
// the design costs, since every record read or written is one OS call.
//
// BulkCopyRun moves the same bytes the cheapest way: each old file read
// whole and each new file written at its full new size, one call each.
//
// Both take the OS layer to call, so that a counting layer can check them;
// the benchmark hands them the real one, the layer the conversion uses.
// Both throw std::runtime_error at the first failed or short call; they
// close their files whatever happens.
#pragma once

#include <string>
#include <vector>

#include "bench/collection_generator.h"
#include "storage/os.h"

namespace zelvo::bench {

// Opens the six files, makes every pass's calls, closes the six files.
void FloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
              OsLayer& os);

// buffer grows to the largest transfer on the first run and is reused.
void BulkCopyRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                 OsLayer& os, std::vector<char>& buffer);

}  // namespace zelvo::bench
