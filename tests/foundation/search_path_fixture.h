// Shared set-up of the file-system tests: a base folder of loose files and pak archives the
// test places, and the search path started over it with the given command-line arguments.
#pragma once

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "tests/core_fixture.h"
#include "tests/support.h"
#include "tools/kit/pak.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

class SearchPathTest : public CoreTest {
protected:
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
    TempDir base;
    // The argument store keeps pointers for the rest of the process.
    static inline std::deque<std::string> arg_storage;
    static inline std::vector<const char*> argv;

    // Loose files and archives below the base directory: a name ending in ".pak" or ".xpak"
    // followed by ':' and a member name puts that member into that archive.
    void Place(const std::map<std::string, std::string>& files)
    {
        std::map<std::string, std::vector<KitPakMember>> paks;
        for (const auto& [where, text] : files) {
            const size_t colon = where.find(':');
            if (colon == std::string::npos)
                Test_WriteFile(base.file(where), text);
            else
                paks[where.substr(0, colon)].push_back(Kit_PakText(where.substr(colon + 1), text));
        }
        for (const auto& [path, members] : paks)
            ASSERT_TRUE(Kit_WritePak(base.file(path), members));
    }

    void Start(const std::vector<std::string>& args)
    {
        argv.assign(1, "");
        for (const std::string& arg : args)
            argv.push_back(arg_storage.emplace_back(arg).c_str());
        Args_Init(int(argv.size()), argv.data());
        host_startup.basedir = base.path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        com_proghack = 0;
        COM_SetupSearchPath();
    }
};
