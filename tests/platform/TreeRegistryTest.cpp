/*
 * Exercises TreeRegistry, an in-memory tree of entries kept in named planes, where each entry has
 * a class, a name, an optional location and properties. Lookups that hand back handles (matching,
 * path resolution, iteration, parent, child) add a reference the caller must release. Most tests
 * therefore end by checking that totalReferenceCount is zero. Removing an entry removes its
 * subtree deepest first and signals each handle, and a still-retained handle keeps its count but
 * answers empty. A subclass hook lets a backend refresh properties before each read.
 */
#include "platform/TreeRegistry.h"


#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records the handles one registry signal carried.
template <typename Signal>
QList<RegistryHandle> *record(Registry &registry, Signal signal)
{
    // The list lives on the heap so the caller can hold a reference to it, and deleting it on the
    // registry's destroyed signal ties its lifetime to the registry.
    auto *seen = new QList<RegistryHandle>;
    QObject::connect(&registry, signal, &registry, [seen](RegistryHandle h) { seen->append(h); });
    QObject::connect(&registry, &QObject::destroyed, [seen] { delete seen; });
    return seen;
}

// Root -> platform -> {battery@1, manager -> battery2}; device tree: / -> product, chosen.
struct Fixture
{
    TreeRegistry registry;
    RegistryHandle root, platformDevice, battery, manager, battery2, dtRoot, product;

    Fixture()
    {
        // Parent 0 makes the entry the root of its plane; a second root in the same plane is
        // refused, as the notification test shows.
        root = registry.addEntry(0, kIOServicePlane, "IORegistryEntry", "Root");
        platformDevice = registry.addEntry(root, kIOServicePlane, "IOPlatformExpertDevice", "MacBookPro15,2",
                                           {{"model", QByteArray("MacBookPro15,2")}});
        // The trailing "1" is the entry's location, which the path test addresses with an @1
        // suffix.
        battery = registry.addEntry(platformDevice, kIOServicePlane, "AppleSmartBattery", "AppleSmartBattery",
                                    {{"Voltage", 12315}}, "1");
        manager = registry.addEntry(platformDevice, kIOServicePlane, "AppleSmartBatteryManager", "Manager");
        // battery2 has the same class as battery but sits one level deeper, under manager, so
        // class matching has to walk the whole subtree.
        battery2 = registry.addEntry(manager, kIOServicePlane, "AppleSmartBattery", "Second", {{"Voltage", 11000}});
        // The device-tree plane has its own root, and its entries cannot be reached through
        // service-plane paths.
        dtRoot = registry.addEntry(0, kIODeviceTreePlane, "IOPlatformExpertDevice", "device-tree");
        product = registry.addEntry(dtRoot, kIODeviceTreePlane, "IOService", "product",
                                    {{"product-name", QByteArray("Sample")}});
        registry.addEntry(dtRoot, kIODeviceTreePlane, "IOService", "chosen");
    }

    // Releases one reference per handle, undoing the reference each lookup added.
    void releaseAll(const QList<RegistryHandle> &handles)
    {
        for (RegistryHandle h : handles)
            registry.release(h);
    }
};

} // namespace

TEST(TreeRegistry, MatchesByExactClassOrByNameInIterationOrder)
{
    Fixture f;
    // false matches by class. Results come in depth-first order and each carries one reference,
    // hence a total count of 2.
    auto batteries = f.registry.matchingServices("AppleSmartBattery", false);
    ASSERT_TRUE(batteries.has_value());
    EXPECT_EQ(*batteries, (QList<RegistryHandle>{f.battery, f.battery2}));
    EXPECT_EQ(f.registry.totalReferenceCount(), 2);
    f.releaseAll(*batteries);

    // true matches by name instead; only the first battery carries that name, because the second
    // is named "Second".
    auto byName = f.registry.matchingServices("AppleSmartBattery", true);
    EXPECT_EQ(*byName, QList<RegistryHandle>{f.battery});
    f.releaseAll(*byName);

    auto none = f.registry.matchingServices("IOPMPowerSource", false);   // a superclass does not match
    EXPECT_TRUE(none->isEmpty());
    // Device-tree entries are not services.
    EXPECT_TRUE(f.registry.matchingServices("product", true)->isEmpty());
    // Every reference from the earlier matches was released, and empty matches add none.
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);
}

TEST(TreeRegistry, ResolvesPathsInEachPlane)
{
    Fixture f;
    struct Case { const char *path; RegistryHandle expected; };
    // Paths take the form plane:/segment/..., where a segment matches a name or a name@location.
    // The cases expecting 0 cover an unknown segment, an entry from another plane, a missing slash
    // after the colon, an unknown plane, an empty string and an empty plane name.
    const Case cases[] = {
        {"IOService:/", f.root},
        {"IOService:/MacBookPro15,2", f.platformDevice},
        {"IOService:/MacBookPro15,2/AppleSmartBattery", f.battery},
        {"IOService:/MacBookPro15,2/AppleSmartBattery@1", f.battery},
        {"IOService:/MacBookPro15,2/Manager/Second", f.battery2},
        {"IODeviceTree:/", f.dtRoot},
        {"IODeviceTree:/product", f.product},
        {"IODeviceTree:/missing", 0},
        {"IOService:/product", 0},
        {"IOService:MacBookPro15,2", 0},
        {"Nowhere:/", 0},
        {"", 0},
        {":/", 0},
    };
    for (const Case &c : cases) {
        const RegistryHandle h = f.registry.entryFromPath(QString::fromUtf8(c.path));
        EXPECT_EQ(h, c.expected) << c.path;
        // Only a successful resolution adds a reference, so only a nonzero handle is released.
        if (h)
            f.registry.release(h);
    }
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);
}

