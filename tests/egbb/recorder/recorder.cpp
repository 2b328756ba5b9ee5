// A stand-in bitbase library for the tests of the engine's side of the
// interface: it answers every probe with a value the test chooses and keeps
// the arguments of the last load and the last probe, which the test reads
// through the extra entry points below. Built as egbbso64.so in a folder of
// its own; with RECORDER_WITHOUT_ENTRY_POINTS it has neither of the two
// entry points the engine looks for.
#include <atomic>
#include <cstring>

namespace {
char load_path[1024];
std::atomic<int> load_cache{-1}, load_options{-1}, load_calls{0};
std::atomic<int> probe_args[9];
std::atomic<int> probe_calls{0};
std::atomic<int> answer{0};
std::atomic<int> load_answer{1};
}  // namespace

extern "C" {

#if !defined(RECORDER_WITHOUT_ENTRY_POINTS)
int load_egbb_5men(char* path, int cache_size, int options) {
  std::strncpy(load_path, path, sizeof load_path - 1);
  load_cache = cache_size;
  load_options = options;
  load_calls++;
  return load_answer;
}

int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3) {
  const int args[9] = {side, white_king, black_king, piece1, square1, piece2, square2, piece3, square3};
  for (int i = 0; i < 9; i++) probe_args[i] = args[i];
  probe_calls++;
  return answer;
}
#else
int load_egbb_4men(char*, int, int) { return 1; }
#endif

// The test's side.
void recorder_set_answer(int value, int load_result) {
  answer = value;
  load_answer = load_result;
}
const char* recorder_load_path() { return load_path; }
void recorder_load_args(int* cache_size, int* options, int* calls) {
  *cache_size = load_cache;
  *options = load_options;
  *calls = load_calls;
}
int recorder_probe_args(int* out) {
  for (int i = 0; i < 9; i++) out[i] = probe_args[i];
  return probe_calls;
}
}
