#pragma once
// A temporary home directory for one test, removed again when the test ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/FileSystem.h"
#include "support/RemoveTree.h"

namespace testing_support {

class TempHome {
  public:
    TempHome() {
        // a new directory of a random name, made by whoever gets it first (as mkdtemp does)
        std::random_device random;
        std::string base = std::filesystem::temp_directory_path().string();
        // the station joins with '/', and Windows takes it as well: one separator throughout
        for (auto& c : base)
            if (c == '\\') c = '/';
        while (!base.empty() && base.back() == '/') base.pop_back();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "station-test-%08x", static_cast<unsigned>(random()));
            path_ = base + platform::kPathSep + name;
            if (platform::CreateDirectory(path_) == 0) break;
        }
    }
    ~TempHome() {
        // a detached script of a test may still write into the home while it goes: try a few times
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (RemoveTree(path_)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // The directory without a trailing separator, and with one (as settings hold directories).
    const std::string& Path() const { return path_; }
    std::string Dir() const { return path_ + platform::kPathSep; }
    std::string File(std::string_view rel) const { return Dir() + std::string(rel); }

    // Writes a file below the home, creating its directories.
    void Write(std::string_view rel, std::string_view data) const {
        std::string p = File(rel);
        platform::CreateDirectories(std::filesystem::path(p).parent_path().string());
        platform::WriteWholeFile(p, data);
    }
    std::string Read(std::string_view rel) const {
        std::string data;
        platform::ReadWholeFile(File(rel), data);
        return data;
    }
    bool Exists(std::string_view rel) const { return platform::FileExists(File(rel)); }

  private:
    std::string path_;
};

}  // namespace testing_support
