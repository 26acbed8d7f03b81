// The bytes of a file in tests/fixtures.
#ifndef KOV_TESTS_FIXTURE_FILE_H
#define KOV_TESTS_FIXTURE_FILE_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovtest {

inline std::vector<std::uint8_t> FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(KOV_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace kovtest

#endif
