#pragma once

namespace brimlow::testing {

// Makes the next `count` draws from the kernel's random source fail, as a source that cannot be read
// would. Only in test programs linked with FailingRandomSource.cpp and "--wrap=getrandom".
void failNextRandomDraws(int count);

} // namespace brimlow::testing
