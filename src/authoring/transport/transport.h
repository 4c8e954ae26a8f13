// The transport keys of a run from loose files that no editor and no capture drives: Space
// pauses and plays, Left and Right move to the start of the bar before or after the one
// playing, Page Up and Page Down eight bars, Home to the start, [ and ] to the mark before or
// after the row playing.
// Depends on: util/music, util/sync (marks), SDL's key symbols.
#pragma once

#include <cstdint>
#include <vector>

#include "util/sync/marks.h"

class Music;

// Where a transport key moves the music from `row`: the first row of a bar, or a mark's row;
// -1 for any other key, and for [ or ] with no mark that way.
int32_t transport_row(int key, double row, const std::vector<Mark>& marks);

// Moves the music for a transport key and logs where to; false for any other key. A key that
// would move past the music's last bar (the music is `music_seconds` long) does nothing.
bool transport_key(int key, Music& music, double music_seconds, const std::vector<Mark>& marks);
