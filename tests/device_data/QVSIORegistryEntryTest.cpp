/*
 * Checks QVSIORegistryEntry against an in-memory TreeRegistry that ScopedTestEnvironment installs
 * for each test. SetUp builds a small service-plane tree and a device-tree branch with a product
 * entry. The service tree holds a root, a platform device, a battery manager with a battery below
 * it, and a sibling entry named like the battery but of another class. Tests cover search by
 * class, name or property key, lookup by plane and path, parent and child navigation, typed
 * property reads and the driver class search. TearDown requires every reference taken on a
 * registry entry to be released.
 */
#include "device_data/QVSIORegistryEntry.h"
#include "common/ScopedTestEnvironment.h"
#include "platform/TreeRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::PlistValue;
using platform::RegistryHandle;
using platform::TreeRegistry;
using platform::kIODeviceTreePlane;
using platform::kIOServicePlane;

namespace {

class QVSIORegistryEntryTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    void SetUp() override
    {
        // replace installs the tree and returns it; the raw pointer stays valid as long as
        // testEnvironment, which lives for the whole test.
        registry = &testEnvironment.replace(std::make_unique<TreeRegistry>());
        root = registry->addEntry(0, kIOServicePlane, "IORegistryEntry", "Root");
        platformDevice = registry->addEntry(root, kIOServicePlane, "IOPlatformExpertDevice", "MacBookPro15,2");
        // Only the manager carries CFBundleIdentifier and IOClass, so driverClassName going upward
        // from the battery stops here.
        manager = registry->addEntry(platformDevice, kIOServicePlane, "AppleSmartBatteryManager", "AppleSmartBatteryManager",
                                     {{"CFBundleIdentifier", "com.apple.driver.AppleSmartBatteryManager"},
                                      {"IOClass", "AppleSmartBatteryManager"}});
        battery = registry->addEntry(manager, kIOServicePlane, "AppleSmartBattery", "AppleSmartBattery", batteryProperties());
        // This entry shares the battery's name but not its class, so name matching finds both and
        // class matching finds only the battery; its Serial is the only one in the tree.
        other = registry->addEntry(platformDevice, kIOServicePlane, "IOResources", "AppleSmartBattery",
                                   {{"Serial", "other"}});
        const RegistryHandle dt = registry->addEntry(0, kIODeviceTreePlane, "IOPlatformExpertDevice", "device-tree");
        // The value includes a trailing NUL, which the string read drops.
        registry->addEntry(dt, kIODeviceTreePlane, "IOService", "product", {{"product-name", QByteArray("MacBook Pro\0", 12)}});
    }

    void TearDown() override
    {
        // A nonzero total means some entry was retained without a matching release.
        EXPECT_EQ(registry->totalReferenceCount(), 0) << "unbalanced references";
    }

    // One property per read case: integer edge cases, strings, data with and without NUL or valid
    // UTF-8, booleans, an array and a nested dictionary.
    static PlistValue::Dict batteryProperties()
    {
        return {
            {"Voltage", 12315},
            {"Amperage", PlistValue(quint64(18446744073709550563ULL))},
            {"MinusOne", -1},
            {"Half", 2.75},
            {"NegativeHalf", -2.75},
            {"NaN", std::nan("")},
            {"Infinity", std::numeric_limits<double>::infinity()},
            {"TooLarge", 1.0e19},
            {"TooSmall", -1.0e19},
            {"Lowest", -9223372036854775808.0},
            {"Text", "SMP"},
            {"Empty", QString("")},
            {"DataWithNul", QByteArray("bq20z451\0junk", 13)},
            {"DataWithoutNul", QByteArray("DP-sdi")},
            {"EmptyData", QByteArray("")},
            {"BadUtf8", QByteArray("\xff\xfe" "abc")},
            {"TruncatedUtf8", QByteArray("ab\xc3")},
            {"Utf8", QByteArray("Gr\xc3\xbc\xc3\x9f" "e")},
            {"Charging", true},
            {"NotCharging", false},
            {"Cells", PlistValue::Array{4105, 4104}},
            {"Details", PlistValue::Dict{{"FamilyCode", 0}}},
        };
    }

    TreeRegistry *registry = nullptr;
    // Handle 0 means no entry: it is the parent of top-level entries, and withIOKitHandle(0)
    // returns null.
    RegistryHandle root = 0, platformDevice = 0, manager = 0, battery = 0, other = 0;
};

} // namespace

