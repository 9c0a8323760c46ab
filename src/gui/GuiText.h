#pragma once
// The one place where the station's GBK texts become Qt's QString and back. The core speaks GBK
// bytes; a dialog decodes a text once when it shows it and encodes what the operator typed once when
// it hands it to the core.
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace gui {

// The QString of a GBK text; bytes that are not GBK show as U+FFFD rather than being dropped.
QString FromGbk(std::string_view gbk);

// The GBK bytes of a text; characters GBK cannot hold become '?'.
std::string ToGbk(const QString& text);

// As ToGbk, cut to at most `maxBytes` bytes without splitting a two-byte character, as a field of
// that width holds it.
std::string ToGbk(const QString& text, std::size_t maxBytes);

}  // namespace gui
