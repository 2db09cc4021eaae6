/*
 * Checks how the live network backend picks the primary interface and its permanent address from a
 * sysfs tree built in a temporary folder, and how the dump backend finds them in a registry dump.
 * NetTree lays out devices/ folders with class/net links the way the kernel does.
 * createLiveNetworkInterfaces takes that root and a function that asks the kernel for an
 * interface's permanent address; noQuery stands for a kernel that never answers, so only the sysfs
 * address file counts. The dump test puts a DumpRegistry into a ScopedTestEnvironment before
 * createDumpNetworkInterfaces runs, so the backend reads that registry.
 */
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
#include "platform/NetworkInterfaces.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpNetworkInterfaces.h"
#include "platform/linux/machine/LiveNetworkInterfaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A sysfs tree with class/net links to the interfaces' device folders, as the kernel lays them out.
class NetTree
{
public:
    // Making class/net at once lets a tree with no interfaces still be read as a root.
    NetTree() { QDir().mkpath(root() + "/class/net"); }
    QString root() const { return m_dir.path(); }

    // device: the folder of the device below devices/ ("" for a virtual interface).
    void add(const QString &name, const QString &device, const QByteArray &address, int assignType = 0, int type = 1)
    {
        // A virtual interface lives under devices/virtual/net, a device's interface under that
        // device's net folder.
        const QString dir = device.isEmpty() ? root() + "/devices/virtual/net/" + name
                                             : root() + "/devices/" + device + "/net/" + name;
        QDir().mkpath(dir);
        test_files::writeFile(dir + "/address", address + "\n");
        test_files::writeFile(dir + "/addr_assign_type", QByteArray::number(assignType) + "\n");
        test_files::writeFile(dir + "/type", QByteArray::number(type) + "\n");
        if (!device.isEmpty()) {
            // Only an interface with a device gets a device link, which is what tells the two
            // apart.
            ASSERT_TRUE(QFile::link(root() + "/devices/" + device, dir + "/device"));
        }
        // The class/net entry is a symlink to the interface folder, not a folder of its own.
        ASSERT_TRUE(QFile::link(dir, root() + "/class/net/" + name));
    }

private:
    QTemporaryDir m_dir;
};

// Device paths: an onboard PCI controller, a device behind a PCI bridge used for Wi-Fi, and a USB
// adapter under a USB controller.
const QString kPci = QStringLiteral("pci0000:00/0000:00:1f.6");
const QString kWifi = QStringLiteral("pci0000:00/0000:00:1c.0/0000:02:00.0");
const QString kUsb = QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0");

std::optional<QByteArray> noQuery(const QString &)
{
    return std::nullopt;
}

} // namespace

TEST(NetworkInterfaces, ChoosesTheFirstPhysicalEthernetInterfaceOffUsb)
{
    // The tree holds a virtual bridge, a USB adapter, lo, a CAN interface, Wi-Fi and onboard
    // Ethernet; enp0s31f6 wins over wlp2s0 although it was added later.
    NetTree tree;
    tree.add("docker0", "", "02:42:ac:11:00:01");
    tree.add("enx00e04c680001", kUsb, "00:e0:4c:68:00:01");
    tree.add("lo", "", "00:00:00:00:00:00", 0, 772);
    tree.add("can0", "pci0000:00/0000:00:1d.0", "", 0, 280);
    tree.add("wlp2s0", kWifi, "3c:22:fb:00:00:01");
    tree.add("enp0s31f6", kPci, "54:e1:ad:12:34:56");
    const auto interfaces = createLiveNetworkInterfaces(tree.root(), noQuery);
    EXPECT_EQ(interfaces->primaryInterfaceName(), "enp0s31f6");
    // The colon-separated hex text in the address file comes back as six raw bytes.
    EXPECT_EQ(interfaces->primaryPermanentAddress(), QByteArray::fromHex("54e1ad123456"));
}

TEST(NetworkInterfaces, PrefersEn0WhereItExists)
{
    NetTree tree;
    tree.add("eth0", kPci, "54:e1:ad:12:34:56");
    // en0 wins over eth0 even though en0 sits on the Wi-Fi device.
    tree.add("en0", kWifi, "3c:22:fb:00:00:01");
    EXPECT_EQ(createLiveNetworkInterfaces(tree.root(), noQuery)->primaryInterfaceName(), "en0");
}

