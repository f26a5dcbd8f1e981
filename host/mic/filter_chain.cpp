// The scrambled microphone as PipeWire's filter-chain module takes it.
#include "host/mic/filter_chain.h"

#include "host/shared/report.h"
#include "lv2/murmelix_ports.h"

namespace host::mic {

namespace {

// A string in PipeWire's JSON dialect.
std::string quoted(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

}  // namespace

// values[index] belongs to kParamList[index], so both must keep one order. The text also goes into
// the source's kSettingsProperty, from which `mic status` prints it unchanged.
std::string describeValues(const std::array<float, murmelix::kParamCount>& values) {
    std::string text;
    for (int index = 0; index < murmelix::kParamCount; ++index) {
        if (!text.empty()) text += " ";
        text +=
            std::string(murmelix::kParamList[index].identifier) + "=" + formatFloat(values[index]);
    }
    return text;
}

// The capture stream is passive: it keeps the real microphone open only while a program
// records from this source.
std::string filterChainArguments(const MicSettings& settings) {
    // "murmelix:" is the name that the graph below gives its node. The two must change together,
    // or the inputs and outputs would refer to a node that is not there.
    const auto port = [](MurmelixPort which) {
        return quoted(std::string("murmelix:") + kAudioPortSymbols[which]);
    };
    std::string controls;
    for (int index = 0; index < murmelix::kParamCount; ++index)
        controls += std::string(" ") + quoted(murmelix::kParamList[index].identifier) + " = " +
                    formatFloat(settings.values[index]);
    // With no source name the property is left out, so that PipeWire picks the source. The leading
    // space separates it from "node.passive = true".
    const std::string target =
        settings.sourceName.empty() ? "" : " target.object = " + quoted(settings.sourceName);
    // The ports are listed left before right, to match FL FR. The media class is what makes the
    // playback stream a source that programs can pick as a microphone.
    return std::string("{ node.description = ") + quoted(kMicDescription) +
           " media.name = " + quoted(kMicDescription) +
           " filter.graph = { nodes = [ { type = lv2 name = murmelix plugin = "
           "\"" MURMELIX_LV2_URI "\" control = {" +
           controls + " } } ] inputs = [ " + port(kInLeftPort) + " " + port(kInRightPort) +
           " ] outputs = [ " + port(kOutLeftPort) + " " + port(kOutRightPort) +
           " ] } audio.channels = 2 audio.position = [ FL FR ]"
           " capture.props = { node.name = " +
           quoted(kMicCaptureNodeName) +
           " node.description = " + quoted(std::string(kMicDescription) + " (input)") +
           " node.passive = true" + target +
           " } playback.props = { node.name = " + quoted(kMicNodeName) +
           " node.description = " + quoted(kMicDescription) + " media.class = Audio/Source " +
           kPresetProperty + " = " + quoted(settings.presetName) + " " + kSettingsProperty + " = " +
           quoted(describeValues(settings.values)) + " " + kSourceProperty + " = " +
           quoted(settings.sourceName) + " } }";
}

std::string pipewireConfig(const MicSettings& settings) {
    // These are the arguments `mic on` gives pw-cli, so the file describes the chain that runs. A
    // process of its own has to load the supporting modules itself; the filter-chain comes last
    // because its streams need them.
    return "# Written by `murmelix mic on`; `murmelix mic off` removes it. The same chain in a\n"
           "# process of its own: pipewire -c THIS-FILE\n"
           "context.spa-libs = {\n"
           "    audio.convert.* = audioconvert/libspa-audioconvert\n"
           "    support.*       = support/libspa-support\n"
           "}\n"
           "context.modules = [\n"
           "    { name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
           "    { name = libpipewire-module-protocol-native }\n"
           "    { name = libpipewire-module-client-node }\n"
           "    { name = libpipewire-module-adapter }\n"
           "    { name = libpipewire-module-filter-chain\n"
           "      args = " +
           filterChainArguments(settings) +
           "\n"
           "    }\n"
           "]\n";
}

}  // namespace host::mic
