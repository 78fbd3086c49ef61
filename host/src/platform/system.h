// What the host needs of the operating system besides the application shell: a thread with a
// stack of a chosen size, and the cryptographic random source. A backend (platform/posix/)
// defines these; the executable and the test programs choose it.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace orvella::platform {

using ThreadBody = void (*)(void* data);

// Runs `body(data)` on a new thread with a stack of `stackBytes` and waits for it to end. Fails
// with the system's description of the error when the thread cannot be started.
std::expected<void, std::string> runOnThread(std::size_t stackBytes, ThreadBody body, void* data);

// The signature of runOnThread, so that a caller can be handed another one.
using ThreadRunner = std::expected<void, std::string> (*)(std::size_t stackBytes, ThreadBody body,
                                                          void* data);

// Fills `out` from the operating system's cryptographic random source.
std::expected<void, std::string> fillRandom(std::span<std::byte> out);

}  // namespace orvella::platform