TEST_F(QVSIORegistryEntryTest, MatchesByClassNotByNameUnlessAsked)
{
    // serviceObjectsMatchingName matches by class, and each returned object holds exactly one
    // reference, so the search itself leaves none behind.
    auto byClass = QVSIORegistryEntry::serviceObjectsMatchingName("AppleSmartBattery");
    ASSERT_TRUE(byClass.has_value());
    ASSERT_EQ(byClass->size(), 1);
    EXPECT_EQ(byClass->first()->ioKitHandle(), battery);
    EXPECT_EQ(registry->referenceCount(battery), 1);   // the object's own reference only

    // Passing true matches by entry name; the results come in the order the entries were added.
    auto byName = QVSIORegistryEntry::serviceObjectsMatching("AppleSmartBattery", true);
    ASSERT_EQ(byName->size(), 2);
    EXPECT_EQ(byName->at(0)->ioKitHandle(), battery);
    EXPECT_EQ(byName->at(1)->ioKitHandle(), other);

    // An empty key gives nullopt, while a key that matches nothing gives an empty list.
    EXPECT_FALSE(QVSIORegistryEntry::serviceObjectsMatchingName("").has_value());
    EXPECT_FALSE(QVSIORegistryEntry::serviceObjectsMatching(QString(), true).has_value());
    auto none = QVSIORegistryEntry::serviceObjectsMatchingName("NoSuchClass");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(QVSIORegistryEntryTest, FindsServicesCarryingAPropertyAtAnyDepth)
{
    // The search reaches entries at any depth, such as the battery two levels below the platform
    // device.
    auto withSerial = QVSIORegistryEntry::serviceObjectsContainingPropertyWithKey("Serial");
    ASSERT_EQ(withSerial->size(), 1);
    EXPECT_EQ(withSerial->first()->ioKitHandle(), other);
    auto withVoltage = QVSIORegistryEntry::serviceObjectsContainingPropertyWithKey("Voltage");
    ASSERT_EQ(withVoltage->size(), 1);
    EXPECT_EQ(withVoltage->first()->ioKitHandle(), battery);
    EXPECT_FALSE(QVSIORegistryEntry::serviceObjectsContainingPropertyWithKey("").has_value());
    EXPECT_TRUE(QVSIORegistryEntry::serviceObjectsContainingPropertyWithKey("Nothing")->isEmpty());
}

TEST_F(QVSIORegistryEntryTest, LooksUpEntriesByPlaneAndPath)
{
    // Planes are named by string and paths start at the plane's root; an empty plane or path gives
    // null.
    auto product = QVSIORegistryEntry::registryEntryInPlane("IODeviceTree", "/product");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->stringValueWithName("product-name"), "MacBook Pro");
    EXPECT_TRUE(QVSIORegistryEntry::registryEntryInPlane("IOService", "/"));
    EXPECT_FALSE(QVSIORegistryEntry::registryEntryInPlane("IODeviceTree", "/missing"));
    EXPECT_FALSE(QVSIORegistryEntry::registryEntryInPlane("", "/"));
    EXPECT_FALSE(QVSIORegistryEntry::registryEntryInPlane("IOService", ""));
}

TEST_F(QVSIORegistryEntryTest, MovesToParentAndChildInTheServicePlane)
{
    auto entry = QVSIORegistryEntry::withIOKitHandle(manager);
    auto parent = entry->parentServiceEntry();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->ioKitHandle(), platformDevice);
    auto child = entry->childServiceEntry();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->ioKitHandle(), battery);
    // The battery has no child and the root has no parent, so both give null.
    EXPECT_FALSE(child->childServiceEntry());
    EXPECT_FALSE(QVSIORegistryEntry::withIOKitHandle(root)->parentServiceEntry());
    // Parent and child hold references on their own handles, so the manager counts only entry's.
    EXPECT_EQ(registry->referenceCount(manager), 1);
}

TEST_F(QVSIORegistryEntryTest, HoldsOneReferenceForItsLifetime)
{
    EXPECT_EQ(QVSIORegistryEntry::withIOKitHandle(0), nullptr);
    {
        // Constructing an object and calling withIOKitHandle each add one reference, and both are
        // released when the block ends.
        QVSIORegistryEntry entry(battery);
        EXPECT_EQ(registry->referenceCount(battery), 1);
        auto second = QVSIORegistryEntry::withIOKitHandle(battery);
        EXPECT_EQ(registry->referenceCount(battery), 2);
    }
    EXPECT_EQ(registry->referenceCount(battery), 0);

    // A removed entry stays valid for its object, which then reads nothing.
    auto entry = QVSIORegistryEntry::withIOKitHandle(battery);
    // Removing the entry from the tree leaves the object's reference in place; reads then answer
    // false, -1 and nullopt.
    registry->removeEntry(battery);
    EXPECT_EQ(registry->referenceCount(battery), 1);
    EXPECT_FALSE(entry->hasValueWithName("Voltage"));
    EXPECT_EQ(entry->integerValueWithName("Voltage"), -1);
    EXPECT_FALSE(entry->properties().has_value());
}

