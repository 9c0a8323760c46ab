#pragma once
// A file held open by someone else without sharing, as another program on Windows holds a file it is
// still writing: nobody else can open it until it is let go. Windows only.
#ifdef _WIN32
#include <windows.h>

#include <string>

namespace testing_support {

class HeldFile {
  public:
    explicit HeldFile(const std::string& path) {
        std::wstring w(path.begin(), path.end());  // the tests' paths are ASCII
        handle_ = ::CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~HeldFile() {
        if (Held()) ::CloseHandle(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace testing_support
#endif
