#pragma once

namespace velvena {

// Sets the allocator up for the program's life: the heap grows in large steps and its first step
// is backed by huge pages where the system offers them. Called first thing in main, before the
// application object allocates anything of weight.
void PrepareHeap();

} // namespace velvena
