// Helpers shared by the test binaries: one-time table set-up and, for the
// protocol tests, a child engine process driven over pipes like a GUI does.
#pragma once

#include <string>

// Builds the engine's static tables once per test process.
void test_init_tables();
// Path of a file in tests/data.
std::string test_data_path(const std::string& name);
