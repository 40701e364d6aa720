#include "platform/kivbase/PGMethod.h"
#include "platform/kivbase/QNDCoreInFlight.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<QNDPendingCall>;

TEST(InFlight, ATicketCountsUntilItEndsOnceWhicheverWayItEnds)
{
    ASSERT_TRUE(QNDCoreInFlight::isEmpty());
    auto first = QNDCoreInFlight::begin({ "f", "XMLHttpRequest", "send", "cb1" });
    auto method = PGMethod::method(nsstr("Echo"), nsstr("later"), nullptr, nsstr("page"));
    auto second = QNDCoreInFlight::begin(*method, nsstr("cb2").get());
    auto third = QNDCoreInFlight::begin(*method, nullptr);
    EXPECT_FALSE(QNDCoreInFlight::isEmpty());
    EXPECT_EQ(QNDCoreInFlight::pending(),
        (Calls { { "f", "XMLHttpRequest", "send", "cb1" }, { "page", "Echo", "later", "cb2" },
            { "page", "Echo", "later", "" } }));

    // A moved ticket is held once, by its new owner; the old one ends nothing.
    QNDCoreInFlight::Ticket moved = std::move(first);
    EXPECT_FALSE(first.isHeld());
    first.end();
    EXPECT_EQ(QNDCoreInFlight::pending(),
        (Calls { { "f", "XMLHttpRequest", "send", "cb1" }, { "page", "Echo", "later", "cb2" },
            { "page", "Echo", "later", "" } }));
    // Assigning over a held ticket ends the work it held.
    moved = std::move(second);
    EXPECT_EQ(QNDCoreInFlight::pending(),
        (Calls { { "page", "Echo", "later", "cb2" }, { "page", "Echo", "later", "" } }));
    moved.end();
    moved.end();
    EXPECT_EQ(QNDCoreInFlight::pending(), (Calls { { "page", "Echo", "later", "" } }));
    {
        auto gone = std::move(third);
    }
    EXPECT_TRUE(QNDCoreInFlight::isEmpty());
}

} // namespace
