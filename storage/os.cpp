// The layer in use, on every platform.
#include "storage/os.h"

namespace zelvo {
namespace {

OsLayer* current_layer = nullptr;

}  // namespace

OsLayer& Os() { return current_layer != nullptr ? *current_layer : PlatformOsLayer(); }

ScopedOsLayer::ScopedOsLayer(OsLayer& layer) : previous_(current_layer) { current_layer = &layer; }

ScopedOsLayer::~ScopedOsLayer() { current_layer = previous_; }

}  // namespace zelvo
