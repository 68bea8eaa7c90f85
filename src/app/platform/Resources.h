#pragma once

namespace meterly {

// Registers the app's compiled-in resources (icons); safe to call more than once. The resources
// live in a static library, whose registration the linker would otherwise leave out.
void ensureResources();

}  // namespace meterly
