/*
 * Routes the shared clock's lookup and replacement through the current Environment, which receives
 * the new clock.
 */
#include "platform/Clock.h"

#include "platform/Environment.h"

namespace platform {

Clock &Clock::shared()
{
    return Environment::current().clock();
}

void Clock::setShared(std::unique_ptr<Clock> clock)
{
    Environment::current().replace(std::move(clock));
}

} // namespace platform