TEST(TreeRegistry, IteratesDepthFirstInStoredOrderWithoutTheRoot)
{
    Fixture f;
    // true recurses. The start entry itself is left out, and children come in the order they were
    // added, each one before its own descendants.
    auto all = f.registry.iterate(f.root, kIOServicePlane, true);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, (QList<RegistryHandle>{f.platformDevice, f.battery, f.manager, f.battery2}));
    f.releaseAll(*all);
    auto direct = f.registry.iterate(f.platformDevice, kIOServicePlane, false);
    EXPECT_EQ(*direct, (QList<RegistryHandle>{f.battery, f.manager}));
    f.releaseAll(*direct);
    // An entry outside the requested plane, or an unknown handle, gives no list at all rather than
    // an empty one.
    EXPECT_FALSE(f.registry.iterate(f.root, kIODeviceTreePlane, true).has_value());
    EXPECT_FALSE(f.registry.iterate(9999, kIOServicePlane, true).has_value());
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);
}

TEST(TreeRegistry, AnswersFirstParentAndChildWithAReference)
{
    Fixture f;
    // parent hands back a referenced handle, so manager's count rises from 0 to 1 and must be
    // released.
    EXPECT_EQ(f.registry.parent(f.battery2, kIOServicePlane), f.manager);
    EXPECT_EQ(f.registry.referenceCount(f.manager), 1);
    f.registry.release(f.manager);
    // child answers the first child in stored order, again with a reference.
    EXPECT_EQ(f.registry.child(f.platformDevice, kIOServicePlane), f.battery);
    f.registry.release(f.battery);
    // The root has no parent, a leaf has no child, and an entry outside the device-tree plane has
    // no parent there; each case returns 0 and adds no reference.
    EXPECT_EQ(f.registry.parent(f.root, kIOServicePlane), 0u);
    EXPECT_EQ(f.registry.child(f.battery, kIOServicePlane), 0u);
    EXPECT_EQ(f.registry.parent(f.battery, kIODeviceTreePlane), 0u);
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);
}

TEST(TreeRegistry, ReadsPropertiesNamesAndClasses)
{
    Fixture f;
    EXPECT_EQ(f.registry.property(f.battery, "Voltage").integer(), 12315);
    EXPECT_TRUE(f.registry.property(f.battery, "Missing").isNull());
    EXPECT_EQ(f.registry.properties(f.battery)->size(), 1);
    EXPECT_EQ(f.registry.className(f.battery), "AppleSmartBattery");
    EXPECT_EQ(f.registry.name(f.battery2), "Second");
    EXPECT_EQ(f.registry.location(f.battery), "1");
    // conformsTo accepts the exact class or a superclass the registry knows about. Manager's class
    // conforms to the service class only after registerSubclass records that link.
    EXPECT_TRUE(f.registry.conformsTo(f.battery, "AppleSmartBattery"));
    EXPECT_TRUE(f.registry.conformsTo(f.battery, "IOService"));
    EXPECT_FALSE(f.registry.conformsTo(f.manager, "IOService"));
    f.registry.registerSubclass("AppleSmartBatteryManager", "IOService");
    EXPECT_TRUE(f.registry.conformsTo(f.manager, "IOService"));
    // An unknown handle gives no dictionary rather than an empty one.
    EXPECT_FALSE(f.registry.properties(12345).has_value());
}

TEST(TreeRegistry, KeepsARemovedEntryValidWhileReferencedButAnswersNothing)
{
    Fixture f;
    // record keeps the list alive until the fixture's registry is destroyed, so this reference
    // stays valid for the whole test.
    QList<RegistryHandle> &removed = *record(f.registry, &Registry::entryRemoved);
    QList<QString> namesDuringSignal;
    // Captures the reference count inside each signal. battery2 still shows its extra retain (1)
    // and manager shows 0, which proves both handles are still known while the signal runs.
    QObject::connect(&f.registry, &Registry::entryRemoved, [&](RegistryHandle h) {
        namesDuringSignal.append(QString::number(f.registry.referenceCount(h)));
    });
    // The retain keeps battery2's handle alive past the removal of its subtree.
    f.registry.retain(f.battery2);
    ASSERT_TRUE(f.registry.removeEntry(f.manager));
    // The deepest first; during the signal the handle is still known.
    EXPECT_EQ(removed, (QList<RegistryHandle>{f.battery2, f.manager}));
    EXPECT_EQ(namesDuringSignal, (QList<QString>{"1", "0"}));

    // The retained handle keeps its count, but every query answers null, empty, absent or 0.
    EXPECT_EQ(f.registry.referenceCount(f.battery2), 1);
    EXPECT_TRUE(f.registry.property(f.battery2, "Voltage").isNull());
    EXPECT_FALSE(f.registry.properties(f.battery2).has_value());
    EXPECT_EQ(f.registry.className(f.battery2), "");
    EXPECT_EQ(f.registry.parent(f.battery2, kIOServicePlane), 0u);
    f.registry.release(f.battery2);
    EXPECT_EQ(f.registry.referenceCount(f.battery2), 0);
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);

    // Removed entries no longer take part in matching or iteration.
    auto batteries = f.registry.matchingServices("AppleSmartBattery", false);
    EXPECT_EQ(*batteries, QList<RegistryHandle>{f.battery});
    f.releaseAll(*batteries);
    auto kids = f.registry.iterate(f.platformDevice, kIOServicePlane, false);
    EXPECT_EQ(*kids, QList<RegistryHandle>{f.battery});
    f.releaseAll(*kids);
}