TEST_F(QVSIORegistryEntryTest, TypedReadsAnswerOnlyTheirKind)
{
    QVSIORegistryEntry entry(battery);
    struct IntegerCase { const char *key; qint64 expected; };
    // Floating values are truncated toward zero (2.75 gives 2, -2.75 gives -2); NaN, infinity,
    // out-of-range values, strings, booleans, arrays and missing keys give -1.
    const IntegerCase integers[] = {
        {"Voltage", 12315},
        {"Amperage", -1053},
        {"MinusOne", -1},
        {"Missing", -1},
        {"Half", 2},
        {"NegativeHalf", -2},
        {"NaN", -1},
        {"Infinity", -1},
        {"TooLarge", -1},
        {"TooSmall", -1},
        {"Lowest", std::numeric_limits<qint64>::min()},
        {"Text", -1},
        {"Charging", -1},
        {"Cells", -1},
    };
    for (const auto &c : integers)
        EXPECT_EQ(entry.integerValueWithName(c.key), c.expected) << c.key;

    struct StringCase { const char *key; std::optional<QString> expected; };
    // Strings and data both read as text; data must be valid UTF-8 up to its first NUL, so the bad
    // and truncated sequences give nullopt, as does a number.
    const StringCase strings[] = {
        {"Text", QString("SMP")},
        {"Empty", QString("")},
        {"DataWithNul", QString("bq20z451")},
        {"DataWithoutNul", QString("DP-sdi")},
        {"EmptyData", QString("")},
        {"Utf8", QString::fromUtf8("Grüße")},
        {"BadUtf8", std::nullopt},
        {"TruncatedUtf8", std::nullopt},
        {"Voltage", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const auto &c : strings)
        EXPECT_EQ(entry.stringValueWithName(c.key), c.expected) << c.key;

    // Only a stored true reads as true; a number or a missing key reads as false.
    EXPECT_TRUE(entry.boolValueWithName("Charging"));
    EXPECT_FALSE(entry.boolValueWithName("NotCharging"));
    EXPECT_FALSE(entry.boolValueWithName("Voltage"));   // a number is no boolean
    EXPECT_FALSE(entry.boolValueWithName("Missing"));

    EXPECT_EQ(entry.arrayValueWithName("Cells"), (PlistValue::Array{4105, 4104}));
    // A dictionary is not returned as an array.
    EXPECT_FALSE(entry.arrayValueWithName("Details").has_value());

    // The presence check ignores type and content, so empty data still counts.
    EXPECT_TRUE(entry.hasValueWithName("EmptyData"));
    EXPECT_FALSE(entry.hasValueWithName("Missing"));
    ASSERT_TRUE(entry.properties().has_value());
    // properties() returns every key of the entry.
    EXPECT_EQ(entry.properties()->size(), batteryProperties().size());
}

TEST_F(QVSIORegistryEntryTest, ReadsEachValueAfresh)
{
    // Values are not cached: each read goes back to the registry.
    QVSIORegistryEntry entry(battery);
    EXPECT_EQ(entry.integerValueWithName("Voltage"), 12315);
    registry->setProperty(battery, "Voltage", 11000);
    EXPECT_EQ(entry.integerValueWithName("Voltage"), 11000);
}

TEST_F(QVSIORegistryEntryTest, AnEmptyEntryAnswersNotAvailable)
{
    // A default-constructed entry has handle 0, gives the not-available answer to every query, and
    // describes itself as (null).
    QVSIORegistryEntry entry;
    EXPECT_EQ(entry.ioKitHandle(), 0u);
    EXPECT_FALSE(entry.hasValueWithName("Voltage"));
    EXPECT_EQ(entry.integerValueWithName("Voltage"), -1);
    EXPECT_FALSE(entry.stringValueWithName("Text").has_value());
    EXPECT_FALSE(entry.properties().has_value());
    EXPECT_FALSE(entry.parentServiceEntry());
    EXPECT_FALSE(entry.childServiceEntry());
    EXPECT_FALSE(entry.driverClassName().has_value());
    EXPECT_EQ(entry.description(), "QVSIORegistryEntry: (null)\n");
}

TEST_F(QVSIORegistryEntryTest, FindsTheDriverClassOnTheWayUp)
{
    // The search starts at the entry itself and goes up the service plane. It gives nullopt when
    // no entry above has a bundle identifier, when that entry has no IOClass, or when its IOClass
    // is not a string.
    EXPECT_EQ(QVSIORegistryEntry(battery).driverClassName(), "AppleSmartBatteryManager");
    EXPECT_EQ(QVSIORegistryEntry(manager).driverClassName(), "AppleSmartBatteryManager");
    EXPECT_FALSE(QVSIORegistryEntry(platformDevice).driverClassName().has_value());   // no bundle above
    registry->removeProperty(manager, "IOClass");
    EXPECT_FALSE(QVSIORegistryEntry(battery).driverClassName().has_value());          // provider without IOClass
    registry->setProperty(manager, "IOClass", 5);
    EXPECT_FALSE(QVSIORegistryEntry(battery).driverClassName().has_value());          // not a string
}

TEST_F(QVSIORegistryEntryTest, DescribesItselfWithItsProperties)
{
    // Properties appear in braces, one indented "key = value;" line each.
    const QString text = QVSIORegistryEntry(other).description();
    EXPECT_EQ(text, "QVSIORegistryEntry: {\n    Serial = other;\n}\n");
}
