// The whole host started inside a test's process the way the program's entry point starts it:
// the game folder made current and used as the base folder, the command line stored as the
// argument list, and a memory block kept for the rest of the process. The host is never shut
// down, so a process starts it once.
#pragma once

#include <string>
#include <vector>

// Starts the host in dir with the command line after the program name and memory_size bytes
// of memory.
void Test_StartHost(const std::string& dir, const std::vector<std::string>& arguments, int memory_size);
