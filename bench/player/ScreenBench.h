#pragma once
// The player benchmark seen and heard from outside (bench_player_screen.cpp):
// the program's live player (--player room|own) and then ffplay on one stream, recorded from the screen and
// the sound sink. Takes the program's arguments (--player, --seconds S,
// --no-ffplay, --hd); needs an X display. The exit status.
int runScreenBench(int argc, char** argv);
