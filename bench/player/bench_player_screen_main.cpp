// bench_player_screen [--seconds S] [--no-ffplay] [--hd]: see ScreenBench.h.
#include "bench/player/ScreenBench.h"

int main(int argc, char** argv) { return runScreenBench(argc, argv); }
