#include "support/test_support.h"

#include <mutex>

#include "shell/startup.h"

void test_init_tables() {
  static std::once_flag once;
  std::call_once(once, [] { startup_init_tables(); });
}

std::string test_data_path(const std::string& name) { return std::string(TW_TEST_DATA_DIR) + "/" + name; }