TEST(TreeRegistry, NotifiesAddedEntriesAndRealPropertyChanges)
{
    Fixture f;
    // Both recorders connect after the fixture is built, so they only see changes made in this
    // test.
    QList<RegistryHandle> &added = *record(f.registry, &Registry::entryAdded);
    QList<RegistryHandle> &changed = *record(f.registry, &Registry::propertiesChanged);

    const RegistryHandle h = f.registry.addEntry(f.root, kIOServicePlane, "AppleSmartBattery", "Third");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(added, QList<RegistryHandle>{h});

    // setProperty and removeProperty return true for a known entry even when nothing changes, and
    // a signal fires only on a real change. Four calls change something: 12315 to 12000, adding
    // IsCharging, removing it, and 12000 to 11999.
    EXPECT_TRUE(f.registry.setProperty(f.battery, "Voltage", 12000));
    EXPECT_TRUE(f.registry.setProperty(f.battery, "Voltage", 12000));          // unchanged: no signal
    EXPECT_TRUE(f.registry.setProperty(f.battery, "IsCharging", true));
    EXPECT_TRUE(f.registry.removeProperty(f.battery, "IsCharging"));
    EXPECT_TRUE(f.registry.removeProperty(f.battery, "IsCharging"));          // absent: no signal
    EXPECT_TRUE(f.registry.setProperties(f.battery, {{"Voltage", 12000}}));   // equal: no signal
    EXPECT_TRUE(f.registry.setProperties(f.battery, {{"Voltage", 11999}}));
    EXPECT_EQ(changed, QList<RegistryHandle>(4, f.battery));
    EXPECT_EQ(f.registry.property(f.battery, "Voltage").integer(), 11999);

    EXPECT_FALSE(f.registry.setProperty(9999, "Voltage", 1));
    // A second root in a plane that already has one is refused with 0, and so is a child whose
    // parent lives in another plane.
    EXPECT_EQ(f.registry.addEntry(0, kIOServicePlane, "IORegistryEntry", "Second root"), 0u);
    EXPECT_EQ(f.registry.addEntry(f.product, kIOServicePlane, "IOService", "wrong plane"), 0u);
}

TEST(TreeRegistry, EntryCanSitInTwoPlanes)
{
    Fixture f;
    // attachEntry places an existing entry under a parent in another plane; attaching the same
    // pair twice fails.
    ASSERT_TRUE(f.registry.attachEntry(f.dtRoot, kIODeviceTreePlane, f.battery));
    EXPECT_FALSE(f.registry.attachEntry(f.dtRoot, kIODeviceTreePlane, f.battery));
    const RegistryHandle viaTree = f.registry.entryFromPath("IODeviceTree:/AppleSmartBattery");
    EXPECT_EQ(viaTree, f.battery);
    f.registry.release(viaTree);
    // Removal drops the entry from both planes, so dtRoot is left with product and chosen.
    f.registry.removeEntry(f.battery);
    EXPECT_EQ(f.registry.childEntries(f.dtRoot, kIODeviceTreePlane).size(), 2);
    EXPECT_EQ(f.registry.totalReferenceCount(), 0);
}

namespace {
// Overrides the hook the registry calls before each property read, writing a counter through
// setProperty so the read that follows sees the new value.
class RefreshingRegistry : public TreeRegistry
{
public:
    int reads = 0;
protected:
    void willReadProperties(RegistryHandle h) override
    {
        ++reads;
        setProperty(h, "Reads", reads);
    }
};
} // namespace

TEST(TreeRegistry, LetsABackendRefreshPropertiesBeforeEachRead)
{
    RefreshingRegistry registry;
    const RegistryHandle root = registry.addEntry(0, kIOServicePlane, "IORegistryEntry", "Root");
    // Each property or properties call runs the hook first, so the first read sees 1 and the
    // second sees 2.
    EXPECT_EQ(registry.property(root, "Reads").integer(), 1);
    EXPECT_EQ(registry.properties(root)->value("Reads").integer(), 2);
}
