// Reads the built module's class factory directly, as a host's scanner does.
#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// Stays null until main sets it, before the tests run; each test then opens the module from this
// path for itself.
const char* modulePath = nullptr;

// Ids are kept as words rather than bytes, so one set of literals holds for both byte layouts that
// wordsOf can read.
struct ExpectedClass
{
    const char* category;
    std::array<std::uint32_t, 4> words;
};

// The four 32-bit words of a UID as the VST3 SDK writes them on this platform.
std::array<std::uint32_t, 4> wordsOf (const TUID id)
{
    // Unsigned, because a plain char may be signed: a byte such as 0xEF would then widen with its
    // upper bits set and spoil the other bytes of the word.
    const auto* b = reinterpret_cast<const unsigned char*> (id);
    const auto bigEndian = [b] (int i)
    {
        return (std::uint32_t (b[i]) << 24) | (std::uint32_t (b[i + 1]) << 16) | (std::uint32_t (b[i + 2]) << 8)
            | std::uint32_t (b[i + 3]);
    };
#if COM_COMPATIBLE
    const auto littleEndian = [b] (int i)
    {
        return (std::uint32_t (b[i + 3]) << 24) | (std::uint32_t (b[i + 2]) << 16) | (std::uint32_t (b[i + 1]) << 8)
            | std::uint32_t (b[i]);
    };
    // The COM layout stores bytes 4 to 7 as two 16-bit little-endian fields, so bytes 82 91 EB FA
    // read as 0x9182FAEB.
    const std::uint32_t second = (std::uint32_t (b[5]) << 24) | (std::uint32_t (b[4]) << 16) | (std::uint32_t (b[7]) << 8) | b[6];
    return { littleEndian (0), second, bigEndian (8), bigEndian (12) };
#else
    return { bigEndian (0), bigEndian (4), bigEndian (8), bigEndian (12) };
#endif
}

// Keeps the module loaded for as long as it lives. Whatever comes from getFactory points into the
// module's code, so it must be released before this object is destroyed.
class Module
{
public:
    // RTLD_NOW resolves every symbol at load, so a missing one gives a null handle here instead of
    // a failure at some later call.
    explicit Module (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        // Only a ModuleEntry that was found and returned true counts as entered; the destructor
        // relies on this to pair it with ModuleExit.
        entered = entry != nullptr && entry (handle);
    }

    ~Module()
    {
        // ModuleExit has to run before dlclose, which may unmap its code.
        if (entered && exit != nullptr)
            exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle;
    bool (*entry) (void*) = nullptr;
    bool (*exit)() = nullptr;
    IPluginFactory* (*getFactory)() = nullptr;
    bool entered = false;
};
} // namespace

TEST (Factory, ModuleExportsTheEntryPoints)
{
    Module module (modulePath);
    ASSERT_NE (module.handle, nullptr) << dlerror();
    EXPECT_NE (module.getFactory, nullptr);
    EXPECT_NE (module.exit, nullptr);
    EXPECT_TRUE (module.entered);
}

TEST (Factory, ClassesIdentityAndIds)
{
    Module module (modulePath);
    // Also stops the test when the load failed, since the pointer then keeps its null initialiser.
    ASSERT_NE (module.getFactory, nullptr);
    IPluginFactory* factory = module.getFactory();
    ASSERT_NE (factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Orvane Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    // A successful queryInterface adds a reference, so factory2 needs its own release besides the
    // factory's.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    // The two ids differ only in their second word. Hosts find a plug-in by these ids, so changing
    // one breaks saved projects.
    const ExpectedClass expected[] {
        { "Audio Module Class", { 0xABCDEF01u, 0x9182FAEBu, 0x4D616E75u, 0x514E4C4Bu } },
        { "Component Controller Class", { 0xABCDEF01u, 0x1234ABCDu, 0x4D616E75u, 0x514E4C4Bu } },
    };

    std::vector<PClassInfo2> classes (static_cast<size_t> (factory2->countClasses()));
    for (size_t i = 0; i < classes.size(); ++i)
        ASSERT_EQ (factory2->getClassInfo2 (static_cast<int32> (i), &classes[i]), kResultOk);

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.category);
        const PClassInfo2* found = nullptr;
        for (const auto& c : classes)
            if (std::string (c.category) == e.category)
                found = &c;
        ASSERT_NE (found, nullptr);
        EXPECT_STREQ (found->name, "Quillaro");
        EXPECT_STREQ (found->vendor, "Orvane Audio");
        EXPECT_STREQ (found->version, "1.0.0");
        EXPECT_STREQ (found->subCategories, "Fx|Fx|Effect");
        EXPECT_EQ (found->classFlags, 0u);
        EXPECT_EQ (found->cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (wordsOf (found->cid), e.words);
    }

    // Both references go while module is still in scope; its destructor unloads the library at the
    // end of the test.
    factory2->release();
    factory->release();
}

// Compares the raw bytes, where wordsOf would hide the layout.
TEST (Factory, ComponentIdBytes)
{
    // The component's 16 bytes in the byte order the SDK uses on this platform.
    Module module (modulePath);
    ASSERT_NE (module.getFactory, nullptr);
    IPluginFactory* factory = module.getFactory();
    PClassInfo info {};
    bool seen = false;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        if (std::string (info.category) != "Audio Module Class")
            continue;
        seen = true;
        const auto* bytes = reinterpret_cast<const unsigned char*> (info.cid);
#if COM_COMPATIBLE
        const unsigned char expected[16] { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                           0x4D, 0x61, 0x6E, 0x75, 0x51, 0x4E, 0x4C, 0x4B };
#else
        const unsigned char expected[16] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                           0x4D, 0x61, 0x6E, 0x75, 0x51, 0x4E, 0x4C, 0x4B };
#endif
        EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 16), std::vector<unsigned char> (expected, expected + 16));
    }
    // Without this, a factory with no component class would pass, as the loop would compare
    // nothing.
    EXPECT_TRUE (seen);
    factory->release();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // InitGoogleTest has already removed its own flags from argv, so the first argument left is
    // the path.
    modulePath = argc > 1 ? argv[1] : QUILLARO_VST3_MODULE;
    return RUN_ALL_TESTS();
}
