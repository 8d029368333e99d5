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
#include "bench/floor_passes.h"
#include "storage/os.h"

namespace zelvo::bench {

// Opens the six files, makes every pass's calls, closes the six files.
void FloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
              OsLayer& os);

// FloorRun's calls made on the system itself, not through the program's OS
// layer: the open flags, checks, locks and flushes that the layer makes,
// every size asked as the layer asks it.  What the conversion cannot go
// below, with nothing of the program's own between it and the system.
//
// For the check and the verification, the floor of their own calls: the old
// files opened as the conversion opens them, the new ones as each opens
// them (probed and locked; opened to be read), every old record read, and
// for the verification every new one; no size asked per record.
void DirectFloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                    FloorMode mode = FloorMode::kConvert);

// buffer grows to the largest transfer on the first run and is reused.
void BulkCopyRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                 OsLayer& os, std::vector<char>& buffer);

}  // namespace zelvo::bench
