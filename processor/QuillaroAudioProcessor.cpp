#include "processor/QuillaroAudioProcessor.h"

#include "dsp/Clamp.h"
#include "dsp/Space.h"
#include "editor/QuillaroAudioProcessorEditor.h"
#include "processor/ParameterIds.h"
#include "processor/SpaceReach.h"
#include "processor/StrictUtf8.h"
#include "processor/SwitchParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quillaro
{
namespace
{
const juce::Identifier parametersType { "PARAMETERS" };
const juce::Identifier stateVersionProperty { "stateVersion" };

// The text that getXmlFromBinary would parse, without the zeros that end it.
std::string_view stateText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return {}; // getXmlFromBinary reads no text from it
    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (storedLength <= 0)
        return {};
    // Zeros at the end only close the text. One inside it stays, and the text is refused:
    // the reader can step over a zero onto what lies behind it.
    size_t length = static_cast<size_t> (std::min (sizeInBytes - 8, storedLength));
    const char* text = bytes + 8;
    while (length > 0 && text[length - 1] == 0)
        --length;
    return { text, length };
}

// Whether every '&' in the text begins a reference that a saved state can hold: one of
// the five named ones or a character reference with digits and a closing ';'. The
// framework's XML reader takes any other '&' up to the next ';' as an entity name and
// reads a name that starts with '<' as markup of its own, in which a character reference
// that the ';' cut short sends it past the end; and a character reference whose digits
// run to the end of the text does the same there.
bool referencesAreWellFormed (std::string_view text)
{
    const auto startsWithIgnoringCase = [] (std::string_view candidate, std::string_view prefix)
    {
        if (candidate.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) candidate[i])
                != (juce::juce_wchar) prefix[i])
                return false;
        return true;
    };
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto reference = text.substr (at + 1);
        bool named = false;
        for (std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            named = named || startsWithIgnoringCase (reference, name);
        if (named)
            continue;
        if (reference.empty() || reference[0] != '#')
            return false;
        const bool hexadecimal = reference.size() > 1 && (reference[1] == 'x' || reference[1] == 'X');
        const size_t digitsStart = hexadecimal ? 2 : 1;
        size_t end = digitsStart;
        while (end < reference.size()
               && (hexadecimal
                       ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) reference[end]) >= 0
                       : juce::CharacterFunctions::isDigit (reference[end])))
            ++end;
        if (end == digitsStart || end == reference.size() || reference[end] != ';')
            return false;
    }
    return true;
}

// Whether the framework's XML reader can be given the text. It trusts the text to be
// well-formed UTF-8, and reads past the end of text that is not. And inside an element,
// a processing instruction followed by text sends it round the same loop forever; a
// saved state has none but the XML declaration at its start.
bool stateTextIsReadable (std::string_view text)
{
    if (text.find ('\0') != std::string_view::npos || ! isStrictUtf8 (text.data(), text.size())
        || ! referencesAreWellFormed (text))
        return false;
    auto body = text.substr (std::min (text.find_first_not_of (" \t\r\n"), text.size()));
    if (body.substr (0, 2) == "<?")
    {
        const auto end = body.find ("?>");
        body = end == std::string_view::npos ? std::string_view() : body.substr (end + 2);
    }
    return body.find ("<?") == std::string_view::npos;
}
} // namespace

QuillaroAudioProcessor::QuillaroAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, parametersType, createParameterLayout())
{
    for (int i = 0; i < numParameters; ++i)
    {
        rawValues[static_cast<size_t> (i)] = parameters.getRawParameterValue (parameterTable[i].id);
        jassert (rawValues[static_cast<size_t> (i)] != nullptr); // createParameterLayout made every one
    }
}

QuillaroAudioProcessor::~QuillaroAudioProcessor() = default;

const juce::String QuillaroAudioProcessor::getName() const { return "Quillaro"; }

void QuillaroAudioProcessor::prepareToPlay (double sampleRate, int)
{
    signalPath.prepare (sampleRate);
    blockTargetsValid = false;
    inputListener.setSampleRate (sampleRate);
}

// Keeps the ring and every state: a block after this renders as if it had not been called.
void QuillaroAudioProcessor::releaseResources() {}

void QuillaroAudioProcessor::reset() { playbackRestarting.store (true, std::memory_order_release); }

void QuillaroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int bufferChannels = buffer.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), bufferChannels);
    const int outputs = std::min (getTotalNumOutputChannels(), bufferChannels);
    const int numSamples = buffer.getNumSamples();

    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto& targets = targetsForBlock();
    if (bufferChannels == 0)
        return;

    // The signal path works in place, so the input is heard before it.
    inputListener.push (buffer.getArrayOfReadPointers(), inputs, numSamples);

    if (playbackRestarting.exchange (false, std::memory_order_acquire))
        signalPath.restartPlayback();
    signalPath.process (buffer.getArrayOfWritePointers(), inputs, std::min (outputs, 2), numSamples, targets,
                        motionFromValue (blockParameters.motion));
}

