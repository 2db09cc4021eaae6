#pragma once
// Defaults for tests: the stored values live in memory only.

#include "platform/Defaults.h"

namespace platform {

class FakeDefaults : public Defaults
{
protected:
    QVariant storedValue(const QString &key) const override { return m_values.value(key); }
    bool hasStoredValue(const QString &key) const override { return m_values.contains(key); }
    void store(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void erase(const QString &key) override { m_values.remove(key); }

private:
    QVariantMap m_values;
};

} // namespace platform
