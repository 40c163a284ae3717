/*
 * Converts between a processor's saved state and the bytes of a VST3 preset. For loading, read
 * fetches the file and parse checks signature, header, class ID, chunk list and entries in that
 * order, because later checks read at positions the earlier ones have bounded; it then copies out
 * the 'Comp' chunk. For saving, write has build lay out the same structure, with the list's offset
 * filled in last. Failures come back as text, not exceptions.
 */
#include "PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quillaro
{
namespace
{
// Comes to 48 bytes, with fields at 0, 4, 8 and 40. parse and build use some of these offsets as
// plain numbers, so a change here has to be made there too.
constexpr int headerSize = 4 + 4 + 32 + 8; // 'VST3', format version, class ID, chunk list offset
constexpr int listEntrySize = 4 + 8 + 8;   // chunk ID, offset, size
constexpr int formatVersion = 1;
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

// The word is widened unsigned, so a set top bit does not spread into 16 digits, and short values
// are padded: 0x1A gives 0000001A. Four words fill the header's 32 digits.
juce::String hexWord (juce::uint32 word)
{
    return juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
}

juce::String describeSize (juce::int64 bytes) { return juce::String (bytes) + (bytes == 1 ? " byte" : " bytes"); }

juce::String chunkName (const char* id) { return "'" + juce::String (id, 4) + "'"; }

PresetFile::Loaded refusal (const juce::String& message)
{
    PresetFile::Loaded loaded;
    loaded.error = message;
    return loaded;
}

// What the plug-in's VST3 wrapper appends to the processor's state: the host
// bypass, off, behind a marker that tells it where the processor's part ends.
void appendWrapperData (juce::MemoryOutputStream& out)
{
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData (privateDataIdentifier);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (extra);
    // The stream now holds the leading 8 bytes and the tree, so taking 8 off leaves the tree's
    // length. With the 15-character identifier behind it, a reader can work backwards from the end
    // of the chunk to the tree's start.
    extra.writeInt64 ((juce::int64) extra.getDataSize() - (juce::int64) sizeof (juce::int64));
    extra << privateDataIdentifier;
    out << extra.getMemoryBlock();
}
} // namespace

juce::String PresetFile::quillaroClassId()
{
    // The processor component's ID as the framework's VST3 wrapper makes it from
    // the manufacturer and plug-in codes; the first two words are the wrapper's own.
    return hexWord (0xABCDEF01u) + hexWord (0x9182FAEBu) + hexWord ((juce::uint32) JucePlugin_ManufacturerCode)
        + hexWord ((juce::uint32) JucePlugin_PluginCode);
}

PresetFile::Loaded PresetFile::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return refusal ("not found");
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return refusal ("cannot be read");
    return parse (bytes);
}

PresetFile::Loaded PresetFile::parse (const juce::MemoryBlock& bytes)
{
    const auto size = (juce::int64) bytes.getSize();
    const auto* data = static_cast<const char*> (bytes.getData());
    // Neither of these readers checks its position, so the bytes must be known to exist before a
    // call.
    const auto int32At = [&] (juce::int64 at) { return (juce::int32) juce::ByteOrder::littleEndianInt (data + at); };
    const auto int64At = [&] (juce::int64 at) { return (juce::int64) juce::ByteOrder::littleEndianInt64 (data + at); };

    if (size < 4 || std::memcmp (data, "VST3", 4) != 0)
        return refusal ("not a VST3 preset: it does not begin with 'VST3'");
    if (size < headerSize)
        return refusal ("damaged: cut short inside the header (" + describeSize (size) + " of " + juce::String (headerSize)
                        + ")");

    const juce::String classId (data + 8, 32);
    if (! classId.equalsIgnoreCase (quillaroClassId()))
        return refusal ("made for another plug-in: its class ID is " + classId.quoted ('\'') + ", Quillaro's is '"
                        + quillaroClassId() + "'");

    const auto listOffset = int64At (40);
    // Room for 'List' and the count, 8 bytes, has to follow: in a 100-byte file the list may start
    // at bytes 48 to 92.
    if (listOffset < headerSize || listOffset > size - 8)
        return refusal ("damaged: its chunk list should start at byte " + juce::String (listOffset) + ", but the file has "
                        + describeSize (size) + " (cut short?)");
    if (std::memcmp (data + listOffset, "List", 4) != 0)
        return refusal ("damaged: no chunk list ('List') at byte " + juce::String (listOffset));

    const auto count = int32At (listOffset + 4);
    const auto entries = listOffset + 8;
    // Widened before multiplying, so a huge count cannot overflow. Two chunks need 40 bytes here;
    // bytes left over behind the list are accepted.
    if (count < 1 || entries + (juce::int64) count * listEntrySize > size)
        return refusal ("damaged: its chunk list names " + juce::String (count) + " chunks, and " + describeSize (size - entries)
                        + " are left for them");

    for (juce::int32 i = 0; i < count; ++i)
    {
        const auto* entry = data + entries + (juce::int64) i * listEntrySize;
        const auto offset = int64At (entry - data + 4);
        const auto length = int64At (entry - data + 12);
        // A chunk has to lie between the header and the list; an empty one may start right at the
        // list, as build's 'Cont' does. Since this comes before the ID test, a bad entry ahead of
        // 'Comp' refuses the file, while entries behind it are not looked at.
        if (offset < headerSize || length < 0 || offset > listOffset || length > listOffset - offset)
            return refusal ("damaged: chunk " + chunkName (entry) + " claims bytes " + juce::String (offset) + " to "
                            + juce::String (offset + length) + ", outside the chunks' part of the file");

        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;
        Loaded loaded;
        // The whole chunk is taken, so a preset made by build comes back with the wrapper's data
        // still behind the state.
        loaded.processorState.append (data + offset, (size_t) length);
        return loaded;
    }
    return refusal ("holds no plug-in state: it has no 'Comp' chunk");
}

juce::MemoryBlock PresetFile::build (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out << quillaroClassId();
    out.writeInt64 (0); // the chunk list's offset, filled in below

    const auto componentStart = out.getPosition();
    out << processorState;
    appendWrapperData (out);
    const auto componentSize = out.getPosition() - componentStart;
    // The controller keeps no state of its own, so its chunk is empty, as a host writes it.
    const auto controllerStart = out.getPosition();

    const auto listOffset = out.getPosition();
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    out.writeInt64 (componentStart);
    out.writeInt64 (componentSize);
    out.write ("Cont", 4);
    out.writeInt64 (controllerStart);
    out.writeInt64 (0);

    auto bytes = out.getMemoryBlock();
    // Byte 40 is where the zero was written. copyFrom moves raw bytes, so the value is put in
    // little-endian order first, as writeInt64 does by itself.
    const auto offset = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    bytes.copyFrom (&offset, 40, sizeof (offset));
    return bytes;
}

juce::String PresetFile::write (const juce::File& file, const juce::MemoryBlock& processorState)
{
    if (! file.getParentDirectory().isDirectory())
        return "cannot write " + file.getFullPathName() + ": no such folder";
    // The temporary file sits in the target's folder, so the last step is a rename there. Its
    // destructor deletes it on an early return.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto bytes = build (processorState);
    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        return "cannot write " + file.getFullPathName();
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the finished preset into place: " + file.getFullPathName();
    return {};
}
} // namespace quillaro
