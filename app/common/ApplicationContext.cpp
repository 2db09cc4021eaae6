#include "app/common/ApplicationContext.h"

namespace {
ApplicationContext *g_current = nullptr;
} // namespace

ApplicationContext *ApplicationContext::current()
{
    return g_current;
}

void ApplicationContext::setCurrent(ApplicationContext *context)
{
    g_current = context;
}
