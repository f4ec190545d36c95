// Shared helpers for the engine's tests: temporary folders and the paths of the built programs.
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
