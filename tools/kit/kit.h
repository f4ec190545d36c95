// Content kit: writers for every file format the engine reads, for test fixtures and the
// sample game.
#pragma once
