// PipeWire's graph as pw-dump reports it.
#include "host/mic/pipewire_graph.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "host/mic/programs.h"
#include "host/shared/host_error.h"
#include "host/shared/report.h"

namespace host::mic {

namespace {

using nlohmann::json;

// Strings come out without their JSON quotes, null as "", anything else as JSON text: 48000 gives
// "48000" and true gives "true". Every property can so be kept as a string.
std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

// Takes an id or process number written as an integer or as text: 57 and "57" both give 57.
// Anything else, a missing value included, gives -1.
int intOf(const json& value) {
    if (value.is_number_integer()) return value.get<int>();
    if (value.is_string()) {
        // stoi throws on text without a leading number and on one too large for an int; both end
        // at the -1 below.
        try {
            return std::stoi(value.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return -1;
}

GraphNode nodeOf(const json& object) {
    GraphNode node;
    node.id = intOf(object.value("id", json()));
    // value() throws when called on something that is not an object, so the caller must have
    // checked "info" first, as parseGraph does.
    const json props = object.value("info", json::object()).value("props", json::object());
    for (const auto& [key, value] : props.items()) node.properties[key] = textOf(value);
    node.name = node.property("node.name");
    node.mediaClass = node.property("media.class");
    node.description = node.property("node.description");
    // Messages name a node by its description, so one without it falls back to its nick, then to
    // its name.
    if (node.description.empty()) node.description = node.property("node.nick");
    if (node.description.empty()) node.description = node.name;
    // The key with which processOf finds the owning client in clientProcesses.
    node.clientId = props.contains("client.id") ? intOf(props["client.id"]) : -1;
    return node;
}

// pw-dump writes its list of objects and, for objects that came, changed or went while it
// wrote, further lists after it: a later entry for an id replaces the earlier one, and one
// whose "info" is null says the object is gone.
std::vector<json> latestObjects(const std::string& text) {
    std::vector<json> objects;
    std::istringstream in(text);
    bool listed = false;
    // Skipping white space before the test keeps the newline after the last list from being parsed
    // as one more list, which would fail.
    while (!(in >> std::ws).eof()) {
        json list;
        try {
            in >> list;
        } catch (const json::exception&) {
            // Text that does not parse becomes null and is refused by the array check below, with
            // the same message as valid JSON of another kind.
            list = json();
        }
        if (!list.is_array()) throw failure("pw-dump gave something other than lists of objects");
        listed = true;
        for (json& object : list) {
            if (!object.is_object()) continue;
            const int id = intOf(object.value("id", json()));
            // The earlier entry goes before "info" is looked at, so a null "info" only has to add
            // nothing: id 40 listed once in full and later with null leaves no id 40.
            objects.erase(std::remove_if(objects.begin(), objects.end(),
                                         [&](const json& seen) {
                                             return intOf(seen.value("id", json())) == id;
                                         }),
                          objects.end());
            if (!object.value("info", json()).is_null()) objects.push_back(std::move(object));
        }
    }
    // An empty list "[]" is a valid answer and gives an empty graph; only output without a list is
    // an error.
    if (!listed) throw failure("pw-dump gave nothing");
    return objects;
}

}  // namespace

Graph parseGraph(const std::string& text) {
    const std::vector<json> objects = latestObjects(text);
    Graph graph;
    for (const json& object : objects) {
        const std::string type = object.value("type", "");
        const json info = object.value("info", json::object());
        // nodeOf and the branches below call value() on "info", which would throw for anything but
        // an object.
        if (!info.is_object()) continue;
        if (type == "PipeWire:Interface:Node") {
            graph.nodes.push_back(nodeOf(object));
        } else if (type == "PipeWire:Interface:Link") {
            // Output first, then input: the direction in which the sound flows.
            graph.links.push_back({intOf(info.value("output-node-id", json())),
                                   intOf(info.value("input-node-id", json()))});
        } else if (type == "PipeWire:Interface:Client") {
            const json props = info.value("props", json::object());
            // The process the server saw connect; a client could claim any other.
            const json pid =
                props.contains("pipewire.sec.pid") ? props["pipewire.sec.pid"] : json();
            graph.clientProcesses[intOf(object.value("id", json()))] = intOf(pid);
        }
    }
    return graph;
}

// Each call runs pw-dump again and returns a fresh snapshot, so waiting for a change means calling
// it repeatedly.
Graph readGraph() {
    const ProgramResult dump = runProgram({"pw-dump", "--no-colors"});
    // A pw-dump that could not be started points to missing packages; one that ran and failed
    // points to the PipeWire server.
    if (!dump.started)
        throw failure(
            "mic needs PipeWire and its tools pw-dump and pw-cli (packages pipewire and "
            "pipewire-bin, with wireplumber)");
    if (dump.exitStatus != 0)
        throw failure("cannot reach PipeWire" +
                      (dump.err.empty() ? "" : " (" + asPrintableLine(dump.err) + ")") +
                      "; is it running? `systemctl --user status pipewire` tells");
    return parseGraph(dump.out);
}

// The first match, or null. The pointer leads into `nodes`, so it is valid only while this Graph
// lives and its nodes are not changed. Names need not be unique.
const GraphNode* Graph::nodeNamed(const std::string& name) const {
    for (const GraphNode& node : nodes)
        if (node.name == name) return &node;
    return nullptr;
}

const GraphNode* Graph::nodeWithId(int id) const {
    for (const GraphNode& node : nodes)
        if (node.id == id) return &node;
    return nullptr;
}

namespace {

// The nodes at the other ends of `node`'s links, each once: those linked into its input when
// `into`, else those its output is linked to.
std::vector<const GraphNode*> linkedNodes(const Graph& graph, const GraphNode& node, bool into) {
    std::vector<const GraphNode*> found;
    for (const GraphLink& link : graph.links) {
        // With `into`, `node` has to be the link's input and the other end is its output;
        // otherwise the reverse.
        if ((into ? link.inputNode : link.outputNode) != node.id) continue;
        const GraphNode* other = graph.nodeWithId(into ? link.outputNode : link.inputNode);
        // A stereo connection has a link for each channel: two links from node 50 to node 60 give
        // node 50 once. A link whose other end is not in the dump is skipped.
        if (other && std::find(found.begin(), found.end(), other) == found.end())
            found.push_back(other);
    }
    return found;
}

}  // namespace

// A missing key and an empty value look the same to the caller.
std::string GraphNode::property(const std::string& key) const {
    const auto found = properties.find(key);
    return found == properties.end() ? "" : found->second;
}

std::vector<const GraphNode*> Graph::feeding(const GraphNode& node) const {
    return linkedNodes(*this, node, true);
}

std::vector<const GraphNode*> Graph::fedBy(const GraphNode& node) const {
    return linkedNodes(*this, node, false);
}

// The source murmelix makes is an Audio/Source too, so callers that want only the others must
// leave it out by name.
std::vector<const GraphNode*> Graph::sources() const {
    std::vector<const GraphNode*> found;
    for (const GraphNode& node : nodes)
        if (node.mediaClass == "Audio/Source" || node.mediaClass == "Audio/Source/Virtual")
            found.push_back(&node);
    return found;
}

// Goes from the node to its client and from there to the process the server recorded; -1 when the
// client is not in this snapshot.
pid_t Graph::processOf(const GraphNode& node) const {
    const auto found = clientProcesses.find(node.clientId);
    return found == clientProcesses.end() ? -1 : found->second;
}

}  // namespace host::mic