TEST(NetworkInterfaces, NeverAnswersARandomisedAddress)
{
    NetTree tree;
    // With assign type 3 and no kernel answer there is no address to give.
    tree.add("wlp2s0", kWifi, "d6:11:22:33:44:55", 3);   // set by the network manager
    EXPECT_EQ(createLiveNetworkInterfaces(tree.root(), noQuery)->primaryPermanentAddress(), std::nullopt);

    // The kernel's permanent address wins; an all-zero answer counts as none.
    const QByteArray permanent = QByteArray::fromHex("3c22fb000001");
    // The kernel is asked by interface name, here the only candidate wlp2s0.
    const auto kernel = [&](const QString &name) -> std::optional<QByteArray> {
        EXPECT_EQ(name, "wlp2s0");
        return permanent;
    };
    EXPECT_EQ(createLiveNetworkInterfaces(tree.root(), kernel)->primaryPermanentAddress(), permanent);
    // Six zero bytes from the kernel are treated as no address, so the answer is empty.
    const auto zeros = [](const QString &) -> std::optional<QByteArray> { return QByteArray(6, '\0'); };
    EXPECT_EQ(createLiveNetworkInterfaces(tree.root(), zeros)->primaryPermanentAddress(), std::nullopt);
}

TEST(NetworkInterfaces, AnswersNothingWithoutACandidate)
{
    // Only a virtual and a USB interface, so nothing qualifies.
    NetTree tree;
    tree.add("docker0", "", "02:42:ac:11:00:01");
    tree.add("enx00e04c680001", kUsb, "00:e0:4c:68:00:01");
    const auto interfaces = createLiveNetworkInterfaces(tree.root(), noQuery);
    EXPECT_EQ(interfaces->primaryInterfaceName(), QString());
    EXPECT_EQ(interfaces->primaryPermanentAddress(), std::nullopt);
    // A root that does not exist gives the same empty answer instead of failing.
    EXPECT_EQ(createLiveNetworkInterfaces(tree.root() + "/missing", noQuery)->primaryPermanentAddress(), std::nullopt);
}

TEST(NetworkInterfaces, RegistryBackendReadsTheControllerOfEn0)
{
    // Builds a registry entry dict with its class and, only when there are any, its children.
    const auto entry = [](const char *cls, PlistValue::Dict props, PlistValue::Array children = {}) {
        props.insert("IOObjectClass", cls);
        if (!children.isEmpty())
            props.insert("IORegistryEntryChildren", children);
        return PlistValue(props);
    };
    // Two controllers own an interface named en0; the address of the later one in the tree is the
    // one answered.
    const PlistValue root = entry("IORegistryEntry", {}, {
        entry("IOEthernetController", {{"IOMACAddress", QByteArray::fromHex("001122334455")}},
              {entry("IOEthernetInterface", {{"BSD Name", "en0"}})}),
        entry("IOEthernetController", {{"IOMACAddress", QByteArray::fromHex("a1b2c3d4e5f6")}},
              {entry("IOEthernetInterface", {{"BSD Name", "en1"}})}),
        entry("IOEthernetController", {{"IOMACAddress", QByteArray::fromHex("66778899aabb")}},
              {entry("IOEthernetInterface", {{"BSD Name", "en0"}})}),
    });
    ScopedTestEnvironment testEnvironment;
    // The dump registry replaces the test environment's registry, which
    // createDumpNetworkInterfaces then reads.
    Registry *r = &testEnvironment.replace(std::make_unique<DumpRegistry>(DumpFile::fromValue(PlistValue::Dict{{"IORegistry", root}})));
    const auto interfaces = createDumpNetworkInterfaces();
    EXPECT_EQ(interfaces->primaryInterfaceName(), "en0");
    EXPECT_EQ(interfaces->primaryPermanentAddress(), QByteArray::fromHex("66778899aabb"));   // the later one
    // Every handle the backend took from the registry was released again.
    EXPECT_EQ(r->totalReferenceCount(), 0);
}
