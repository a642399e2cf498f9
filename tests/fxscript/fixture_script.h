// The feather script, read byte for byte from the fixture.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadFixture(const char* name) {
    std::ifstream file(std::string("tests/fxscript/fixtures/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::string FeatherScript() {
    return ReadFixture("feather_script.txt");
}
