/*
 * Gives a fuzz program a temporary directory of its own, writes input files there and sends chosen
 * logs to /dev/null. The constructor checks the literals, makes the directory and sets the clock;
 * Write, Empty and SilenceDayLog then build their paths on that directory. Failed set-up steps end
 * in Die, while failed removals go unreported.
 */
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
    // mkdtemp overwrites the six X characters in place, so tmpl then holds the real name.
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

// A relative path counts from the working directory at the time of the call, so a log that is
// written by relative path below the home is silenced after Enter, not before.
void FuzzHome::Silence(std::string_view where) const {
    std::string path(where);
    platform::CreateDirectories(std::filesystem::path(path).parent_path().string());
    // symlink fails when the name exists, so an earlier file or link goes first.
    platform::RemoveFile(path);
    if (::symlink("/dev/null", path.c_str()) != 0) Die("cannot link " + path + " to /dev/null");
}

void FuzzHome::Enter(int* argc, char*** argv) const {
    // Static because libFuzzer goes on using these pointers after Enter returns.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    std::string cwd = platform::GetCurrentDirectory() + "/";
    auto absolute = [&cwd](std::string_view p) {
        return p.empty() || p[0] == '/' ? std::string(p) : cwd + std::string(p);
    };
    const std::string_view pathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=", "-features_dir="};
    args.assign(*argv, *argv + *argc);
    bool forks = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        forks = forks || args[i].rfind("-fork=", 0) == 0 || args[i].rfind("-jobs=", 0) == 0;
        std::string& a = args[i];
        if (a.empty()) continue;
        if (a[0] != '-') {
            a = absolute(a);
            continue;
        }
        // With /work as the starting directory, -dict=d.txt becomes -dict=/work/d.txt, while an
        // empty value stays empty.
        for (std::string_view flag : pathFlags)
            if (a.compare(0, flag.size(), flag) == 0) a = std::string(flag) + absolute(a.substr(flag.size()));
    }
    // jobs are started by the program's own path, which libFuzzer does not let us change
    if (forks && !args.empty() && args[0][0] != '/' && args[0].find('/') != std::string::npos)
        Die("fork mode needs the program started by its absolute path (fuzz/run.sh does)");
    // Pointers are taken only once all the strings are final, since changing a string can move its
    // text.
    pointers.clear();
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argv = pointers.data();
    if (::chdir(path_.c_str()) != 0) Die("cannot enter " + path_);
}

// GBK takes eight bytes for the four characters and UTF-8 twelve, so an unconverted build fails
// the comparison.
void RequireGbkLiterals() {
    // "上载成功" in GBK
    if (std::string_view(logs::kUploadSuccess) != "\xC9\xCF\xD4\xD8\xB3\xC9\xB9\xA6")
        Die("the station's literals are not GBK: build with fuzz/CMakeLists.txt");
}

}  // namespace fuzz
