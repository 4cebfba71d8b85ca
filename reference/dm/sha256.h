#pragma once
// SHA-256, for the salted password hashes of the reference library's users.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plexudo::reference {

std::array<uint8_t, 32> Sha256(const std::vector<uint8_t>& data);
std::string ToHex(const uint8_t* data, size_t size);
// Random bytes from the system's random device.
std::vector<uint8_t> RandomBytes(size_t count);

}  // namespace plexudo::reference
