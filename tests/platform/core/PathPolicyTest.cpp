#include "platform/core/PathPolicy.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

SafeFile::PathCheck checked(SafeFile::PathState state, bool canSave)
{
    SafeFile::PathCheck check;
    check.state = state;
    check.reason = QStringLiteral("the system's reason");
    check.canSave = canSave;
    check.saveReason = canSave ? QString() : QStringLiteral("why not");
    return check;
}

} // namespace

// For every state a path can be in, saved or not: what is not saved in the run is told, with a
// reason, and nothing that is told is written over; only what is set aside is neither read nor
// told, and it is made anew.
TEST(PathPolicyTest, WhatIsNotSavedIsToldWithItsReason)
{
    for (const SafeFile::PathState state : SafeFile::kPathStates) {
        for (const bool canSave : {true, false}) {
            SCOPED_TRACE(testing::Message() << "state " << int(state) << (canSave ? ", can be saved" : ", cannot"));
            const PathPolicy::Decision decision = PathPolicy::atStart(checked(state, canSave));
            EXPECT_EQ(decision.told.has_value(), !decision.save);
            if (decision.told) {
                EXPECT_FALSE(decision.reason.isEmpty());
            }
            if (decision.setAside) {
                EXPECT_TRUE(decision.save && !decision.read);
            }
            if (decision.told == SafeFile::FileTrouble::CannotRead) {
                EXPECT_TRUE(decision.forLackOfPermission);
            }
            if (decision.told == SafeFile::FileTrouble::CannotUse) {
                EXPECT_FALSE(decision.forLackOfPermission);
            }
        }
    }
}
