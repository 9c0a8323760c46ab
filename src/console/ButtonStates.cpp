/*
 * Keeps the button rules as one string per event and turns them into optional flags. The first
 * ButtonStates call parses all the rows; later calls only index the finished table.
 */
#include "console/ButtonStates.h"

#include <string_view>

namespace console {
namespace {

// 'E' enabled, 'D' disabled, '.' unchanged; columns as kStateButtons:
//                    自动运行 停止 配置 上载 下载 MQ管理 退出 启动MQ 停止MQ
struct Row {
    ConsoleEvent event;
    std::string_view states;
};

constexpr Row kRows[] = {
    {ConsoleEvent::StartUp, "DDDDDEEED"},
    {ConsoleEvent::QueueManagerStarted, "EEEEEDDDE"},
    {ConsoleEvent::QueueManagerStopped, "DDDDDEEED"},
    {ConsoleEvent::AutoRunPressed, "DEDDDDD.."},
    {ConsoleEvent::StopConfirmed, "EDEEE.E.."},
    {ConsoleEvent::DuringUpload, "D.D.DDD.."},
    {ConsoleEvent::AfterUpload, "E.E.E.E.."},
    {ConsoleEvent::DuringDownload, "D.DD.DD.."},
    {ConsoleEvent::AfterDownload, "E.EE..E.."},
    {ConsoleEvent::ReloadFailed, "D........"},
};

ButtonStateRow Parse(std::string_view states) {
    ButtonStateRow row{};
    // Reads nine characters unchecked, so a shorter row would be read past its end. A '.' leaves
    // the entry empty: "D.D" starts false, nullopt, false.
    for (std::size_t i = 0; i < row.size(); ++i)
        if (states[i] != '.') row[i] = states[i] == 'E';
    return row;
}

}  // namespace

const ButtonStateRow& ButtonStates(ConsoleEvent event) {
    static const auto table = [] {
        std::array<ButtonStateRow, std::size(kRows)> rows{};
        // Slots follow the enum value, not the row order, so every event needs its own row.
        for (const Row& r : kRows) rows[static_cast<std::size_t>(r.event)] = Parse(r.states);
        return rows;
    }();
    return table[static_cast<std::size_t>(event)];
}

}  // namespace console
