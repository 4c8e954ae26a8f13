// The transport keys of a run from loose files that no editor and no capture drives: Space
// pauses and plays, Left and Right move to the start of the bar before or after the one
// playing, Page Up and Page Down eight bars, Home to the start.
// Depends on: util/music, SDL's key symbols.
#pragma once

#include <cstdint>

class Music;

// Where a transport key moves the music from `row`: the first row of a bar; -1 for any other key.
int32_t transport_row(int key, double row);

// Moves the music for a transport key and logs where to; false for any other key. A key that
// would move past the music's last bar (the music is `music_seconds` long) does nothing.
bool transport_key(int key, Music& music, double music_seconds);
