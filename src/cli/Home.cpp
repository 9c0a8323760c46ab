/*
 * Holds one process-wide home in a function-local static, built from an empty path until SetHome
 * replaces it.
 */
#include "cli/Home.h"

#include <utility>

namespace cli {
namespace {

platform::HomeLayout& Held() {
    static platform::HomeLayout home("");
    return home;
}

}  // namespace

const platform::HomeLayout& Home() {
    return Held();
}

void SetHome(platform::HomeLayout home) {
    Held() = std::move(home);
}

}  // namespace cli
