#pragma once
// ApplicationFeatures that hands every step and question to another set (not owned), so that a
// subclass can replace one step and keep the rest.

#include "app/ApplicationFeatures.h"

class ForwardingApplicationFeatures : public ApplicationFeatures
{
public:
    explicit ForwardingApplicationFeatures(ApplicationFeatures &target) : m_target(target) {}

#define AMPERVALE_STEP(Result, name, parameters, arguments)                                        \
    Result name parameters override { return m_target.name arguments; }
    AMPERVALE_FEATURE_STEPS(AMPERVALE_STEP)
#undef AMPERVALE_STEP
#define AMPERVALE_QUESTION(Result, name)                                                           \
    Result name() const override { return m_target.name(); }
    AMPERVALE_FEATURE_QUESTIONS(AMPERVALE_QUESTION)
#undef AMPERVALE_QUESTION

private:
    ApplicationFeatures &m_target;
};
