/*
 * Holds the context of this run in one file-local pointer, which setCurrent() replaces and
 * current() reads.
 */
#include "app/common/ApplicationContext.h"

namespace {
ApplicationContext *g_currentContext = nullptr;
} // namespace

ApplicationContext *ApplicationContext::current()
{
    return g_currentContext;
}

void ApplicationContext::setCurrent(ApplicationContext *context)
{
    g_currentContext = context;
}
