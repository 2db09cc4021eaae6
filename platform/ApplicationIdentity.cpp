/*
 * Keeps the registered identity in one file-local pointer that current() reads and setCurrent()
 * overwrites, without owning it or taking any lock.
 */
#include "platform/ApplicationIdentity.h"

namespace platform {

namespace {
ApplicationIdentity *g_current = nullptr;   // main thread only
} // namespace

ApplicationIdentity *ApplicationIdentity::current()
{
    return g_current;
}

void ApplicationIdentity::setCurrent(ApplicationIdentity *identity)
{
    g_current = identity;
}

} // namespace platform
