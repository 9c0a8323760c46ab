#include "upload/SendPassRecord.h"

#include <gtest/gtest.h>

namespace {

// What `status` is told of a send pass: a pass that could not do its work (a directory, a move, MQ
// that ended it) is failed, one that refused files found faults.
TEST(SendPassResult, APassThatMqEndedIsFailedNotHealthy) {
    struct Case {
        const char* what;
        upload::SendSummary summary;
        logs::PassResult result;
    };
    upload::SendSummary held;
    held.heldByMq = true;
    held.mqReason = 2053;
    upload::SendSummary refused;
    refused.filesFailed = 1;
    upload::SendSummary unmoved;
    unmoved.filesNotMoved = 1;
    for (const Case& c : {Case{"all went out", {}, logs::PassResult::Ok},
                          Case{"a file refused", refused, logs::PassResult::Faults},
                          Case{"a file not moved", unmoved, logs::PassResult::Failed},
                          Case{"ended by MQ", held, logs::PassResult::Failed}})
        EXPECT_EQ(upload::SendPassResult(c.summary), c.result) << c.what;
}

}  // namespace