double QuillaroAudioProcessor::getTailLengthSeconds() const
{
    // Asked on the message thread: the space and Room Character as they stand now.
    const auto& space = spaceAt (spaceIndexOf (rawValue (ParameterIndex::space)));
    return space.tailSeconds (clamp (rawValue (ParameterIndex::roomCharacter) / 5.0f, -1.0f, 2.0f));
}
bool QuillaroAudioProcessor::acceptsMidi() const { return false; }
bool QuillaroAudioProcessor::producesMidi() const { return false; }
bool QuillaroAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* QuillaroAudioProcessor::createEditor()
{
    return new QuillaroAudioProcessorEditor (*this, UpdateCheckJobs::launch);
}

bool QuillaroAudioProcessor::hasEditor() const { return true; }

int QuillaroAudioProcessor::getNumPrograms() { return 1; }
int QuillaroAudioProcessor::getCurrentProgram() { return 0; }
void QuillaroAudioProcessor::setCurrentProgram (int) {}
// Hosts and the VST3 validator reject an unnamed program, so the single program has a name.
const juce::String QuillaroAudioProcessor::getProgramName (int) { return "Default"; }
void QuillaroAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuillaroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;
    if (output == mono)
        return input == mono;
    return true;
}

juce::AudioProcessorValueTreeState::ParameterLayout QuillaroAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> created;
    created.reserve (numParameters);
    for (const auto& p : parameterTable)
    {
        const juce::ParameterID id { p.id, 0 };
        if (p.isSwitch)
            created.push_back (std::make_unique<SwitchParameter> (id, p.name, p.defaultValue > 0.5f));
        else if (p.choices != nullptr)
            created.push_back (std::make_unique<juce::AudioParameterChoice> (
                id, p.name, juce::StringArray (p.choices, p.numChoices), static_cast<int> (p.defaultValue)));
        else
            created.push_back (std::make_unique<juce::AudioParameterFloat> (
                id, p.name, juce::NormalisableRange<float> (p.minimum, p.maximum, p.step, 1.0f), p.defaultValue));
    }
    return { created.begin(), created.end() };
}

PlacementParameters QuillaroAudioProcessor::readParameters() const noexcept
{
    PlacementParameters snapshot;
    for (int i = 0; i < numParameters; ++i)
        snapshot.*parameterTable[i].snapshotField = rawValues[static_cast<size_t> (i)]->load();
    return snapshot;
}

MoveTargets QuillaroAudioProcessor::computeMoveTargets() const noexcept
{
    return makeMoveTargets (readParameters(), static_cast<float> (signalPath.getSampleRate()));
}

const MoveTargets& QuillaroAudioProcessor::targetsForBlock() noexcept
{
    const auto snapshot = readParameters();
    const auto rate = static_cast<float> (signalPath.getSampleRate());
    // PlacementParameters holds floats alone, so equal bytes are equal values.
    if (! blockTargetsValid || std::memcmp (&rate, &blockRate, sizeof (rate)) != 0
        || std::memcmp (&snapshot, &blockParameters, sizeof (snapshot)) != 0)
    {
        blockTargets = makeMoveTargets (snapshot, rate);
        blockParameters = snapshot;
        blockRate = rate;
        blockTargetsValid = true;
    }
    return blockTargets;
}

float QuillaroAudioProcessor::rawValue (ParameterIndex index) const noexcept
{
    return rawValues[static_cast<size_t> (indexOf (index))]->load();
}

float QuillaroAudioProcessor::getSourceMetres() const { return rawValue (ParameterIndex::baseDistance); }

float QuillaroAudioProcessor::getTargetMetres() const { return clamp (rawValue (ParameterIndex::move), 0.0f, 20.0f); }

float QuillaroAudioProcessor::getMoveDeltaMetres() const { return getTargetMetres() - getSourceMetres(); }

float QuillaroAudioProcessor::getReachMetres() const
{
    return spaceReachMetres (spaceAt (spaceIndexOf (rawValue (ParameterIndex::space))));
}

void QuillaroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (stateVersionProperty, currentStateVersion, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> QuillaroAudioProcessor::readStateXml (const void* data, int sizeInBytes)
{
    if (! stateTextIsReadable (stateText (data, sizeInBytes)))
        return nullptr;
    return getXmlFromBinary (data, sizeInBytes);
}

void QuillaroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = withoutRepeatedProperties (juce::ValueTree::fromXml (*xml));
    const int version = restored.getProperty (stateVersionProperty, 1);

    // Version 1 stored Move as an offset; version 2 added nothing but the distance.
    const bool migrateMove = version < 2;
    float migratedMove = 0.0f;
    if (migrateMove)
        migratedMove = legacyMoveToTarget (readLegacyParameterValue (restored, ParameterIds::initialDistance, 1.0f),
                                           readLegacyParameterValue (restored, ParameterIds::distanceOffset, 0.0f));

    // The legacy values are read above as they were saved; from here on the tree holds
    // only values that the parameters can take.
    sanitiseParameterValues (restored);
    parameters.replaceState (restored);
    parameters.state.setProperty (stateVersionProperty, currentStateVersion, nullptr);

    if (! migrateMove)
        return;

    if (auto* move = parameters.getParameter (ParameterIds::distanceOffset))
    {
        const auto range = parameters.getParameterRange (ParameterIds::distanceOffset);
        move->setValueNotifyingHost (range.convertTo0to1 (migratedMove));
    }
}

