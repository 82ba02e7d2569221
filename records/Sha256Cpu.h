#pragma once

#include <cstddef>
#include <cstdint>

// SHA-256's block function on the CPU's SHA instructions, compiled for them alone so that
// the rest of the build runs on any x86-64; elsewhere never available.
namespace records::sha256cpu {

// Whether this CPU has the instructions (asked of the CPU itself).
bool available();

// Runs `blocks` 64-byte blocks at `data` through the eight words of `state`. Only where
// available() is true.
void compress(std::uint32_t state[8], const unsigned char* data, std::size_t blocks);

} // namespace records::sha256cpu
