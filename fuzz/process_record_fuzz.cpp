// ReadProcessRecord over any record file, followed from its start as the console follows it: every
// record read moves the position on and fills all five fields.
#include <cstdlib>

#include "FuzzHome.h"
#include "log/ProcessRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    logs::LogContext ctx{home.Path(), "FUZ", &home.Clock()};
    static const std::string rel = logs::RecordFilePath(ctx).substr(home.Dir().size());
    home.Write(rel, fuzz::AsText(data, size));

    std::int64_t position = 0;
    logs::ProcessRecord record;
    for (;;) {
        std::int64_t before = position;
        int r = logs::ReadProcessRecord(ctx, position, record);
        if (r == logs::kRecordEnd) {
            if (position != before || record != logs::ProcessRecord{}) std::abort();
            break;
        }
        if (r != logs::kRecordRead || position <= before || position > static_cast<std::int64_t>(size))
            std::abort();
        for (const std::string* f : {&record.FileName, &record.ProcessType, &record.CreatedTime,
                                     &record.ProcessedTime, &record.Result})
            if (f->empty()) std::abort();
    }
    return 0;
}