float QuillaroAudioProcessor::readLegacyParameterValue (const juce::ValueTree& state, const juce::String& parameterId,
                                                        float fallback) const
{
    for (const auto& child : state)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == parameterId)
        {
            const auto* value = child.getPropertyPointer ("value");
            const float stored = value != nullptr ? static_cast<float> (*value) : fallback;
            return std::isfinite (stored) ? stored : fallback;
        }
    }
    return fallback;
}

// The framework's tree keeps every attribute of an element, a repeated name included,
// and reads the first; saving writes them one after another, so the last one stays. A
// state with <PARAM id="detail" id="output"/> would play one thing and save another.
juce::ValueTree QuillaroAudioProcessor::withoutRepeatedProperties (const juce::ValueTree& tree)
{
    juce::ValueTree clean (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (! clean.hasProperty (name))
            clean.setProperty (name, tree.getProperty (name), nullptr);
    }
    for (const auto& child : tree)
        clean.appendChild (withoutRepeatedProperties (child), nullptr);
    return clean;
}

void QuillaroAudioProcessor::sanitiseParameterValues (juce::ValueTree& state) const
{
    const juce::Identifier idProperty ("id"), valueProperty ("value");
    juce::StringArray seen;
    for (int i = 0; i < state.getNumChildren();)
    {
        auto child = state.getChild (i);
        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
        {
            ++i;
            continue;
        }
        // The first PARAM entry of a parameter is the one that counts. The framework takes
        // any element with a parameter's id as its entry, the last one found, whatever its
        // name: such an element would play unchecked, and a later entry would be saved again.
        if (! child.hasType ("PARAM") || seen.contains (id))
        {
            state.removeChild (i, nullptr);
            continue;
        }
        seen.add (id);

        const float fallback = valueWhenMissing (id);
        const auto* stored = child.getPropertyPointer (valueProperty);
        const float value = stored != nullptr ? static_cast<float> (*stored) : fallback;
        // A finite value becomes the one the parameter takes for it, limited to the range
        // and on its steps, so that the tree saves what plays.
        child.setProperty (
            valueProperty,
            std::isfinite (value) ? parameter->convertFrom0to1 (parameter->convertTo0to1 (value)) : defaultValueOf (id), nullptr);
        ++i;
    }

    // The framework gives a parameter without an entry or value its default, but writes that
    // value back into the tree only if the parameter had another value before; a reused
    // instance would then save the entry without a value. Every entry is written here.
    for (const auto& info : parameterTable)
    {
        if (seen.contains (info.id))
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty (idProperty, info.id, nullptr);
        child.setProperty (valueProperty, valueWhenMissing (info.id), nullptr);
        state.appendChild (child, nullptr);
    }
}

float QuillaroAudioProcessor::valueWhenMissing (const juce::String& parameterId) const
{
    // Every state saved before Motion existed played each change in one step, and every one
    // saved before Space existed placed the source with the reflections alone; both must go
    // on sounding as they did. A new instance glides, in a room.
    if (parameterId == ParameterIds::motion)
        return static_cast<float> (Motion::stepped);
    if (parameterId == ParameterIds::space)
        return 0.0f;
    return defaultValueOf (parameterId);
}

float QuillaroAudioProcessor::defaultValueOf (const juce::String& parameterId) const
{
    return parameters.getParameterRange (parameterId).convertFrom0to1 (parameters.getParameter (parameterId)->getDefaultValue());
}

float QuillaroAudioProcessor::legacyMoveToTarget (float baseMetres, float moveOffset)
{
    const float b = baseMetres;
    const float o = moveOffset;
    const float u = clamp (b / 20.0f, 0.0f, 1.0f);

    float target;
    if (o < 0.0f)
    {
        const float k = clamp (0.82f - 0.4f * u, 0.34f, 0.88f);
        target = b - std::max (b, 0.0f) * std::pow (-o, k);
    }
    else
    {
        const float k = clamp (0.82f - 0.1f * u, 0.62f, 0.90f);
        target = b + std::max (20.0f - b, 0.0f) * std::pow (o, k);
    }
    return clamp (target, 0.0f, 20.0f);
}
} // namespace quillaro
