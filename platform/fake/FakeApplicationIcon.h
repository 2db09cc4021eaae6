#pragma once
// The application icon for tests: records every image handed to it.

#include "platform/ApplicationIcon.h"

#include <QList>

namespace platform {

class FakeApplicationIcon : public ApplicationIcon
{
public:
    void setIcon(const QImage &image) override { m_images.append(image); }

    const QList<QImage> &images() const { return m_images; }
    int setCount() const { return int(m_images.size()); }
    QImage current() const { return m_images.isEmpty() ? QImage() : m_images.last(); }
    void clear() { m_images.clear(); }

private:
    QList<QImage> m_images;
};

} // namespace platform
