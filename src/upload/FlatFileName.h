#pragma once
// The names the upload directory holds, as the station writes them. Names on Linux are UTF-8 by
// custom; the header, the records and the logs are GBK. A name becomes its GBK form, or is refused:
// one holding a control character (a line feed or tab would start a forged record or log line) and one
// holding a character GBK cannot hold (it would be written garbled) are not sent.
#include <string>
#include <string_view>

namespace upload {

enum class NameVerdict {
    Taken,             // `gbk` is the name's GBK form
    ControlCharacter,  // a byte below 0x20 or 0x7F
    NotGbk,            // UTF-8 that GBK cannot hold, or bytes that are neither UTF-8 nor GBK
};

// The GBK form of `onDisk` (a name without directory): a UTF-8 name converted, an ASCII one as it is,
// a name that is GBK already (written so by a Windows share) as it is. For a refused name `gbk` is its
// shown form (ShownName).
NameVerdict GbkNameOf(std::string_view onDisk, std::string& gbk);

// What a log line or record shows of a name: its GBK form, each control character and each byte GBK
// cannot hold written as \xHH, so it can neither break a line nor come out garbled.
std::string ShownName(std::string_view onDisk);

// The same for a full path: the directory (GBK, from the settings) as it is, the name as ShownName.
std::string ShownPath(std::string_view fullPath);

}  // namespace upload
