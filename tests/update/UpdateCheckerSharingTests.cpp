#include "RetunerProcessor.h"
#include "UpdateChecker.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Whether a pointer shares ownership with a weak reference, even an expired one. Addresses
    cannot tell: a new object may be built where the old one was. An expired weak reference still
    holds its ownership record, so no new object can share that. */
bool sameObject (const std::weak_ptr<UpdateChecker>& earlier, const std::shared_ptr<UpdateChecker>& later)
{
    return ! earlier.owner_before (later) && ! later.owner_before (earlier);
}
} // namespace

TEST (UpdateCheckerSharing, OneCheckerPerProcessWhileAnyoneHoldsIt)
{
    std::weak_ptr<UpdateChecker> first;

    {
        auto a = getSharedUpdateChecker();
        auto b = getSharedUpdateChecker();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        first = a;

        a.reset();
        EXPECT_FALSE (first.expired()) << "b still holds it";
        EXPECT_TRUE (sameObject (first, b));
    }

    EXPECT_TRUE (first.expired()) << "destroyed with its last holder";

    // Concurrent first use from several threads still creates a single instance.
    std::vector<std::shared_ptr<UpdateChecker>> seen (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = getSharedUpdateChecker(); });

    for (auto& t : threads)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    EXPECT_FALSE (sameObject (first, seen[0])) << "created afresh after the last holder let go";

    for (const auto& s : seen)
        EXPECT_EQ (s, seen[0]);
}

TEST (UpdateCheckerSharing, ProcessorsShareOneCheckerAndTheLastReleasesIt)
{
    std::weak_ptr<UpdateChecker> shared;

    {
        auto one = std::make_unique<RetunerProcessor>();
        auto two = std::make_unique<RetunerProcessor>();
        ASSERT_NE (one->updateChecker, nullptr);
        EXPECT_EQ (one->updateChecker, two->updateChecker);
        shared = one->updateChecker;

        one.reset();
        EXPECT_FALSE (shared.expired());
        EXPECT_EQ (two->updateChecker, shared.lock());
    }

    EXPECT_TRUE (shared.expired());

    RetunerProcessor three;
    ASSERT_NE (three.updateChecker, nullptr);
    EXPECT_FALSE (sameObject (shared, three.updateChecker)) << "created afresh for the next processor";
}
