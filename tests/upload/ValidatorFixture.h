#pragma once
// A temporary home whose day logs the validators write into, read back line by line without the
// time prefix; and the UTF-8 view of the GBK texts, so expected messages are written as the system
// shows them and a character GBK lacks cannot slip through as '?'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/HVLog.h"
#include "platform/FixedClock.h"
#include "platform/Gbk.h"
#include "support/TempHome.h"
#include "upload/CheckContext.h"

namespace sample {

inline std::string Utf8(std::string_view gbk) {
    return platform::GbkToUtf8(gbk);
}
inline std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class ValidatorTest : public ::testing::Test {
  protected:
    ValidatorTest() {
        clock.SetLocal(2026, 5, 6, 7, 8, 9);
        logs::HVLogConfigure(home.Dir(), clock);
        ctx.module = "station";
    }
    ~ValidatorTest() override { logs::HVLogConfigure("", platform::DefaultClock()); }

    // The entries of a module's day log, in UTF-8, without their "hh:mm:ss " prefix.
    std::vector<std::string> Log(const std::string& module) const {
        std::string text = home.Read("log/" + module + "/" + module + "20260506.log");
        std::vector<std::string> entries;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            entries.push_back(Utf8(text.substr(pos + 9, end - pos - 9)));
            pos = end + 2;
        }
        return entries;
    }

    testing_support::TempHome home;
    platform::FixedClock clock;
    upload::CheckContext ctx;
    std::string err;
};

}  // namespace sample
