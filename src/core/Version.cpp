// The core library's own translation unit; the folders' libraries hold the code.
namespace station {
const char* CoreVersion() {
    return "0.1";
}
}  // namespace station
