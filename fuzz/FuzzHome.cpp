#include "FuzzHome.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "platform/FileSystem.h"

namespace fuzz {
namespace {

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "fuzz home: %s\n", why.c_str());
    std::abort();
}

std::string TempRoot() {
    if (const char* dir = std::getenv("FUZZ_TMPDIR"); dir && *dir) return dir;
    if (platform::IsDirectory("/dev/shm")) return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

}  // namespace

FuzzHome::FuzzHome() {
    RequireGbkLiterals();
    std::string tmpl = TempRoot() + "/station-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) Die("cannot make a directory like " + tmpl);
    path_ = tmpl;
    clock_.SetLocal(2026, 5, 6, 9, 0, 0);
}

FuzzHome::~FuzzHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void FuzzHome::Write(std::string_view rel, std::string_view data) const {
    std::string p = File(rel);
    platform::CreateDirectories(std::filesystem::path(p).parent_path().string());
    if (int e = platform::WriteWholeFile(p, data)) Die("cannot write " + p + ": " + platform::ErrorText(e));
}

void FuzzHome::Empty(std::string_view rel) const {
    std::string dir = File(rel);
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(dir, "*", files) != 0) return;
    for (const auto& f : files)
        if (!f.isDirectory) platform::RemoveFile(dir + "/" + f.name);
}

void FuzzHome::SilenceDayLog(std::string_view module) const {
    Silence(logs::DayLogFile(Dir(), module, clock_));
}

void FuzzHome::Silence(std::string_view where) const {
    std::string path(where);
    platform::CreateDirectories(std::filesystem::path(path).parent_path().string());
    platform::RemoveFile(path);
    if (::symlink("/dev/null", path.c_str()) != 0) Die("cannot link " + path + " to /dev/null");
}

void RequireGbkLiterals() {
    // "上载成功" in GBK
    if (std::string_view(logs::kUploadSuccess) != "\xC9\xCF\xD4\xD8\xB3\xC9\xB9\xA6")
        Die("the station's literals are not GBK: build with fuzz/CMakeLists.txt");
}

}  // namespace fuzz
