// Shared helpers for the engine's tests: temporary folders and files, the sample game written
// by the built tool, free UDP ports, and the built engine run as a child process.
#pragma once

#include <string>

// A fresh folder under the system's temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string path_;
};

// Writes bytes to a file, creating its folders.
void Test_WriteFile(const std::string& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string Test_ReadFile(const std::string& path);
// Writes the sample game into dir with the built make-sample-game tool (its output
// discarded); false when the tool failed.
bool Test_MakeSampleGame(const std::string& dir);

#include <vector>

// A UDP port that was free a moment ago: the system picks it (bind to port 0 on every
// address), and the socket is closed again, so that an engine started right after can bind
// it. Ports picked this way never collide with each other while held, and the system hands
// them out at random, so tests running side by side do not meet on one.
int Test_FreeUdpPort();

// The built engine run as a child process in a folder, with pipes to its standard input and
// from its standard output and error (one stream). Every wait is bounded; the destructor
// kills a child that is still running.
class EngineProcess {
public:
    EngineProcess() = default;
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool Start(const std::string& dir, const std::vector<std::string>& arguments);
    void Write(const std::string& text);
    // Reads output until it holds needle (after the first `from` bytes) or the time runs out.
    bool WaitFor(const std::string& needle, double seconds, size_t from = 0);
    // Closes standard input and waits for the exit; the exit code, or -1 when it had to be
    // killed (or was ended by a signal).
    int Finish(double seconds);
    // Sends the process a signal.
    void Signal(int signal_number);
    const std::string& Output() const { return output_; }

private:
    void ReadAvailable(int wait_ms);

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
};
